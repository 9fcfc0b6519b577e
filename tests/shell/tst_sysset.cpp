/*
 * Qt Test cases for the TfrmSysSet settings dialog. Each case fills in fields on one page of
 * MainPage and saves, either by clicking btnSave or by calling btnSaveClick directly. It then
 * checks the saved result in three places: the ZlCompany table, the settings file read through
 * IniFile, and the SysVar globals. ScriptedPrompter records every message shown as "title|text",
 * so a case can compare exactly what the user would have seen.
 */
#include "inifile.h"
#include "prompter.h"
#include "sysset.h"
#include "sysvar.h"
#include "tdm.h"
#include "testhome.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTabWidget>
#include <QtTest>

class TestSysSet : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void companyPage();
    void emptyCompanyNameIsRefused();
    void companyRowCreatedWhenMissing();
    void onlyTheActivePageIsSaved();
    void decimals_data();
    void decimals();
    void systemPage();
    void autoBackupFolder();
    void lastPriceSwitch();
    void missingSettingsFile();

private:
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<ScriptedPrompter> m_prompter;
    QString companyName();
};

void TestSysSet::initTestCase()
{
    // Runs once before any case; every case below needs the database backend this checks for.
    MVSALE_REQUIRE_BACKEND();
}

void TestSysSet::init()
{
    m_prompter = std::make_unique<ScriptedPrompter>();
    m_home = std::make_unique<TestHome>();
    // On failure QVERIFY2 leaves init early with the home's own error text, and the case does not
    // run.
    QVERIFY2(m_home->isValid(), qPrintable(m_home->error()));
    QVERIFY(m_home->connect());
}

void TestSysSet::cleanup()
{
    // Tears down in the reverse order of init, so the home and its connection go before the
    // prompter.
    m_home.reset();
    m_prompter.reset();
}

// Reads the first ZlCompany row; "<no row>" keeps a missing row apart from a row whose name is
// empty.
QString TestSysSet::companyName()
{
    QSqlQuery q(dm->ADOCon());
    q.exec(QStringLiteral("SELECT CompanyName FROM ZlCompany"));
    return q.next() ? q.value(0).toString() : QStringLiteral("<no row>");
}

void TestSysSet::companyPage()
{
    TfrmSysSet dlg;
    dlg.show();
    QCOMPARE(dlg.MainPage->currentIndex(), 0);
    // The surrounding spaces check that the name and phone are trimmed before they are stored.
    dlg.edtName->setText(QStringLiteral("  宏达五金商行 "));
    dlg.edtPhone->setText(QStringLiteral(" 0571-88886666"));
    dlg.edtURL->setText(QStringLiteral("www.hongda.cn"));
    dlg.btnSave->click();
    QCOMPARE(m_prompter->log(), QStringList{"友情提示|参数已更改成功！"});
    // A successful save closes the dialog.
    QVERIFY(!dlg.isVisible());
    QCOMPARE(companyName(), QStringLiteral("宏达五金商行"));
    QCOMPARE(SysVar.CompanyName, QStringLiteral("宏达五金商行"));
    QCOMPARE(SysVar.CompanyPhone, QStringLiteral("0571-88886666"));

    // A second dialog loads its fields from the stored row, which proves the values were written.
    TfrmSysSet again;
    QCOMPARE(again.edtName->text(), QStringLiteral("宏达五金商行"));
    QCOMPARE(again.edtURL->text(), QStringLiteral("www.hongda.cn"));
}

void TestSysSet::emptyCompanyNameIsRefused()
{
    TfrmSysSet dlg;
    dlg.show();
    // The window must be active for focus changes to take effect under the test.
    QApplication::setActiveWindow(&dlg);
    dlg.edtName->setText(QStringLiteral("   "));
    // Focus is moved away first, so the check below shows the refusal put it back on the name
    // field.
    dlg.edtAddr->setFocus();
    dlg.btnSave->click();
    QCOMPARE(m_prompter->log(), QStringList{"系统警告|企业名称不能为空，这里将作为所有报表的标题信息打印。"});
    QVERIFY(dlg.isVisible());
    // QTRY_COMPARE waits, because focus moves through queued events.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(dlg.edtName));
    // The row exists but keeps an empty name, so nothing was written.
    QCOMPARE(companyName(), QString());
}

