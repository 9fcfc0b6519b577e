#include "dataset.h"
#include "progress.h"
#include "prompter.h"
#include "sqldialect.h"
#include "tdm.h"
#include "testhome.h"
#include "transaction.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

namespace {

// The test server's own stop and start (scripts/pgserver.sh): the same data
// and port, as a server restarted by its administrator.
bool serverCommand(const QString &command)
{
    QProcess bash;
    bash.setProcessChannelMode(QProcess::MergedChannels);
    bash.start(QStringLiteral("bash"),
               {QStringLiteral("-c"),
                QStringLiteral("source \"$MVSALE_SOURCE_DIR/scripts/pgserver.sh\" && ") + command});
    if (!bash.waitForFinished(120000)) {
        bash.kill();
        bash.waitForFinished();
        qWarning("%s: no answer", qPrintable(command));
        return false;
    }
    const QByteArray output = bash.readAll();
    if (bash.exitStatus() != QProcess::NormalExit || bash.exitCode() != 0) {
        qWarning("%s: %s", qPrintable(command), output.constData());
        return false;
    }
    return true;
}

// Records what the progress note shows.
class ProgressRecorder : public ProgressDisplay {
public:
    ProgressRecorder() { setProgressDisplay(this); }
    ~ProgressRecorder() override { setProgressDisplay(nullptr); }
    ProgressRecorder(const ProgressRecorder &) = delete;
    ProgressRecorder &operator=(const ProgressRecorder &) = delete;

    QStringList texts;
    void show(const QString &text) override { texts << text; }
    void setText(const QString &text) override { texts << text; }
    void hide() override {}
};

// One statement on a session of its own: what another program sees or
// changes on the server, independent of the data module's connection.
QVariant serverValue(const QString &database, const QString &sql, const QVariantMap &values = {})
{
    const QString name = QStringLiteral("ReconnectTestAdmin");
    QVariant result;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        const ServerSetup::Server s = TestBackend::server();
        db.setHostName(s.host);
        db.setPort(s.port);
        db.setUserName(s.user);
        db.setPassword(s.password);
        db.setDatabaseName(database);
        if (db.open()) {
            QSqlQuery q(db);
            q.prepare(sql);
            for (auto it = values.cbegin(); it != values.cend(); ++it)
                q.bindValue(it.key(), it.value());
            if (q.exec())
                result = q.next() ? q.value(0) : QVariant(true);
            else
                qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        } else {
            qWarning("admin connection: %s", qPrintable(db.lastError().text()));
        }
    }
    QSqlDatabase::removeDatabase(name);
    return result;
}

int backendPid()
{
    QSqlQuery q(dm->ADOCon());
    return q.exec(QStringLiteral("SELECT pg_backend_pid()")) && q.next() ? q.value(0).toInt() : -1;
}

bool hasLatinLetters(const QString &text)
{
    static const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
    return latin.match(text).hasMatch();
}

bool insertCustomer(const QString &code, const QString &name, QString *error)
{
    QSqlQuery q(dm->ADOCon());
    q.prepare(QStringLiteral("INSERT INTO ZlCustom (CusCode, CusName) VALUES (:c, :n)"));
    q.bindValue(QStringLiteral(":c"), code);
    q.bindValue(QStringLiteral(":n"), name);
    if (q.exec())
        return true;
    *error = q.lastError().text();
    return false;
}

// A save as the program makes it: a transaction with an INSERT.
bool saveCustomer(const QString &code, const QString &name, QString *error)
{
    Transaction tx(dm->ADOCon());
    return tx.begin(error) && insertCustomer(code, name, error) && tx.commit(error);
}

} // namespace

// The network edition's connection when the server goes away under a running
// program: the next action brings it back by itself, a save that cannot
// reach the server says so in Chinese and leaves nothing behind, and a save
// that lost its connection halfway is never finished on a new one.
// Stops and starts the shared test server, so ctest runs it alone.
class TestReconnect : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void nextActionAfterRestartReconnects_data();
    void nextActionAfterRestartReconnects();
    void serverAwayRefusesSaveUntilItIsBack_data();
    void serverAwayRefusesSaveUntilItIsBack();
    void lossInsideTransactionIsNotRepeated();

