// Several workstations saving delivery notes at once, with no pause between
// saves: N processes of this program, each on its own connection to one
// account set, save notes through the note storage (NoteStore::insertNote,
// the entry window's save). Reports what was stored, refused and
// duplicated, how long it took and, on the server, how many prepared
// statements each connection left behind.
//
//   mvsale-savebench [--home DIR] [--server HOST:PORT] [--processes 4] [--notes 500]
//
// Without --home a temporary folder is used. With --server the account set
// is the PostgreSQL database "mvbench_save" on that server (user postgres,
// no password), made afresh for every run; otherwise the home's default
// single-user account set (one SQLite file). Exits non-zero when a save was
// refused, a number was stored twice, a reported note is missing or a
// connection left statements on the server.

#include "base64.h"
#include "inifile.h"
#include "installation.h"
#include "prompter.h"
#include "saverace.h"
#include "serversetup.h"
#include "sqldialect.h"
#include "sysvar.h"
#include "tdm.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHash>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

void out(const QString &text)
{
    std::fprintf(stdout, "%s\n", text.toUtf8().constData());
    std::fflush(stdout);
}

const QString ServerSetName = QStringLiteral("mvbench_save");

bool useServer(const QString &address, QString *error)
{
    ServerSetup::Server server;
    server.host = address.section(QLatin1Char(':'), 0, 0);
    server.port = address.section(QLatin1Char(':'), 1).toInt();
    bool exists = false;
    if (!ServerSetup::databaseExists(server, ServerSetName, &exists, error) ||
        (exists && !ServerSetup::dropDatabase(server, ServerSetName, error)) ||
        !ServerSetup::createAccountSet(server, ServerSetName, error))
        return false;
    IniFile ini(SysVar.iniFileName());
    ini.beginUpdate();
    ini.writeInteger(QStringLiteral("SysSet"), QStringLiteral("DBType"), SwitchOn);
    ini.writeInteger(QStringLiteral("SysSet"), QStringLiteral("MultiDB"), SwitchOn);
    ini.writeInteger(QStringLiteral("Servercfg"), QStringLiteral("LinkFlag"), 1);
    ini.writeString(QStringLiteral("Servercfg"), QStringLiteral("ServerIP"), server.host);
    ini.writeString(QStringLiteral("Servercfg"), QStringLiteral("ServerPort"), QString::number(server.port));
    ini.writeString(QStringLiteral("Servercfg"), QStringLiteral("LoginNetName"), server.user);
    ini.writeString(QStringLiteral("Servercfg"), QStringLiteral("PWD"), EncodePassword(server.password));
    if (!ini.endUpdate()) {
        *error = ini.errorString();
        return false;
    }
    return true;
}

// Stored numbers that are the same number in another letter case, or twice.
qint64 duplicatesInSet()
{
    QSqlQuery q(dm->ADOCon());
    return q.exec(QStringLiteral("SELECT COUNT(*) - COUNT(DISTINCT lower(BillCode)) FROM SXCH")) && q.next()
               ? q.value(0).toLongLong()
               : -1;
}

} // namespace