void TestSysSet::companyRowCreatedWhenMissing()
{
    QSqlQuery q(dm->ADOCon());
    // With the table empty, saving must insert a row rather than update one.
    QVERIFY(q.exec(QStringLiteral("DELETE FROM ZlCompany")));
    TfrmSysSet dlg;
    dlg.edtName->setText(QStringLiteral("新公司"));
    // Calls the save slot without showing the dialog.
    dlg.btnSaveClick();
    QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM ZlCompany")) && q.next());
    QCOMPARE(q.value(0).toInt(), 1);
    QCOMPARE(companyName(), QStringLiteral("新公司"));
}

void TestSysSet::onlyTheActivePageIsSaved()
{
    TfrmSysSet dlg;
    // The box is ticked on page 2, but page 0 is active at save time, so OutIfTip stays 0 in both
    // the file and SysVar.
    dlg.MainPage->setCurrentIndex(2);
    dlg.btnOutTip->setChecked(true);
    dlg.MainPage->setCurrentIndex(0);
    dlg.edtName->setText(QStringLiteral("公司甲"));
    dlg.btnSaveClick();
    QCOMPARE(companyName(), QStringLiteral("公司甲"));
    QCOMPARE(IniFile(SysVar.iniFileName()).readInteger(QStringLiteral("SysSet"), QStringLiteral("OutIfTip"), 0), 0);
    QCOMPARE(SysVar.OutIfTip, 0);
}

void TestSysSet::decimals_data()
{
    QTest::addColumn<int>("price");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("money");
    QTest::addColumn<QStringList>("patterns");
    // A combo index is a count of decimals: index 2 gives "0.00", and index 0 gives "0." with the
    // point kept.
    QTest::newRow("no decimals for quantities") << 2 << 0 << 2 << QStringList{"0.00", "0.", "0.00"};
    // Index 4 gives "0.0000", 3 gives "0.000" and 1 gives "0.0".
    QTest::newRow("three and four") << 4 << 3 << 1 << QStringList{"0.0000", "0.000", "0.0"};
}

void TestSysSet::decimals()
{
    QFETCH(int, price);
    QFETCH(int, count);
    QFETCH(int, money);
    QFETCH(QStringList, patterns);
    TfrmSysSet dlg;
    dlg.MainPage->setCurrentIndex(1);
    // The first-run file stores "0." for quantities: no decimals shown.
    QCOMPARE(dlg.cbbCnt->currentText(), QStringLiteral("0"));
    QCOMPARE(dlg.cbbPrice->currentText(), QStringLiteral("2"));
    // Not editable, so only listed counts can be chosen.
    QVERIFY(!dlg.cbbPrice->isEditable());
    dlg.cbbPrice->setCurrentIndex(price);
    dlg.cbbCnt->setCurrentIndex(count);
    dlg.cbbMoney->setCurrentIndex(money);
    dlg.btnSaveClick();
    QCOMPARE(m_prompter->log(), QStringList{"友情提示|参数已更改成功！"});
    const IniFile ini(SysVar.iniFileName());
    QCOMPARE((QStringList{ini.readString("FloatSet", "PriceSet", {}), ini.readString("FloatSet", "CountSet", {}),
                          ini.readString("FloatSet", "MoneySet", {})}),
             patterns);
    QCOMPARE((QStringList{SysVar.PriceSet, SysVar.CountSet, SysVar.MoneySet}), patterns);
}

void TestSysSet::systemPage()
{
    TfrmSysSet dlg;
    dlg.MainPage->setCurrentIndex(2);
    QVERIFY(dlg.btnSpAutoCode->isChecked());
    QCOMPARE(dlg.cbbFontSize->currentText(), QStringLiteral("8"));
    dlg.btnOutTip->setChecked(true);
    dlg.btnUpUser->setChecked(true);
    dlg.btnSpAutoCode->setChecked(false);
    dlg.btnSaveAndSh->setChecked(true);
    dlg.btnOpMan->setChecked(true);
    dlg.cbbFontSize->setCurrentText(QStringLiteral("12"));
    // Surrounding spaces are trimmed: the file and SysVar both hold "fcitx5".
    dlg.cbbIme->setEditText(QStringLiteral(" fcitx5 "));
    dlg.btnSaveClick();
    QCOMPARE(m_prompter->log(), QStringList{"友情提示|参数已更改成功！"});
    const IniFile ini(SysVar.iniFileName());
    QCOMPARE(ini.readInteger("SysSet", "OutIfTip", -1), 1);
    QCOMPARE(ini.readInteger("SysSet", "IfLogin", -1), 1);
    QCOMPARE(ini.readInteger("SysSet", "AutoSpCode", -1), 0);
    QCOMPARE(ini.readInteger("SysSet", "SaveAndSh", -1), 1);
    QCOMPARE(ini.readInteger("SysSet", "ManType", -1), 1);
    QCOMPARE(ini.readInteger("SysSet", "FontSize", -1), 12);
    QCOMPARE(ini.readString("SysSet", "IME", {}), QStringLiteral("fcitx5"));
    QCOMPARE(SysVar.OutIfTip, 1);
    QCOMPARE(SysVar.AutoSpCode, 0);
    QCOMPARE(SysVar.FontSize, 12);
    QCOMPARE(SysVar.ManType, 1);
    QCOMPARE(SysVar.IME, QStringLiteral("fcitx5"));
}

