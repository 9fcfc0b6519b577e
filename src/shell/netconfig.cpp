/*
 * Builds and runs the dialog that edits the Servercfg section of the ini file named by SysVar: the
 * link mode, that mode's own field, and the port, login and encoded password written in every
 * mode. The window has two absolutely placed panels, the upper one always shown and the lower one
 * shown only at ExtendedHeight; setHeight is the one place that switches between them.
 * loadSettings fills the fields and picks the mode, and the button group's toggles call
 * showFieldsOf so that only the chosen mode's row is visible. btnYesClick checks the active mode's
 * fields, writes everything in one update, and closes the dialog only after a successful write.
 */
#include "netconfig.h"

#include "base64.h"
#include "formutil.h"
#include "inifile.h"
#include "prompter.h"
#include "sysvar.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

// Every key this dialog reads or writes lives in this one section.
const QString SecServer = QStringLiteral("Servercfg");
// The server is PostgreSQL: its standard port and superuser.
const QString DefaultPort = QStringLiteral("5432");
const QString DefaultLogin = QStringLiteral("postgres");
// Used only in the LAN or unknown-mode branch of loadSettings, when no ServerIP is stored.
const QString DefaultServerIP = QStringLiteral("127.0.0.1");
const QString WarningCaption = QStringLiteral("系统警告");

QLineEdit *makeEdit(QWidget *parent, const char *name)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

void maskWithStars(QLineEdit *edit)
{
    edit->setEchoMode(QLineEdit::Password);
    edit->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
}

QPushButton *makeButton(QWidget *parent, const char *name, const QString &caption)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    // Enter moves between the fields; only a click or Space saves.
    button->setAutoDefault(false);
    return button;
}

} // namespace

