/*
 * Builds the 系统设置 window as three tabs (company profile, decimal places and system switches) and
 * moves values between those tabs and two stores. The company profile goes through Company::load
 * and Company::save; the other two tabs use the [FloatSet] and [SysSet] sections of
 * SysVar.iniFileName(). Each time a tab becomes current, loadPage refills only that tab from its
 * store, so unsaved edits on a tab left behind are lost. Saving writes only the current tab, and
 * the ini-backed tabs copy their values into SysVar only after the file write succeeds, so the
 * running program and the file agree.
 */
#include "sysset.h"

#include "company.h"
#include "formutil.h"
#include "inifile.h"
#include "prompter.h"
#include "sysvar.h"
#include "tdm.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Ini section names; the keys inside them are literals repeated in the load and save methods, so a
// renamed key must change in both places.
const QString SecSysSet = QStringLiteral("SysSet");
const QString SecFloatSet = QStringLiteral("FloatSet");

// Adds a labelled single-line edit as one form row; the label comes from MakeEditLabel, which is
// given the edit it stands beside.
QLineEdit *addEdit(QFormLayout *form, QWidget *page, const char *name, const QString &label)
{
    auto *edit = new QLineEdit(page);
    edit->setObjectName(QString::fromLatin1(name));
    form->addRow(MakeEditLabel(label, edit, page), edit);
    return edit;
}

// Decimal-place picker with items 0 to 4, so an item's index equals its number of decimals;
// loadFloat and saveFloat use the index directly. It is not editable, so the index stays in that
// range once set.
QComboBox *addDecimals(QFormLayout *form, QWidget *page, const char *name, const QString &label)
{
    auto *box = new QComboBox(page);
    box->setObjectName(QString::fromLatin1(name));
    box->setEditable(false);
    for (int i = 0; i <= 4; ++i)
        box->addItem(QString::number(i));
    form->addRow(MakeEditLabel(label, box, page), box);
    return box;
}

// Adds a checkbox as one row of the system page's vertical layout.
QCheckBox *addCheck(QVBoxLayout *layout, QWidget *page, const char *name, const QString &caption)
{
    auto *box = new QCheckBox(caption, page);
    box->setObjectName(QString::fromLatin1(name));
    layout->addWidget(box);
    return box;
}

} // namespace

// Refills the list from InstalledInputMethods on every drop-down, so methods installed while the
// window is open appear. The edit text then becomes the first method, replacing whatever was typed
// or loaded; with none installed it becomes empty, since value(0) on an empty list returns an
// empty string.
void ImeComboBox::showPopup()
{
    clear();
    const QStringList methods = InstalledInputMethods();
    addItems(methods);
    setEditText(methods.value(0));
    QComboBox::showPopup();
}

// Counts the characters after the first dot, clamped to 0..4 to fit the picker index. For "0.00"
// the dot is at index 1, so dot is 2 and 4 − 2 gives 2. For "0." the result is 2 − 2 = 0. Without
// a dot indexOf gives −1, dot becomes 0 and the whole length counts, so "" gives 0.
int TfrmSysSet::decimalsOf(const QString &pattern)
{
    const int dot = int(pattern.indexOf(QLatin1Char('.'))) + 1;
    return qBound(0, int(pattern.size()) - dot, 4);
}

