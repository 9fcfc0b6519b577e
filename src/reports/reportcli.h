#pragma once

#include <QDate>
#include <QString>

#include <memory>
#include <optional>

class Tdm;

// The command-line jobs that write the report pages and the customer
// statement without a window. Each job returns the program's exit code and
// tells the operator why on standard error.
namespace ReportCli {

enum ExitCode {
    Done = 0,
    Refused = 1,     // the data or the files refuse the job
    BadArgument = 2, // the command line itself is wrong
};

// A message for the operator on standard error.
void printError(const QString &text);
// A result line on standard output.
void printOut(const QString &text);

// Reads a day written yyyy-mm-dd; false with a message naming the option.
bool parseDay(const QString &option, const QString &text, QDate *day);
// Both days of a period, the first not after the second. BadArgument with a
// message naming `job` when one is missing, unreadable or they are reversed.
int parsePeriod(const QString &job, const QString &fromText, const QString &toText, QDate *from, QDate *to);

// The account set a command-line job works on, connected the way start-up
// connects (`dm` points at it while the session lives).
class BatchSession {
public:
    BatchSession();
    ~BatchSession();
    BatchSession(const BatchSession &) = delete;
    BatchSession &operator=(const BatchSession &) = delete;

    // Prepares the run state of the program folder (laying down a fresh
    // installation first when installWhenMissing), chooses the account set
    // (the default one when `accountSet` is empty) and connects to it: the
    // file data/<name>.db of the single-user edition or the database <name>
    // on the server of the network edition. Refused, with the message on
    // standard error, when the folder is not installed, the set does not
    // exist or the connection fails.
    int open(const QString &appPath, const QString &accountSet, bool installWhenMissing);
    Tdm &data() const { return *m_data; }
    // Where the set lives, for messages: its file or its name on the server.
    QString where() const;

private:
    std::unique_ptr<Tdm> m_data;
};

// mvsale --report KIND: one report page's rows for a period as PDF (through
// the kind's template) or as a workbook (the page's columns and formats).
// An option left out is nullopt; one given empty filters nothing.
struct ReportJob {
    QString appPath;
    QString accountSet;
    QString kind; // the page caption, e.g. 日销售报表
    QString from, to;
    std::optional<QString> customer, handler, goods;
    std::optional<QString> state; // confirmed, unconfirmed or all
    std::optional<QString> pdf, xlsx;
};
int runReport(const ReportJob &job);

// mvsale --statement CODE: one customer's statement for a period as PDF or
// as one PNG image per page (PREFIX-1.png, PREFIX-2.png, ...).
struct StatementJob {
    QString appPath;
    QString accountSet;
    QString customer;
    QString from, to;
    std::optional<QString> pdf, png;
};
int runStatement(const StatementJob &job);

} // namespace ReportCli