private:
    std::unique_ptr<ScriptedPrompter> m_prompter;
    std::unique_ptr<TestHome> m_home;
    bool m_paused = false;

    bool pause(const QString &mode = QStringLiteral("fast"));
    bool resume();
    // Three customers and the customer list open on the second.
    void openCustomerList();
    // One action of each kind that starts work, checked to succeed.
    void runAction(const QString &action);
};

namespace {
const QStringList Actions{QStringLiteral("list"), QStringLiteral("save"), QStringLiteral("lookup"),
                          QStringLiteral("read with values")};
} // namespace

bool TestReconnect::pause(const QString &mode)
{
    m_paused = serverCommand(QStringLiteral("pg_throwaway_pause ") + mode);
    return m_paused;
}

bool TestReconnect::resume()
{
    if (!serverCommand(QStringLiteral("pg_throwaway_resume")))
        return false;
    m_paused = false;
    return true;
}

void TestReconnect::initTestCase()
{
    if (!TestBackend::isPostgres())
        QSKIP("only the network edition talks to a server that can go away and come back; "
              "the embedded edition's file connection is never lost");
    MVSALE_REQUIRE_BACKEND();
    if (qEnvironmentVariable("MVSALE_PG_DIR").isEmpty() || qEnvironmentVariable("MVSALE_PG_BIN").isEmpty() ||
        qEnvironmentVariable("MVSALE_SOURCE_DIR").isEmpty()) {
        const char *why = "the test server cannot be stopped and started from here "
                          "(MVSALE_PG_DIR, MVSALE_PG_BIN or MVSALE_SOURCE_DIR not set; run ./test)";
        if (qEnvironmentVariable("CI") == QLatin1String("true"))
            QFAIL(why);
        QSKIP(why);
    }
}

void TestReconnect::init()
{
    m_prompter = std::make_unique<ScriptedPrompter>();
    m_home = std::make_unique<TestHome>();
    QVERIFY2(m_home->isValid(), qPrintable(m_home->error()));
    QVERIFY2(m_home->connect(), qPrintable(m_prompter->log().join(QLatin1Char('\n'))));
}

void TestReconnect::cleanup()
{
    // The server must be back for the database to be dropped and for
    // every later test.
    if (m_paused)
        QVERIFY(resume());
    m_home.reset();
    m_prompter.reset();
}

void TestReconnect::openCustomerList()
{
    QString error;
    for (const QString &code : {QStringLiteral("K00001"), QStringLiteral("K00002"), QStringLiteral("K00003")})
        QVERIFY2(insertCustomer(code, QStringLiteral("客户") + code, &error), qPrintable(error));
    DataSet *list = dm->dsQryZlCustom;
    list->setSql(list->baseSql() + QStringLiteral(" ORDER BY CusCode"));
    QVERIFY2(list->open(), qPrintable(list->lastError()));
    QVERIFY(list->locate(QStringLiteral("CusCode"), QStringLiteral("K00002")));
}

void TestReconnect::runAction(const QString &action)
{
    QString error;
    if (action == QLatin1String("list")) {
        DataSet *employees = dm->dsQryZlEmployee;
        employees->setSql(employees->baseSql() + QStringLiteral(" WHERE EmpCode<>:c"));
        employees->bindValue(QStringLiteral(":c"), QStringLiteral("E99999"));
        QVERIFY2(employees->open(), qPrintable(employees->lastError()));
    } else if (action == QLatin1String("save")) {
        QVERIFY2(saveCustomer(QStringLiteral("K00009"), QStringLiteral("新客户"), &error), qPrintable(error));
        QCOMPARE(serverValue(m_home->setName(),
                             QStringLiteral("SELECT CusName FROM ZlCustom WHERE CusCode='K00009'"))
                     .toString(),
                 QStringLiteral("新客户"));
    } else if (action == QLatin1String("connection check")) {
        QVERIFY2(dm->ensureConnected(&error), qPrintable(error));
        QVERIFY(dm->isConnected());
    } else if (action == QLatin1String("lookup")) {
        QCOMPARE(dm->HaveValue(QStringLiteral("ZlCustom"), QStringLiteral("CusCode"),
                               QStringLiteral("K00003"), &error),
                 Tdm::Lookup::Found);
    } else {
        // Run again on the new session with the same values, a name used
        // twice included, and the caller's query holds the rows.
        QSqlQuery q(dm->ADOCon());
        q.setForwardOnly(true);
        QVERIFY2(dm->exec(q,
                          QStringLiteral(
                              "SELECT CusName FROM ZlCustom WHERE CusCode=:c OR CusCode=:d OR CusName=:c "
                              "ORDER BY CusCode"),
                          {{QStringLiteral(":c"), QStringLiteral("K00001")},
                           {QStringLiteral(":d"), QStringLiteral("K00003")}},
                          &error),
                 qPrintable(error));
        QVERIFY(q.isForwardOnly());
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("客户K00001"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("客户K00003"));
        QVERIFY(!q.next());
    }
}