TfrmSysSet::TfrmSysSet(QWidget *parent) : TfrmBase(parent)
{
    setObjectName(QStringLiteral("frmSysSet"));
    setWindowTitle(QStringLiteral("系统设置"));
    auto *layout = new QVBoxLayout(this);
    // The tab indexes 0, 1 and 2 follow the order of the addTab calls below; loadPage and
    // btnSaveClick choose the page by these numbers, so reordering the tabs means changing both.
    MainPage = new QTabWidget(this);
    MainPage->setObjectName(QStringLiteral("MainPage"));
    layout->addWidget(MainPage);

    // Page widgets are created without a parent; addTab reparents them to the tab widget, which
    // then owns them.
    tbCompany = new QWidget;
    tbCompany->setObjectName(QStringLiteral("tbCompany"));
    auto *companyForm = new QFormLayout(tbCompany);
    edtName = addEdit(companyForm, tbCompany, "edtName", QStringLiteral("企业名称"));
    edtAddr = addEdit(companyForm, tbCompany, "edtAddr", QStringLiteral("联系地址"));
    edtMan = addEdit(companyForm, tbCompany, "edtMan", QStringLiteral("联系人"));
    edtPhone = addEdit(companyForm, tbCompany, "edtPhone", QStringLiteral("联系电话"));
    edtFax = addEdit(companyForm, tbCompany, "edtFax", QStringLiteral("传真"));
    edtEmail = addEdit(companyForm, tbCompany, "edtEmail", QStringLiteral("电子邮箱"));
    edtYB = addEdit(companyForm, tbCompany, "edtYB", QStringLiteral("邮政编码"));
    edtURL = addEdit(companyForm, tbCompany, "edtURL", QStringLiteral("企业网址"));
    edtNote = addEdit(companyForm, tbCompany, "edtNote", QStringLiteral("企业描述"));
    MainPage->addTab(tbCompany, QStringLiteral("企业信息设置"));

    tbFloat = new QWidget;
    tbFloat->setObjectName(QStringLiteral("tbFloat"));
    auto *floatLayout = new QVBoxLayout(tbFloat);
    auto *floatForm = new QFormLayout;
    cbbPrice = addDecimals(floatForm, tbFloat, "cbbPrice", QStringLiteral("单价小数位数 "));
    cbbCnt = addDecimals(floatForm, tbFloat, "cbbCnt", QStringLiteral("数量小数位数 "));
    cbbMoney = addDecimals(floatForm, tbFloat, "cbbMoney", QStringLiteral("金额小数位数 "));
    floatLayout->addLayout(floatForm);
    auto *note = new QLabel(QStringLiteral("提示：建议在系统正式开帐前设置好小数位数，使用过程中设置小数点\n"
                                           "位数会影响已录入单据的小数点位数。"),
                            tbFloat);
    note->setObjectName(QStringLiteral("lblFloatNote"));
    floatLayout->addWidget(note);
    floatLayout->addStretch(1);
    MainPage->addTab(tbFloat, QStringLiteral("小数点设置"));

    tbSysSet = new QWidget;
    tbSysSet->setObjectName(QStringLiteral("tbSysSet"));
    auto *sys = new QVBoxLayout(tbSysSet);
    btnOutTip = addCheck(sys, tbSysSet, "btnOutTip", QStringLiteral("退出系统时不显示提示信息框"));
    btnUpUser = addCheck(sys, tbSysSet, "btnUpUser", QStringLiteral("记住上次登陆的用户名"));
    auto *fontRow = new QHBoxLayout;
    cbbFontSize = new QComboBox(tbSysSet);
    cbbFontSize->setObjectName(QStringLiteral("cbbFontSize"));
    // Font sizes 8 to 22. loadSystem selects an item by its text, so a stored size outside this
    // range matches no item.
    for (int i = 8; i <= 22; ++i)
        cbbFontSize->addItem(QString::number(i));
    fontRow->addWidget(MakeEditLabel(QStringLiteral("设置表格中的字体为"), cbbFontSize, tbSysSet));
    fontRow->addWidget(cbbFontSize);
    fontRow->addWidget(new QLabel(QStringLiteral("号"), tbSysSet));
    fontRow->addStretch(1);
    sys->addLayout(fontRow);
    auto *imeRow = new QHBoxLayout;
    cbbIme = new ImeComboBox(tbSysSet);
    cbbIme->setObjectName(QStringLiteral("cbbIme"));
    // Editable, so a method name that is not currently installed can still be typed and saved.
    cbbIme->setEditable(true);
    imeRow->addWidget(MakeEditLabel(QStringLiteral("设置默认输入法 "), cbbIme, tbSysSet));
    imeRow->addWidget(cbbIme, 1);
    sys->addLayout(imeRow);
    btnSavedPopPrint = addCheck(sys, tbSysSet, "btnSavedPopPrint", QStringLiteral("单据保存成功后弹出打印窗口"));
    btnSaveAndSh = addCheck(sys, tbSysSet, "btnSaveAndSh", QStringLiteral("单据保存成功后自动执行审核过程"));
    btnUseLastPrice =
        addCheck(sys, tbSysSet, "btnUseLastPrice", QStringLiteral("录入货品时自动填入该客户上次的价格"));
    btnSpAutoCode = addCheck(sys, tbSysSet, "btnSpAutoCode", QStringLiteral("商品资料自动编码"));
    btnCusAutoCode = addCheck(sys, tbSysSet, "btnCusAutoCode", QStringLiteral("客户供应商自动编码"));
    btnEmpAutoCode = addCheck(sys, tbSysSet, "btnEmpAutoCode", QStringLiteral("职员档案自动编码"));
    btnAutoBackup = addCheck(sys, tbSysSet, "btnAutoBackup", QStringLiteral("退出系统时自动备份当前账套"));
    auto *dirRow = new QHBoxLayout;
    edtAutoDir = new QLineEdit(tbSysSet);
    edtAutoDir->setObjectName(QStringLiteral("edtAutoDir"));
    // Read-only: the folder comes only from the chooser button or from the default that
    // autoBackupClicked fills in.
    edtAutoDir->setReadOnly(true);
    btnAutoDir = new QPushButton(QStringLiteral("..."), tbSysSet);
    btnAutoDir->setObjectName(QStringLiteral("btnAutoDir"));
    btnAutoDir->setAutoDefault(false);
    dirRow->addWidget(MakeEditLabel(QStringLiteral("自动备份目录："), edtAutoDir, tbSysSet));
    dirRow->addWidget(edtAutoDir, 1);
    dirRow->addWidget(btnAutoDir);
    sys->addLayout(dirRow);
    btnOpMan = addCheck(sys, tbSysSet, "btnOpMan", QStringLiteral("经手人默认为当前操作员"));
    sys->addStretch(1);
    MainPage->addTab(tbSysSet, QStringLiteral("系统参数"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnSave = new QPushButton(QStringLiteral("保存(&S)"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnClose = new QPushButton(QStringLiteral("关闭(&C)"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    for (QPushButton *b : {btnSave, btnClose}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);

    connect(btnSave, &QPushButton::clicked, this, &TfrmSysSet::btnSaveClick);
    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
    connect(btnAutoBackup, &QCheckBox::clicked, this, &TfrmSysSet::autoBackupClicked);
    connect(btnAutoDir, &QPushButton::clicked, this, &TfrmSysSet::chooseAutoDir);
    // Connected only after all tabs exist, so loadPage never runs before every edit it fills has
    // been built.
    connect(MainPage, &QTabWidget::currentChanged, this, &TfrmSysSet::loadPage);

    // The first tab is already current, so setCurrentIndex(0) emits no change and the company page
    // has to be loaded explicitly.
    MainPage->setCurrentIndex(0);
    loadPage(0);
    // Fixed size of at least 460 by 420, larger where the layout's size hint needs more.
    setFixedSize(sizeHint().expandedTo(QSize(460, 420)));
}

// Index 0 is the company tab and 1 the decimals tab; any other index loads the system tab.
void TfrmSysSet::loadPage(int index)
{
    if (index == 0)
        loadCompany();
    else if (index == 1)
        loadFloat();
    else
        loadSystem();
}

void TfrmSysSet::loadCompany()
{
    CompanyProfile p;
    QString error;
    // On a load failure the message is shown and the edits keep what they held before, which is
    // empty on the first load.
    if (!Company::load(&p, &error)) {
        ShowError(error, QStringLiteral("错误提示"));
        return;
    }
    edtName->setText(p.CompanyName);
    edtAddr->setText(p.CompanyAddr);
    edtMan->setText(p.CompanyMan);
    edtPhone->setText(p.CompanyPhone);
    edtFax->setText(p.CompanyFax);
    edtEmail->setText(p.CompanyEmail);
    edtYB->setText(p.CompanyYB);
    edtURL->setText(p.CompanyUrl);
    edtNote->setText(p.CompanyNote);
}

void TfrmSysSet::loadFloat()
{
    const IniFile ini(SysVar.iniFileName());
    // Each stored pattern becomes a picker index through decimalsOf. Missing keys default to two
    // decimals for price and money and to none for counts ("0.").
    cbbPrice->setCurrentIndex(decimalsOf(ini.readString(SecFloatSet, QStringLiteral("PriceSet"), QStringLiteral("0.00"))));
    cbbCnt->setCurrentIndex(decimalsOf(ini.readString(SecFloatSet, QStringLiteral("CountSet"), QStringLiteral("0."))));
    cbbMoney->setCurrentIndex(decimalsOf(ini.readString(SecFloatSet, QStringLiteral("MoneySet"), QStringLiteral("0.00"))));
}

void TfrmSysSet::loadSystem()
{
    const IniFile ini(SysVar.iniFileName());
    // A flag counts as set only when the stored integer is exactly 1. A missing key takes the
    // default given here, so on a fresh ini the three auto-code switches start ticked and the rest
    // start unticked.
    btnOutTip->setChecked(ini.readInteger(SecSysSet, QStringLiteral("OutIfTip"), 0) == 1);
    btnUpUser->setChecked(ini.readInteger(SecSysSet, QStringLiteral("IfLogin"), 0) == 1);
    // A missing FontSize reads as 8, the smallest listed size.
    cbbFontSize->setCurrentText(QString::number(ini.readInteger(SecSysSet, QStringLiteral("FontSize"), 8)));
    cbbIme->setEditText(ini.readString(SecSysSet, QStringLiteral("IME"), QString()));
    btnSavedPopPrint->setChecked(ini.readInteger(SecSysSet, QStringLiteral("SavedPopPrint"), 0) == 1);
    btnSaveAndSh->setChecked(ini.readInteger(SecSysSet, QStringLiteral("SaveAndSh"), 0) == 1);
    btnUseLastPrice->setChecked(ini.readInteger(SecSysSet, QStringLiteral("UseLastPrice"), 0) == 1);
    btnSpAutoCode->setChecked(ini.readInteger(SecSysSet, QStringLiteral("AutoSpCode"), 1) == 1);
    btnCusAutoCode->setChecked(ini.readInteger(SecSysSet, QStringLiteral("AutoCusCode"), 1) == 1);
    btnEmpAutoCode->setChecked(ini.readInteger(SecSysSet, QStringLiteral("AutoEmpCode"), 1) == 1);
    btnAutoBackup->setChecked(ini.readInteger(SecSysSet, QStringLiteral("AutoBackup"), 0) == 1);
    // The default backup folder is AppPath with "Backup" appended, joined without adding a
    // separator.
    edtAutoDir->setText(ini.readString(SecSysSet, QStringLiteral("AutoDir"), SysVar.AppPath + QStringLiteral("Backup")));
    // The folder field is enabled only while automatic backup is ticked; autoBackupClicked keeps
    // it in step afterwards.
    edtAutoDir->setEnabled(btnAutoBackup->isChecked());
    btnOpMan->setChecked(ini.readInteger(SecSysSet, QStringLiteral("ManType"), 0) == 1);
}

// Connected to clicked rather than toggled, so the setChecked call in loadSystem does not reach
// it. A default folder is filled in only when the field is empty, so an existing choice is kept.
void TfrmSysSet::autoBackupClicked()
{
    edtAutoDir->setEnabled(btnAutoBackup->isChecked());
    if (edtAutoDir->text().isEmpty())
        edtAutoDir->setText(SysVar.AppPath + QStringLiteral("backup"));
}

void TfrmSysSet::chooseAutoDir()
{
    // The chooser starts at the current folder; an empty result after trimming leaves the field
    // unchanged.
    const QString dir = prompter().existingDirectory(QStringLiteral("自动备份目录选择"), edtAutoDir->text()).trimmed();
    if (!dir.isEmpty())
        edtAutoDir->setText(dir);
}

void TfrmSysSet::btnSaveClick()
{
    // Only the current tab is written; edits made on another tab are not saved by this click.
    const int page = MainPage->currentIndex();
    if (page == 0) {
        if (!saveCompany())
            return;
    } else if (page == 1) {
        saveFloat();
    } else {
        saveSystem();
    }
    // The window closes after any save attempt, including one where a store write failed and the
    // error was shown. Only a blank company name keeps it open.
    close();
}

bool TfrmSysSet::saveCompany()
{
    // The name is required because it heads every report, and whitespace alone counts as blank.
    // The other fields are saved untrimmed.
    if (edtName->text().trimmed().isEmpty()) {
        ShowWarning(QStringLiteral("企业名称不能为空，这里将作为所有报表的标题信息打印。"), QStringLiteral("系统警告"));
        edtName->setFocus();
        return false;
    }
    CompanyProfile p;
    p.CompanyName = edtName->text();
    p.CompanyAddr = edtAddr->text();
    p.CompanyMan = edtMan->text();
    p.CompanyPhone = edtPhone->text();
    p.CompanyFax = edtFax->text();
    p.CompanyEmail = edtEmail->text();
    p.CompanyYB = edtYB->text();
    p.CompanyUrl = edtURL->text();
    p.CompanyNote = edtNote->text();
    QString error;
    if (Company::save(p, &error))
        ShowInfo(QStringLiteral("参数已更改成功！"), QStringLiteral("友情提示"));
    else
        ShowError(QStringLiteral("保存失败，错误信息：") + error, QStringLiteral("错误提示"));
    return true;
}

void TfrmSysSet::saveFloat()
{
    // Rebuilds each pattern from its index: index 2 gives "0." plus two zeros, "0.00"; index 0
    // gives "0.", which decimalsOf reads back as 0.
    const QString price = QStringLiteral("0.") + QString(cbbPrice->currentIndex(), QLatin1Char('0'));
    const QString count = QStringLiteral("0.") + QString(cbbCnt->currentIndex(), QLatin1Char('0'));
    const QString money = QStringLiteral("0.") + QString(cbbMoney->currentIndex(), QLatin1Char('0'));
    IniFile ini(SysVar.iniFileName());
    // The three writes are committed together by endUpdate. If endUpdate reports failure, SysVar
    // keeps its old patterns.
    ini.beginUpdate();
    ini.writeString(SecFloatSet, QStringLiteral("PriceSet"), price);
    ini.writeString(SecFloatSet, QStringLiteral("CountSet"), count);
    ini.writeString(SecFloatSet, QStringLiteral("MoneySet"), money);
    if (!ini.endUpdate()) {
        ShowError(QStringLiteral("保存失败，错误信息：") + ini.errorString(), QStringLiteral("错误提示"));
        return;
    }
    SysVar.PriceSet = price;
    SysVar.CountSet = count;
    SysVar.MoneySet = money;
    ShowInfo(QStringLiteral("参数已更改成功！"), QStringLiteral("友情提示"));
}

void TfrmSysSet::saveSystem()
{
    bool ok = false;
    // The font combo is not editable, so its text is one of 8 to 22; 8 is the fallback when the
    // text does not parse, as when no item is current.
    int fontSize = cbbFontSize->currentText().trimmed().toInt(&ok);
    if (!ok)
        fontSize = 8;
    // Checkboxes are stored as 1 or 0, which matches the == 1 test in loadSystem.
    const auto flag = [](QCheckBox *b) { return b->isChecked() ? 1 : 0; };
    IniFile ini(SysVar.iniFileName());
    ini.beginUpdate();
    ini.writeInteger(SecSysSet, QStringLiteral("OutIfTip"), flag(btnOutTip));
    ini.writeInteger(SecSysSet, QStringLiteral("IfLogin"), flag(btnUpUser));
    ini.writeInteger(SecSysSet, QStringLiteral("AutoBackup"), flag(btnAutoBackup));
    // AutoDir is saved even while automatic backup is off, so the chosen folder survives switching
    // the option off and on.
    ini.writeString(SecSysSet, QStringLiteral("AutoDir"), edtAutoDir->text().trimmed());
    ini.writeInteger(SecSysSet, QStringLiteral("FontSize"), fontSize);
    ini.writeInteger(SecSysSet, QStringLiteral("AutoSpCode"), flag(btnSpAutoCode));
    ini.writeInteger(SecSysSet, QStringLiteral("AutoEmpCode"), flag(btnEmpAutoCode));
    ini.writeInteger(SecSysSet, QStringLiteral("AutoCusCode"), flag(btnCusAutoCode));
    ini.writeInteger(SecSysSet, QStringLiteral("SavedPopPrint"), flag(btnSavedPopPrint));
    ini.writeInteger(SecSysSet, QStringLiteral("SaveAndSh"), flag(btnSaveAndSh));
    ini.writeInteger(SecSysSet, QStringLiteral("UseLastPrice"), flag(btnUseLastPrice));
    ini.writeString(SecSysSet, QStringLiteral("IME"), cbbIme->currentText().trimmed());
    ini.writeInteger(SecSysSet, QStringLiteral("ManType"), flag(btnOpMan));
    if (!ini.endUpdate()) {
        ShowError(QStringLiteral("保存失败，错误信息：") + ini.errorString(), QStringLiteral("错误提示"));
        return;
    }
    // SysVar is updated only after the file write succeeds, and it gets the same trimmed texts
    // that went to the file.
    SysVar.OutIfTip = flag(btnOutTip);
    SysVar.IfLogin = flag(btnUpUser);
    SysVar.AutoBackup = flag(btnAutoBackup);
    SysVar.AutoDir = edtAutoDir->text().trimmed();
    SysVar.FontSize = fontSize;
    SysVar.AutoSpCode = flag(btnSpAutoCode);
    SysVar.AutoEmpCode = flag(btnEmpAutoCode);
    SysVar.AutoCusCode = flag(btnCusAutoCode);
    SysVar.SavedPopPrint = flag(btnSavedPopPrint);
    SysVar.SaveAndSh = flag(btnSaveAndSh);
    SysVar.UseLastPrice = flag(btnUseLastPrice);
    SysVar.IME = cbbIme->currentText().trimmed();
    SysVar.ManType = flag(btnOpMan);
    ShowInfo(QStringLiteral("参数已更改成功！"), QStringLiteral("友情提示"));
}
