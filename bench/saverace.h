#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class Tdm;

// Several workstations saving delivery notes at the same moment: child
// processes of one program, each on its own connection to the same account
// set, saving notes through NoteStore::insertNote without a pause. Used by
// the benchmark mvsale-savebench and by its test.
//
// A program that starts the race calls SaveRace::isWorker() first thing in
// main() and, when it is true, returns SaveRace::workerMain(): the children
// are the program itself with the worker arguments.
namespace SaveRace {

struct Options {
    QString program; // the executable to start as workers (usually this one)
    QString home;    // the program folder; SysSet.ini there chooses the edition
    QString setName; // account set (file stem, or database on the server)
    int processes = 4;
    int notes = 500; // per process
    int timeoutSeconds = 600;
};

struct Worker {
    QStringList stored;      // note numbers saved, in order
    QStringList refusals;    // the operator's texts of the saves refused
    int leftStatements = -1; // prepared statements left on its server session; -1 on SQLite
    QString failure;         // when it did not run to its end: why (its standard error)
};

struct Result {
    QList<Worker> workers;
    qint64 elapsedMs = 0; // from the common start to the last worker's end
    int stored() const;
    int refused() const;
    // Numbers reported saved more than once, over all workers.
    QStringList duplicates() const;
    QStringList allStored() const;
    QStringList failures() const;
    // The largest number of statements a worker left on its session (0 on SQLite).
    int maxLeftStatements() const;
};

bool isWorker(int argc, char **argv);
int workerMain(int argc, char **argv);

// Starts the workers, lets them go together once all are connected, and
// collects what they report.
Result run(const Options &options);

// The numbers among `stored` that `data`'s account set does not hold.
// False with *error when the set cannot be read.
bool missingNotes(Tdm &data, const QStringList &stored, QStringList *missing, QString *error);

} // namespace SaveRace
