#include "demodata.h"
#include "installation.h"
#include "money.h"
#include "noteprint.h"
#include "prompter.h"
#include "shippedtemplates.h"
#include "smalltobig.h"
#include "sysvar.h"
#include "tdm.h"
#include "testhome.h"

#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

// A delivery note of demonstration data written through the shipped
// templates, as the command line and the print window do.
class TestNotePrint : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void noteAsPdf_data();
    void noteAsPdf();
    void refusals();

private:
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<ScriptedPrompter> m_prompter;
    QString pdfText(const QString &file);
};

void TestNotePrint::initTestCase()
{
    MVSALE_REQUIRE_BACKEND();
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext is missing");
}

void TestNotePrint::init()
{
    m_prompter = std::make_unique<ScriptedPrompter>();
    m_home = std::make_unique<TestHome>();
    QVERIFY2(m_home->isValid(), qPrintable(m_home->error()));
    QString error;
    QVERIFY2(installShippedTemplates(m_home->appPath() + QStringLiteral("Reports"), &error), qPrintable(error));
    QVERIFY(m_home->connect());
    QVERIFY2(DemoData::seed(*dm, 30, &error, nullptr, {}), qPrintable(error));
    dm->InitVar();
}

void TestNotePrint::cleanup()
{
    m_home.reset();
    m_prompter.reset();
}

QString TestNotePrint::pdfText(const QString &file)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

void TestNotePrint::noteAsPdf_data()
{
    QTest::addColumn<QString>("templateName");
    QTest::newRow("default template") << QString();
    QTest::newRow("241x93") << QStringLiteral("送货单(241×93三等分)");
    QTest::newRow("241x140") << QStringLiteral("送货单(241×140二等分)");
}

void TestNotePrint::noteAsPdf()
{
    QFETCH(QString, templateName);
    QSqlQuery q(dm->ADOCon());
    QVERIFY(q.exec(QStringLiteral("SELECT BillCode, TheUnit, YsMoney FROM SXCH WHERE BillQty > 0 ORDER BY BillCode")));
    QVERIFY(q.next());
    const QString code = q.value(0).toString();
    const QString customer = q.value(1).toString();
    const Money due = Money::fromVariant(q.value(2));
    q.finish();
    QVERIFY(q.exec(QStringLiteral("SELECT SpName FROM SXCH_2 WHERE BillCode='%1' AND SH=1").arg(code)) && q.next());
    const QString firstLine = q.value(0).toString();

    QTemporaryDir out;
    const QString pdf = out.path() + QStringLiteral("/note.pdf");
    QString error;
    QVERIFY2(NotePrint::writePdf(code, templateName, pdf, &error), qPrintable(error));
    const QString text = pdfText(pdf);
    QVERIFY2(text.contains(code), qPrintable(text));
    QVERIFY(text.contains(customer));
    QVERIFY(text.contains(firstLine.left(4)));
    QVERIFY2(text.contains(SmallToBig(due.toDouble())), qPrintable(SmallToBig(due.toDouble())));
}

void TestNotePrint::refusals()
{
    QTemporaryDir out;
    QString error;
    QVERIFY(!NotePrint::writePdf(QStringLiteral("No.19990101-00001"), QString(), out.path() + QStringLiteral("/a.pdf"),
                                 &error));
    QCOMPARE(error, QStringLiteral("送货单“No.19990101-00001”不存在。"));
    QSqlQuery q(dm->ADOCon());
    QVERIFY(q.exec(QStringLiteral("SELECT BillCode FROM SXCH")) && q.next());
    QVERIFY(!NotePrint::writePdf(q.value(0).toString(), QStringLiteral("没有这个模板"), out.path() + QStringLiteral("/b.pdf"),
                                 &error));
    QVERIFY(error.startsWith(QStringLiteral("报表模板文件不存在：")));
    QVERIFY(!QFileInfo::exists(out.path() + QStringLiteral("/b.pdf")));
}

QTEST_MAIN(TestNotePrint)
#include "tst_noteprint.moc"