void TestSysSet::autoBackupFolder()
{
    TfrmSysSet dlg;
    dlg.MainPage->setCurrentIndex(2);
    // The folder field stays disabled until auto backup is switched on. It is cleared so the check
    // below shows the click fills in the default.
    QVERIFY(!dlg.edtAutoDir->isEnabled());
    dlg.edtAutoDir->clear();
    dlg.btnAutoBackup->click();
    QVERIFY(dlg.edtAutoDir->isEnabled());
    QCOMPARE(dlg.edtAutoDir->text(), SysVar.AppPath + QStringLiteral("backup"));
    QVERIFY(dlg.edtAutoDir->isReadOnly());

    // The first answer is a path with spaces, which is stored trimmed; the second is empty and
    // acts as a cancel.
    m_prompter->fileAnswers = {QStringLiteral(" /srv/备份 "), QString()};
    dlg.btnAutoDir->click();
    // The folder chooser logs its title with empty text, and only the first click is logged.
    QCOMPARE(m_prompter->log(), QStringList{"自动备份目录选择|"});
    QCOMPARE(dlg.edtAutoDir->text(), QStringLiteral("/srv/备份"));
    dlg.btnAutoDir->click(); // cancelled: unchanged
    QCOMPARE(dlg.edtAutoDir->text(), QStringLiteral("/srv/备份"));

    dlg.btnSaveClick();
    QCOMPARE(IniFile(SysVar.iniFileName()).readString("SysSet", "AutoDir", {}), QStringLiteral("/srv/备份"));
    QCOMPARE(SysVar.AutoBackup, 1);
}

void TestSysSet::lastPriceSwitch()
{
    // Off by default: the first-run file has no such key.
    const IniFile first(SysVar.iniFileName());
    QVERIFY(!first.valueExists("SysSet", "UseLastPrice"));
    // InitVar reloads SysVar from the settings file, and an absent key yields 0.
    dm->InitVar();
    QCOMPARE(SysVar.UseLastPrice, 0);
    {
        TfrmSysSet dlg;
        dlg.MainPage->setCurrentIndex(2);
        QCOMPARE(dlg.btnUseLastPrice->text(), QStringLiteral("录入货品时自动填入该客户上次的价格"));
        QVERIFY(!dlg.btnUseLastPrice->isChecked());
        dlg.btnUseLastPrice->setChecked(true);
        dlg.btnSaveClick();
    }
    QCOMPARE(IniFile(SysVar.iniFileName()).readInteger("SysSet", "UseLastPrice", -1), 1);
    QCOMPARE(SysVar.UseLastPrice, 1);
    // Read back at the next start and shown ticked; untick it again.
    SysVar.UseLastPrice = 0;
    dm->InitVar();
    QCOMPARE(SysVar.UseLastPrice, 1);
    {
        TfrmSysSet dlg;
        dlg.MainPage->setCurrentIndex(2);
        QVERIFY(dlg.btnUseLastPrice->isChecked());
        dlg.btnUseLastPrice->setChecked(false);
        dlg.btnSaveClick();
    }
    QCOMPARE(IniFile(SysVar.iniFileName()).readInteger("SysSet", "UseLastPrice", -1), 0);
    QCOMPARE(SysVar.UseLastPrice, 0);
}

void TestSysSet::missingSettingsFile()
{
    // With no settings file, the page-1 combos fall back to 0 decimals for quantities and 2 for
    // money.
    QVERIFY(QFile::remove(SysVar.iniFileName()));
    TfrmSysSet dlg;
    dlg.MainPage->setCurrentIndex(1);
    QCOMPARE(dlg.cbbCnt->currentText(), QStringLiteral("0"));
    QCOMPARE(dlg.cbbMoney->currentText(), QStringLiteral("2"));
    dlg.btnSaveClick();
    const IniFile ini(SysVar.iniFileName());
    // Saving the decimals page recreates the file with the FloatSet section alone.
    QCOMPARE(ini.sections(), QStringList{"FloatSet"});
}

QTEST_MAIN(TestSysSet)
#include "tst_sysset.moc"