void TestReconnect::nextActionAfterRestartReconnects_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("shutdown");
    for (const char *shutdown : {"fast", "immediate"}) {
        for (const QString &action : Actions)
            QTest::newRow(
                qPrintable(QStringLiteral("%1 after %2 shutdown").arg(action, QLatin1String(shutdown))))
                << action << QString::fromLatin1(shutdown);
    }
}

void TestReconnect::nextActionAfterRestartReconnects()
{
    QFETCH(QString, action);
    QFETCH(QString, shutdown);
    openCustomerList();
    DataSet *list = dm->dsQryZlCustom;
    const int sessionBefore = backendPid();
    QVERIFY(sessionBefore > 0);

    ProgressRecorder progress;
    QVERIFY(pause(shutdown));
    QVERIFY(resume());
    // Another workstation renames the chosen customer meanwhile: the list,
    // opened again with the connection, shows it on the same row.
    QVERIFY(serverValue(m_home->setName(),
                        QStringLiteral("UPDATE ZlCustom SET CusName=:n WHERE CusCode='K00002'"),
                        {{QStringLiteral(":n"), QStringLiteral("改过名的客户")}})
                .isValid());

    runAction(action);
    if (QTest::currentTestFailed())
        return;

    // The program opened a new session itself, with its note meanwhile, and
    // told the operator nothing.
    const int sessionAfter = backendPid();
    QVERIFY(sessionAfter > 0);
    QVERIFY(sessionAfter != sessionBefore);
    QCOMPARE(progress.texts.count(Tdm::ReconnectingText), 1);
    QVERIFY2(m_prompter->entries.isEmpty(), qPrintable(m_prompter->log().join(QLatin1Char('\n'))));
    QVERIFY(list->isOpen());
    QCOMPARE(list->text(QStringLiteral("CusCode")), QStringLiteral("K00002"));
    QCOMPARE(list->text(QStringLiteral("CusName")), QStringLiteral("改过名的客户"));
}

void TestReconnect::serverAwayRefusesSaveUntilItIsBack_data()
{
    QTest::addColumn<QString>("firstActionWhenBack");
    // A window that checks the connection before it starts: only once a
    // statement failed does the connection tell it is gone.
    for (const QString &action : Actions + QStringList{QStringLiteral("connection check")})
        QTest::newRow(qPrintable(action)) << action;
}