TfrmNetConfig::TfrmNetConfig(QWidget *parent) : TfrmBase(parent)
{
    setObjectName(QStringLiteral("frmNetConfig"));
    setWindowTitle(QStringLiteral("服务器配置程序"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    // No layout on the window itself: the two heights cut it at fixed
    // places, and the extended area must not push the upper part together.
    m_main = new QWidget(this);
    m_main->setObjectName(QStringLiteral("pnlMain"));
    // The upper panel covers exactly the collapsed height, so the lower panel, starting at
    // CollapsedHeight, sits right below it: with 285 and 446 the lower panel is 161 pixels tall.
    m_main->setGeometry(0, 0, WindowWidth, CollapsedHeight);
    auto *mainLayout = new QVBoxLayout(m_main);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);

    imgBanner = new QLabel(QStringLiteral("服务器连接设置"), m_main);
    imgBanner->setObjectName(QStringLiteral("imgBanner"));
    imgBanner->setFixedHeight(50);
    imgBanner->setStyleSheet(QStringLiteral(
        "QLabel { color: white; font-size: 18px; font-weight: bold; padding-left: 16px;"
        " background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #1f5fa8, stop:0.6 #2f80d0,"
        " stop:1 #7fb6ea); }"));
    mainLayout->addWidget(imgBanner);

    auto *body = new QVBoxLayout;
    body->setContentsMargins(16, 8, 16, 10);
    body->setSpacing(4);
    mainLayout->addLayout(body, 1);

    btnLan = new QRadioButton(QStringLiteral("局域网服务器"), m_main);
    btnLan->setObjectName(QStringLiteral("btnLan"));
    btnWan = new QRadioButton(QStringLiteral("互联网(Movanta动态IP账号)"), m_main);
    btnWan->setObjectName(QStringLiteral("btnWan"));
    btnYun = new QRadioButton(QStringLiteral("Movanta云端服务器(互联网)"), m_main);
    btnYun->setObjectName(QStringLiteral("btnYun"));
    // The button ids are the LinkMode values, so the idToggled handler can cast an id straight
    // back to a LinkMode, and the number stored under LinkFlag matches the buttons.
    m_modes = new QButtonGroup(this);
    m_modes->addButton(btnLan, Lan);
    m_modes->addButton(btnWan, Wan);
    m_modes->addButton(btnYun, Hosted);
    // Checking a button from the start means the exclusive group reports a mode even before
    // loadSettings runs.
    btnLan->setChecked(true);
    for (QRadioButton *b : {btnLan, btnWan, btnYun})
        body->addWidget(b);
    body->addSpacing(6);

    // The fields of the three modes share one place; the mode shows its own.
    auto addRow = [&](QLabel *&label, QLineEdit *edit, const QString &text) {
        // The label is handed back through the reference so showFieldsOf can hide it together with
        // its edit.
        label = MakeEditLabel(text, edit, m_main);
        auto *row = new QHBoxLayout;
        row->addWidget(label);
        row->addWidget(edit, 1);
        body->addLayout(row);
    };
    edtIP = makeEdit(m_main, "edtIP");
    addRow(m_lblIP, edtIP, QStringLiteral("请输入服务器端电脑的IP地址"));
    edtWanUser = makeEdit(m_main, "edtWanUser");
    addRow(m_lblWanUser, edtWanUser, QStringLiteral("用户名"));
    edtWanPSW = makeEdit(m_main, "edtWanPSW");
    maskWithStars(edtWanPSW);
    addRow(m_lblWanPSW, edtWanPSW, QStringLiteral("验证密码"));
    edtUkey = makeEdit(m_main, "edtUkey");
    addRow(m_lblUkey, edtUkey, QStringLiteral("请输入云端UKEY"));
    // The two WAN labels line up with each other.
    const int wanLabelWidth = qMax(m_lblWanUser->sizeHint().width(), m_lblWanPSW->sizeHint().width());
    m_lblWanUser->setMinimumWidth(wanLabelWidth);
    m_lblWanPSW->setMinimumWidth(wanLabelWidth);
    body->addStretch(1);

    BitBtn1 = makeButton(m_main, "BitBtn1", QStringLiteral("更多(&M)..."));
    btnYes = makeButton(m_main, "btnYes", QStringLiteral("保存(&Y)"));
    btnNo = makeButton(m_main, "btnNo", QStringLiteral("取消(&C)"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(BitBtn1);
    buttons->addStretch(1);
    buttons->addWidget(btnYes);
    buttons->addWidget(btnNo);
    body->addLayout(buttons);

    m_extended = new QWidget(this);
    m_extended->setObjectName(QStringLiteral("pnlMore"));
    m_extended->setGeometry(0, CollapsedHeight, WindowWidth, ExtendedHeight - CollapsedHeight);
    auto *moreLayout = new QVBoxLayout(m_extended);
    moreLayout->setContentsMargins(16, 0, 16, 10);
    auto *rule = new QFrame(m_extended);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    moreLayout->addWidget(rule);
    auto *form = new QFormLayout;
    edtPort = makeEdit(m_extended, "edtPort");
    // Accepts digits only, up to five of them, and also accepts an empty field; an empty port is
    // refused at save time only in LAN mode.
    edtPort->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}")), edtPort));
    form->addRow(MakeEditLabel(QStringLiteral("服务器端口号："), edtPort, m_extended), edtPort);
    edtName = makeEdit(m_extended, "edtName");
    form->addRow(MakeEditLabel(QStringLiteral("数据库用户名："), edtName, m_extended), edtName);
    edtPwd = makeEdit(m_extended, "edtPwd");
    maskWithStars(edtPwd);
    form->addRow(MakeEditLabel(QStringLiteral("SA用户密码："), edtPwd, m_extended), edtPwd);
    moreLayout->addLayout(form);
    moreLayout->addStretch(1);

    // One chain runs through both panels; while collapsed, setHeight hides the lower panel, so its
    // three edits drop out of the chain.
    setTabOrder(btnLan, btnWan);
    setTabOrder(btnWan, btnYun);
    setTabOrder(btnYun, edtIP);
    setTabOrder(edtIP, edtWanUser);
    setTabOrder(edtWanUser, edtWanPSW);
    setTabOrder(edtWanPSW, edtUkey);
    setTabOrder(edtUkey, edtPort);
    setTabOrder(edtPort, edtName);
    setTabOrder(edtName, edtPwd);
    setTabOrder(edtPwd, btnYes);
    setTabOrder(btnYes, btnNo);
    setTabOrder(btnNo, BitBtn1);

    // Only the newly checked button acts; the toggle-off of the previous button is ignored, so the
    // fields are switched once per change.
    connect(m_modes, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked)
            showFieldsOf(LinkMode(id));
    });
    connect(btnYes, &QPushButton::clicked, this, &TfrmNetConfig::btnYesClick);
    connect(btnNo, &QPushButton::clicked, this, &QDialog::reject);
    connect(BitBtn1, &QPushButton::clicked, this, &TfrmNetConfig::BitBtn1Click);

    // Called last, after every widget and connection exists: checking a button in loadSettings
    // fires idToggled, and that handler needs the labels and edits built above.
    loadSettings();
}

