#pragma once

#include "require.h"
#include "serversetup.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

class Tdm;

// Which edition a data test runs on: MVSALE_TEST_BACKEND is "sqlite" (the
// default) or "postgres"; the PostgreSQL server's address comes from
// MVSALE_PG_HOST / MVSALE_PG_PORT / MVSALE_PG_USER.
namespace TestBackend {
bool isPostgres();
QString name();
// False with a reason when the PostgreSQL server is not configured.
bool serverAvailable(QString *why);
ServerSetup::Server server();
} // namespace TestBackend

// In initTestCase(): a PostgreSQL run without a server fails under CI and is
// skipped elsewhere.
#define MVSALE_REQUIRE_BACKEND()                                                                             \
    do {                                                                                                     \
        QString why_;                                                                                        \
        MVSALE_REQUIRE(!TestBackend::isPostgres() || TestBackend::serverAvailable(&why_), qPrintable(why_)); \
    } while (false)

// A temporary program folder with a fresh installation. On PostgreSQL the
// account set is a throwaway database on the test server, and SysSet.ini
// points the network edition at it. connect() creates the data module `dm`.
class TestHome {
public:
    TestHome();
    ~TestHome();
    TestHome(const TestHome &) = delete;
    TestHome &operator=(const TestHome &) = delete;

    bool isValid() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }
    QString appPath() const { return m_appPath; }
    QString iniFile() const { return m_appPath + QStringLiteral("SysSet.ini"); }
    // The account-set name (database on the server, file stem on SQLite).
    QString setName() const { return m_setName; }

    // Points SysVar at this home and connects a new data module (also run
    // InitVar). False with the message shown through the prompter.
    bool connect();
    void disconnect();
    Tdm *data() const { return m_dm.get(); }
    // A second data module on the same account set, on a connection of its
    // own: another workstation acting while `dm` shows an older state.
    // Null with the message shown when it cannot connect. Not made `dm`.
    Tdm *otherWorkstation();

private:
    QTemporaryDir m_dir;
    QString m_appPath;
    QString m_setName;
    QString m_error;
    std::unique_ptr<Tdm> m_dm;
    std::unique_ptr<Tdm> m_other;
};
