/*
 * Builds a throwaway program folder for data tests and ties the global data module `dm` to it. The
 * constructor installs into a temporary directory. On the PostgreSQL backend it also creates a
 * uniquely named account set on the test server and writes SysSet.ini so the network edition
 * reaches it. Any failed step stops construction with m_error set. connect() resets SysVar and
 * makes a new Tdm the global `dm`, otherWorkstation() adds a second module without taking `dm`
 * over, and disconnect() releases both. The destructor also drops the server database.
 */
#include "testhome.h"

#include "base64.h"
#include "inifile.h"
#include "installation.h"
#include "prompter.h"
#include "sysvar.h"
#include "tdm.h"

#include <QUuid>

namespace {

// As the program shows a failed start, so that a test's prompter has it.
void showFailure(const QStringList &errors)
{
    // Each error becomes its own prompter entry under the same title, in order, so a scripted
    // prompter logs exactly what a real start would show.
    for (const QString &error : errors)
        ShowError(error, QStringLiteral("错误提示"));
}

} // namespace

bool TestBackend::isPostgres()
{
    // Anything but exactly "postgres", including an unset variable, selects SQLite.
    return qEnvironmentVariable("MVSALE_TEST_BACKEND") == QLatin1String("postgres");
}

QString TestBackend::name()
{
    return isPostgres() ? QStringLiteral("postgres") : QStringLiteral("sqlite");
}

bool TestBackend::serverAvailable(QString *why)
{
    // Only the port is required, since server() gives host and user defaults. `why` may be null,
    // as the destructor passes it.
    if (qEnvironmentVariable("MVSALE_PG_PORT").isEmpty()) {
        if (why)
            *why = QStringLiteral("no PostgreSQL test server (MVSALE_PG_PORT is not set; run ./test)");
        return false;
    }
    return true;
}

ServerSetup::Server TestBackend::server()
{
    ServerSetup::Server s;
    s.host = qEnvironmentVariable("MVSALE_PG_HOST", QStringLiteral("127.0.0.1"));
    // qEnvironmentVariableIntValue yields 0 for an unset or non-numeric value; serverAvailable()
    // rejects only the unset case.
    s.port = qEnvironmentVariableIntValue("MVSALE_PG_PORT");
    s.user = qEnvironmentVariable("MVSALE_PG_USER", QStringLiteral("postgres"));
    return s;
}

TestHome::TestHome()
{
    // QTemporaryDir removes the folder when the home is destroyed, so the installation lives
    // exactly as long as this object.
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    // The trailing slash matters because iniFile() and SysVar.AppPath append file names directly.
    m_appPath = m_dir.path() + QLatin1Char('/');
    if (!Installation::install(m_appPath, &m_error))
        return;
    if (!TestBackend::isPostgres()) {
        m_setName = Installation::DefaultSetName;
        return;
    }
    if (!TestBackend::serverAvailable(&m_error))
        return;
    // Id128 gives 32 hex digits without braces or dashes; the first 16 after "mvt_" make a
    // database name unique per run.
    m_setName = QStringLiteral("mvt_") + QUuid::createUuid().toString(QUuid::Id128).left(16);
    if (!ServerSetup::createAccountSet(TestBackend::server(), m_setName, &m_error))
        return;
    const ServerSetup::Server s = TestBackend::server();
    IniFile ini(iniFile());
    ini.beginUpdate();
    ini.writeInteger(QStringLiteral("SysSet"), QStringLiteral("DBType"), SwitchOn);
    ini.writeInteger(QStringLiteral("SysSet"), QStringLiteral("MultiDB"), SwitchOn);
    ini.writeInteger(QStringLiteral("Servercfg"), QStringLiteral("LinkFlag"), 1);
    ini.writeString(QStringLiteral("Servercfg"), QStringLiteral("ServerIP"), s.host);
    ini.writeString(QStringLiteral("Servercfg"), QStringLiteral("ServerPort"), QString::number(s.port));
    ini.writeString(QStringLiteral("Servercfg"), QStringLiteral("LoginNetName"), s.user);
    ini.writeString(QStringLiteral("Servercfg"), QStringLiteral("PWD"), EncodePassword(s.password));
    // A failed ini write leaves the home invalid, but m_setName is already set, so the destructor
    // still drops the created database.
    if (!ini.endUpdate())
        m_error = ini.errorString();
}

TestHome::~TestHome()
{
    // The modules are released first, so none of this home's connections is still open when its
    // database is dropped.
    disconnect();
    // m_setName stays empty when construction stopped before naming a set, so nothing is dropped
    // then; drop errors are ignored.
    if (TestBackend::isPostgres() && !m_setName.isEmpty() && TestBackend::serverAvailable(nullptr))
        ServerSetup::dropDatabase(TestBackend::server(), m_setName, nullptr);
}

bool TestHome::connect()
{
    // SysVar is reset to a default TSysVar, so run state from an earlier test never carries into
    // this connection.
    disconnect();
    SysVar = TSysVar();
    SysVar.AppPath = m_appPath;
    SysVar.DBName = m_setName;
    SysVar.DBType = TestBackend::isPostgres() ? SwitchOn : SwitchOff;
    m_dm = std::make_unique<Tdm>();
    dm = m_dm.get();
    // On failure both the owner and the global are cleared, so no test sees a half-created module.
    if (QStringList errors; !m_dm->DataModuleCreate(&errors)) {
        showFailure(errors);
        m_dm.reset();
        dm = nullptr;
        return false;
    }
    return true;
}

Tdm *TestHome::otherWorkstation()
{
    if (m_other)
        return m_other.get();
    // The global `dm` names the second module only while it is created, then is restored. A
    // failure leaves m_other null, so the next call tries again.
    Tdm *const current = dm;
    m_other = std::make_unique<Tdm>(nullptr, QStringLiteral("OtherWorkstation"));
    dm = m_other.get();
    QStringList errors;
    const bool ok = m_other->DataModuleCreate(&errors);
    dm = current;
    if (!ok) {
        showFailure(errors);
        m_other.reset();
    }
    return m_other.get();
}

void TestHome::disconnect()
{
    m_other.reset();
    // Another home may have connected since: its data module stays `dm`.
    if (dm == m_dm.get())
        dm = nullptr;
    m_dm.reset();
}