// Reads the buttons directly; when neither WAN nor hosted is checked, the answer is Lan.
TfrmNetConfig::LinkMode TfrmNetConfig::linkMode() const
{
    if (btnWan->isChecked())
        return Wan;
    if (btnYun->isChecked())
        return Hosted;
    return Lan;
}

void TfrmNetConfig::setHeight(int h)
{
    // A fixed size keeps the window from being resized to any other height; BitBtn1Click and
    // isExtended rely on height() being exactly one of the two.
    setFixedSize(WindowWidth, h);
    // Hidden rather than merely cut off, so Tab and Enter do not wander into
    // fields the operator cannot see.
    m_extended->setVisible(h == ExtendedHeight);
}

void TfrmNetConfig::loadSettings()
{
    // The dialog opens collapsed, with the lower panel hidden.
    setHeight(CollapsedHeight);
    const IniFile ini(SysVar.iniFileName());
    edtPort->setText(ini.readString(SecServer, QStringLiteral("ServerPort"), DefaultPort));
    edtName->setText(ini.readString(SecServer, QStringLiteral("LoginNetName"), DefaultLogin));
    // A missing password is an empty one, as the connection reads it.
    edtPwd->setText(DecodePassword(ini.readString(SecServer, QStringLiteral("PWD"), QString())));

    // Only the stored mode's fields are filled; the others start empty.
    switch (ini.readInteger(SecServer, QStringLiteral("LinkFlag"), Lan)) {
    case Wan:
        btnWan->setChecked(true);
        edtWanUser->setText(ini.readString(SecServer, QStringLiteral("WanUser"), QString()));
        edtWanPSW->setText(DecodePassword(ini.readString(SecServer, QStringLiteral("WanPsw"), QString())));
        break;
    case Hosted:
        btnYun->setChecked(true);
        edtUkey->setText(ini.readString(SecServer, QStringLiteral("UKEY"), QString()));
        break;
    default:
        // An unknown mode connects to no server at all; offering the LAN
        // mode gives the operator a way out.
        btnLan->setChecked(true);
        edtIP->setText(ini.readString(SecServer, QStringLiteral("ServerIP"), DefaultServerIP));
        break;
    }
    // Checking a button that is already checked fires no toggle, so showFieldsOf is called
    // directly to make the visible row match the mode in every case.
    showFieldsOf(linkMode());
}

void TfrmNetConfig::showFieldsOf(LinkMode mode)
{
    // One label and edit pair stays visible for each mode; port, login and password on the lower
    // panel are shared by all modes and are not touched here.
    edtIP->setVisible(mode == Lan);
    m_lblIP->setVisible(mode == Lan);
    edtWanUser->setVisible(mode == Wan);
    m_lblWanUser->setVisible(mode == Wan);
    edtWanPSW->setVisible(mode == Wan);
    m_lblWanPSW->setVisible(mode == Wan);
    edtUkey->setVisible(mode == Hosted);
    m_lblUkey->setVisible(mode == Hosted);
}