int main(int argc, char **argv)
{
    if (SaveRace::isWorker(argc, argv))
        return SaveRace::workerMain(argc, argv);

    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Several processes saving delivery notes at once."));
    parser.addHelpOption();
    const QCommandLineOption homeOpt(QStringLiteral("home"),
                                     QStringLiteral("program folder (default: a temporary one)"),
                                     QStringLiteral("DIR"));
    const QCommandLineOption serverOpt(QStringLiteral("server"),
                                       QStringLiteral("PostgreSQL server of the network edition"),
                                       QStringLiteral("HOST:PORT"));
    const QCommandLineOption processesOpt(QStringLiteral("processes"),
                                          QStringLiteral("workstations saving at once (default 4)"),
                                          QStringLiteral("N"), QStringLiteral("4"));
    const QCommandLineOption notesOpt(QStringLiteral("notes"),
                                      QStringLiteral("notes each saves (default 500)"), QStringLiteral("N"),
                                      QStringLiteral("500"));
    parser.addOptions({homeOpt, serverOpt, processesOpt, notesOpt});
    parser.process(app);

    bool ok = false;
    const int processes = parser.value(processesOpt).toInt(&ok);
    if (!ok || processes < 1 || processes > 64) {
        out(QStringLiteral("--processes must be between 1 and 64"));
        return 2;
    }
    const int notes = parser.value(notesOpt).toInt(&ok);
    if (!ok || notes < 1 || notes > 20000) {
        out(QStringLiteral("--notes must be between 1 and 20000"));
        return 2;
    }

    std::unique_ptr<QTemporaryDir> tempDir;
    QString home = parser.value(homeOpt);
    if (home.isEmpty()) {
        tempDir = std::make_unique<QTemporaryDir>();
        home = tempDir->path();
    }
    SysVar.AppPath = Installation::resolveHome(home);
    QString error;
    if (!Installation::isInstalled(SysVar.AppPath) && !Installation::install(SysVar.AppPath, &error)) {
        out(error);
        return 1;
    }
    QString setName = Installation::DefaultSetName;
    if (parser.isSet(serverOpt)) {
        if (!useServer(parser.value(serverOpt), &error)) {
            out(error);
            return 1;
        }
        setName = ServerSetName;
    }
    ReadEditionSwitches();
    SysVar.DBName = setName;
    ScriptedPrompter quiet;
    Tdm data;
    dm = &data;
    if (QStringList errors; !data.DataModuleCreate(&errors)) {
        out(errors.join(QLatin1Char('\n')));
        return 1;
    }
    const bool server = data.dialect().backend() == SqlDialect::Backend::PostgreSQL;

    SaveRace::Options options;
    options.program = QCoreApplication::applicationFilePath();
    options.home = SysVar.AppPath;
    options.setName = setName;
    options.processes = processes;
    options.notes = notes;
    const SaveRace::Result r = SaveRace::run(options);

    QStringList missing;
    if (!SaveRace::missingNotes(data, r.allStored(), &missing, &error)) {
        out(error);
        return 1;
    }
    const qint64 twinsInSet = duplicatesInSet();
    const int expected = processes * notes;
    out(QStringLiteral("%1 (%2), %3 processes x %4 notes, no pause")
            .arg(server ? QStringLiteral("PostgreSQL") : QStringLiteral("SQLite, one file"), setName)
            .arg(processes)
            .arg(notes));
    out(QStringLiteral("stored              %1 of %2").arg(r.stored()).arg(expected));
    out(QStringLiteral("refused             %1").arg(r.refused()));
    out(QStringLiteral("duplicate numbers   %1 reported twice, %2 in the account set")
            .arg(r.duplicates().size())
            .arg(twinsInSet));
    out(QStringLiteral("missing             %1").arg(missing.size()));
    out(QStringLiteral("elapsed             %1 s (%2 notes/s)")
            .arg(double(r.elapsedMs) / 1000, 0, 'f', 1)
            .arg(r.elapsedMs > 0 ? double(r.stored()) * 1000 / double(r.elapsedMs) : 0, 0, 'f', 0));
    if (server) {
        QStringList left;
        for (const SaveRace::Worker &w : r.workers)
            left << QString::number(w.leftStatements);
        out(QStringLiteral("server statements left per connection: ") + left.join(QLatin1Char(' ')));
    }
    QHash<QString, int> reasons;
    for (const SaveRace::Worker &w : r.workers)
        for (const QString &why : w.refusals)
            ++reasons[why];
    for (auto it = reasons.cbegin(); it != reasons.cend(); ++it)
        out(QStringLiteral("  refused %1 x: %2").arg(it.value()).arg(it.key()));
    for (const QString &f : r.failures())
        out(QStringLiteral("  ") + f);
    for (const QString &m : missing.mid(0, 10))
        out(QStringLiteral("  missing: ") + m);

    dm = nullptr;
    const bool clean = r.failures().isEmpty() && r.refused() == 0 && r.stored() == expected &&
                       missing.isEmpty() && r.duplicates().isEmpty() && twinsInSet == 0 &&
                       r.maxLeftStatements() == 0;
    return clean ? 0 : 1;
}
