#include "prompter.h"
#include "saverace.h"
#include "sqldialect.h"
#include "tdm.h"
#include "testhome.h"

#include <QSqlQuery>
#include <QtTest>

// Four workstations saving notes at once with no pause, each a process of
// its own on its own connection: every save is stored under a number of its
// own, none is refused (the drawing of numbers waits its turn), and no
// connection leaves statements behind on the server.
class TestSaveRace : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void fourWorkstationsSaveAtOnce();
};

void TestSaveRace::initTestCase()
{
    MVSALE_REQUIRE_BACKEND();
}

void TestSaveRace::fourWorkstationsSaveAtOnce()
{
    ScriptedPrompter prompter;
    TestHome home;
    QVERIFY2(home.isValid(), qPrintable(home.error()));
    QVERIFY2(home.connect(), qPrintable(prompter.log().join(QLatin1Char('\n'))));

    SaveRace::Options options;
    options.program = QCoreApplication::applicationFilePath();
    options.home = home.appPath();
    options.setName = home.setName();
    options.processes = 4;
    options.notes = 50;
    options.timeoutSeconds = 240;
    const SaveRace::Result r = SaveRace::run(options);

    QVERIFY2(r.failures().isEmpty(), qPrintable(r.failures().join(QLatin1Char('\n'))));
    for (const SaveRace::Worker &w : r.workers) {
        QVERIFY2(w.refusals.isEmpty(), qPrintable(w.refusals.join(QLatin1Char('\n'))));
        QCOMPARE(w.stored.size(), 50);
        QCOMPARE(w.leftStatements, TestBackend::isPostgres() ? 0 : -1);
    }
    QVERIFY2(r.duplicates().isEmpty(), qPrintable(r.duplicates().join(QLatin1Char(' '))));

    // What they reported is what the account set holds, and nothing else.
    QStringList missing;
    QString error;
    QVERIFY2(SaveRace::missingNotes(*dm, r.allStored(), &missing, &error), qPrintable(error));
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char(' '))));
    QSqlQuery q(dm->ADOCon());
    QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*), COUNT(DISTINCT BillCode) FROM SXCH")));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 200);
    QCOMPARE(q.value(1).toInt(), 200);
    QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM SXCH_2")));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 600);
    QVERIFY(prompter.entries.isEmpty());
}

int main(int argc, char **argv)
{
    // The workers are this program started again.
    if (SaveRace::isWorker(argc, argv))
        return SaveRace::workerMain(argc, argv);
    QCoreApplication app(argc, argv);
    TestSaveRace test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_saverace.moc"