void TfrmNetConfig::BitBtn1Click()
{
    // Switches between the two heights; a height that is neither leaves the window as it is.
    if (height() == ExtendedHeight)
        setHeight(CollapsedHeight);
    else if (height() == CollapsedHeight)
        setHeight(ExtendedHeight);
}

void TfrmNetConfig::refuse(QLineEdit *field, const QString &message)
{
    ShowWarning(message, WarningCaption);
    // Focus cannot land on a hidden widget, so refusing the port, login or password first expands
    // the window to show the lower panel.
    if (m_extended->isAncestorOf(field) && !isExtended())
        setHeight(ExtendedHeight);
    field->setFocus();
}

void TfrmNetConfig::btnYesClick()
{
    // Every value is trimmed first, passwords included, so leading or trailing spaces never reach
    // the file.
    const LinkMode mode = linkMode();
    const QString ip = edtIP->text().trimmed();
    const QString wanUser = edtWanUser->text().trimmed();
    const QString wanPassword = edtWanPSW->text().trimmed();
    const QString ukey = edtUkey->text().trimmed();
    const QString port = edtPort->text().trimmed();
    const QString login = edtName->text().trimmed();
    const QString password = edtPwd->text().trimmed();

    // Only the active mode's fields are checked, in the order listed; the first empty one is
    // refused and the method returns before writing. For example, a LAN entry with both IP and
    // port empty reports only the IP.
    switch (mode) {
    case Lan:
        if (ip.isEmpty())
            return refuse(edtIP, QStringLiteral("服务器名或IP地址不能为空。"));
        if (port.isEmpty())
            return refuse(edtPort, QStringLiteral("请输入服务器端口号。"));
        if (login.isEmpty())
            return refuse(edtName, QStringLiteral("数据库用户名不能为空。默认为：") + DefaultLogin);
        break;
    case Wan:
        // Port and login are not checked here: the lookup service supplies
        // the address, the rest is the operator's business.
        if (wanUser.isEmpty())
            return refuse(edtWanUser, QStringLiteral("请输入MovantaLink的用户名。"));
        if (wanPassword.isEmpty())
            return refuse(edtWanPSW, QStringLiteral("请输入MovantaLink的验证密码。"));
        break;
    case Hosted:
        if (ukey.isEmpty())
            return refuse(edtUkey, QStringLiteral("请输入UKEY。"));
        break;
    }

    // One write of the whole file: a failure leaves it as it was. Keys of the
    // other modes are not touched, so switching back finds them again.
    IniFile ini(SysVar.iniFileName());
    ini.beginUpdate();
    // Written as the enum's integer (1, 2 or 3), the same values loadSettings switches on.
    ini.writeInteger(SecServer, QStringLiteral("LinkFlag"), mode);
    switch (mode) {
    case Lan:
        ini.writeString(SecServer, QStringLiteral("ServerIP"), ip);
        break;
    case Wan:
        ini.writeString(SecServer, QStringLiteral("WanUser"), wanUser);
        ini.writeString(SecServer, QStringLiteral("WanPsw"), EncodePassword(wanPassword));
        break;
    case Hosted:
        ini.writeString(SecServer, QStringLiteral("UKEY"), ukey);
        break;
    }
    // Port, login and password are written whatever the mode.
    ini.writeString(SecServer, QStringLiteral("ServerPort"), port);
    ini.writeString(SecServer, QStringLiteral("LoginNetName"), login);
    ini.writeString(SecServer, QStringLiteral("PWD"), EncodePassword(password));
    // On failure the message comes from the file's errorString, and the dialog stays open with the
    // entries as typed, so saving can be tried again.
    if (!ini.endUpdate()) {
        ShowError(ini.errorString(), QStringLiteral("错误提示"));
        return;
    }
    ShowInfo(QStringLiteral("服务器配置信息保存成功，请重新启动本软件。"), QStringLiteral("友情提示"));
    // Accepted only after a successful write, so a caller checking the result of exec() sees
    // Accepted only when the file was written.
    accept();
}