void TestReconnect::serverAwayRefusesSaveUntilItIsBack()
{
    QFETCH(QString, firstActionWhenBack);
    openCustomerList();
    DataSet *list = dm->dsQryZlCustom;
    ProgressRecorder progress;
    QVERIFY(pause());

    QElapsedTimer clock;
    clock.start();
    QString error;
    QVERIFY(!saveCustomer(QStringLiteral("K00009"), QStringLiteral("新客户"), &error));
    // A few tries a second apart, then one Chinese message saying what to do.
    QVERIFY2(clock.elapsed() >= 1900, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(error, Tdm::ServerUnreachableText);
    QVERIFY(!hasLatinLetters(error));
    QCOMPARE(progress.texts.count(Tdm::ReconnectingText), 1);
    // The list keeps showing what it showed.
    QVERIFY(list->isOpen());
    QCOMPARE(list->text(QStringLiteral("CusCode")), QStringLiteral("K00002"));

    // The steps that follow at once ask the server once each and say the same.
    clock.restart();
    DataSet *goods = dm->dsQrySp;
    goods->setSql(goods->baseSql());
    QVERIFY(!goods->open());
    QCOMPARE(goods->lastError(), Tdm::ServerUnreachableText);
    QString codeError;
    QCOMPARE(dm->GetBillCode(QStringLiteral("SXCH"), QStringLiteral("BillCode"), QStringLiteral("No."),
                             &codeError),
             QString());
    QCOMPARE(codeError, Tdm::ServerUnreachableText);
    QVERIFY(!dm->isConnected());
    QVERIFY(!dm->ensureConnected(&error));
    QCOMPARE(error, Tdm::ServerUnreachableText);
    QVERIFY2(clock.elapsed() < 1900, qPrintable(QString::number(clock.elapsed())));
    // The data module shows nothing itself: the one message is the caller's.
    QVERIFY2(m_prompter->entries.isEmpty(), qPrintable(m_prompter->log().join(QLatin1Char('\n'))));

    // Nothing of the refused save is stored; once the server is back, the
    // first action of any kind works and the save goes through.
    QVERIFY(resume());
    const QString count = QStringLiteral("SELECT COUNT(*) FROM ZlCustom WHERE CusCode='K00009'");
    QCOMPARE(serverValue(m_home->setName(), count).toInt(), 0);
    runAction(firstActionWhenBack);
    if (QTest::currentTestFailed())
        return;
    if (firstActionWhenBack != QLatin1String("save"))
        QVERIFY2(saveCustomer(QStringLiteral("K00009"), QStringLiteral("新客户"), &error), qPrintable(error));
    QCOMPARE(serverValue(m_home->setName(), count).toInt(), 1);
    QVERIFY(list->isOpen());
    QCOMPARE(list->text(QStringLiteral("CusCode")), QStringLiteral("K00002"));
    QVERIFY2(m_prompter->entries.isEmpty(), qPrintable(m_prompter->log().join(QLatin1Char('\n'))));
}

void TestReconnect::lossInsideTransactionIsNotRepeated()
{
    const QString insertHeader = QStringLiteral("INSERT INTO SXCH (BillCode, dDate) VALUES (:b, :d)");
    const QString insertLine =
        QStringLiteral("INSERT INTO SXCH_2 (BillCode, SH, SpCode) VALUES (:b, 1, 'S00001')");
    const QVariantMap header{{QStringLiteral(":b"), QStringLiteral("No.20170630-00001")},
                             {QStringLiteral(":d"), SqlDialect::dateParam(QDate(2017, 6, 30))}};
    const QVariantMap line{{QStringLiteral(":b"), QStringLiteral("No.20170630-00001")}};
    ProgressRecorder progress;
    QString error;
    {
        Transaction tx(dm->ADOCon());
        QVERIFY2(tx.begin(&error), qPrintable(error));
        QSqlQuery q(dm->ADOCon());
        QVERIFY2(dm->exec(q, insertHeader, header, &error), qPrintable(error));

        QVERIFY(pause());
        QVERIFY(resume());

        // The save's next statement fails and is not run on a new session:
        // the header went with the old one.
        QVERIFY(!dm->exec(q, insertLine, line, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY2(!hasLatinLetters(error), qPrintable(error));
        // Nor a read inside it.
        DataSet *goods = dm->dsQrySp;
        goods->setSql(goods->baseSql());
        QVERIFY(!goods->open());
        QVERIFY(!goods->lastError().isEmpty());
        QVERIFY(!progress.texts.contains(Tdm::ReconnectingText));
        QVERIFY(!tx.commit(&error));
        QVERIFY2(!hasLatinLetters(error), qPrintable(error));
        QVERIFY(!tx.isActive());
        QVERIFY(!TransactionRunning(dm->connectionName()));
    }
    const QString headers = QStringLiteral("SELECT COUNT(*) FROM SXCH");
    const QString lines = QStringLiteral("SELECT COUNT(*) FROM SXCH_2");
    QCOMPARE(serverValue(m_home->setName(), headers).toInt(), 0);
    QCOMPARE(serverValue(m_home->setName(), lines).toInt(), 0);

    // The next save reconnects and stores the whole note.
    {
        Transaction tx(dm->ADOCon());
        QVERIFY2(tx.begin(&error), qPrintable(error));
        QCOMPARE(progress.texts.count(Tdm::ReconnectingText), 1);
        QSqlQuery q(dm->ADOCon());
        QVERIFY2(dm->exec(q, insertHeader, header, &error), qPrintable(error));
        QVERIFY2(dm->exec(q, insertLine, line, &error), qPrintable(error));
        QVERIFY2(tx.commit(&error), qPrintable(error));
    }
    QCOMPARE(serverValue(m_home->setName(), headers).toInt(), 1);
    QCOMPARE(serverValue(m_home->setName(), lines).toInt(), 1);
    QVERIFY2(m_prompter->entries.isEmpty(), qPrintable(m_prompter->log().join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(TestReconnect)
#include "tst_reconnect.moc"
