/*
 * Builds the start-up dialog for choosing an account set: a read-only three-column grid filled
 * from AccountSets::list, with a column of buttons beside it. The constructor lays out the dialog,
 * wires the buttons, hides the management buttons in the network edition and loads the list, so a
 * catalogue failure is known before exec() is ever called. Entering a set stores its name in
 * SysVar.DBName, sets m_canLogin and accepts. Creating, deleting and re-passwording go through
 * TfrmAddDB and AccountSets, and each failure kind is reported as either a warning or an error. A
 * failed load sets m_failed, so exec() returns Rejected without showing the dialog.
 */
#include "selectdb.h"

#include "accountsets.h"
#include "adddb.h"
#include "dbgrid.h"
#include "prompter.h"
#include "sysvar.h"
#include "tdm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {

const QString Warning = QStringLiteral("系统警告");
const QString ErrorCaption = QStringLiteral("错误提示");
const QString TipCaption = QStringLiteral("友情提示");
const QString PasswordCaption = QStringLiteral("账套密码");

const QString ColName = QStringLiteral("账套名称");
const QString ColCreated = QStringLiteral("建立时间");
const QString ColNote = QStringLiteral("账套说明");

// The text of an input box; a cancelled box gives empty text.
QString askText(const QString &prompt)
{
    // Callers trim this result and pass it straight to AccountSets, so a cancelled box arrives
    // there as an empty password.
    return prompter().inputBox(PasswordCaption, prompt, QString(), true).value_or(QString());
}

} // namespace

TfrmSelectDB::TfrmSelectDB(QWidget *parent) : TfrmBase(parent)
{
    setObjectName(QStringLiteral("frmSelectDB"));
    setWindowTitle(QStringLiteral("账套文件管理"));

    imgBanner = new QLabel(QStringLiteral("Movanta商业送货单打印软件"), this);
    imgBanner->setObjectName(QStringLiteral("imgBanner"));
    imgBanner->setStyleSheet(
        QStringLiteral("QLabel { color: white; font-size: 20px; font-weight: bold; padding: 16px;"
                       " background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #1f5fa8, stop:0.5 "
                       "#2f80d0, stop:1 #1f5fa8); }"));

    // Starts with no rows and three columns in the order name, created, note; LoadList builds rows
    // in that order and currentName reads column 0.
    m_model = new QStandardItemModel(0, 3, this);
    m_model->setHorizontalHeaderLabels({ColName, ColCreated, ColNote});
    DBGrid1 = new DBGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setModel(m_model);
    // The creation time needs a little more room than the old 110 pixels in
    // today's fonts to show its seconds.
    QList<DBGrid::Column> columns = {
        {ColName, ColName, 80}, {ColCreated, ColCreated, 130}, {ColNote, ColNote, 235}};
    // Every column is shown as plain text; the widths 80 + 130 + 235 = 445 fit inside the grid's
    // fixed 480-pixel width.
    for (DBGrid::Column &c : columns)
        c.kind = DBGrid::Kind::Text;
    DBGrid1->setColumns(columns);
    DBGrid1->setFooterVisible(false);
    // The settings (and their grid font size) are read only after a set is
    // chosen; the list uses the grids' default size.
    DBGrid1->setFontSize(TSysVar().FontSize);
    // The current row gets a very light highlight with black text in both the Active and Inactive
    // groups, so it looks the same whether or not the grid has focus.
    QPalette pal = DBGrid1->view()->palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(group, QPalette::Highlight, QColor(244, 245, 252));
        pal.setColor(group, QPalette::HighlightedText, Qt::black);
    }
    DBGrid1->view()->setPalette(pal);
    DBGrid1->setFixedSize(480, 260);

    // Auto-default is off for every button, so only btnIn (made default below) takes Enter;
    // keepsEnter lets Enter reach it from any widget.
    const auto makeButton = [this](const char *name, const QString &text) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        b->setMinimumWidth(110);
        return b;
    };
    btnIn = makeButton("btnIn", QStringLiteral("登陆当前账套"));
    btnIn->setDefault(true);
    btnIn->setStyleSheet(QStringLiteral("QPushButton { color: red; }"));
    btnNew = makeButton("btnNew", QStringLiteral("建立新的账套"));
    btnDel = makeButton("btnDel", QStringLiteral("删除选中账套"));
    btnMod = makeButton("btnMod", QStringLiteral("修改账套密码"));
    btnClose = makeButton("btnClose", QStringLiteral("退出系统"));

    // Buttons stack at the top; the stretch takes the spare height below them.
    auto *buttons = new QVBoxLayout;
    for (QPushButton *b : {btnIn, btnNew, btnDel, btnMod, btnClose})
        buttons->addWidget(b);
    buttons->addStretch(1);
    auto *body = new QHBoxLayout;
    body->addWidget(DBGrid1);
    body->addLayout(buttons);
    auto *outer = new QVBoxLayout(this);
    // The banner spans the full width with no side margins; only the grid-and-buttons row gets
    // 8-pixel side margins.
    outer->setContentsMargins(0, 0, 0, 8);
    outer->addWidget(imgBanner);
    auto *bodyMargins = new QHBoxLayout;
    bodyMargins->setContentsMargins(8, 0, 8, 0);
    bodyMargins->addLayout(body);
    outer->addLayout(bodyMargins);
    // With a fixed size constraint, the dialog keeps the size its contents need and cannot be
    // resized.
    outer->setSizeConstraint(QLayout::SetFixedSize);

    connect(btnIn, &QPushButton::clicked, this, &TfrmSelectDB::btnInClick);
    connect(btnNew, &QPushButton::clicked, this, &TfrmSelectDB::btnNewClick);
    connect(btnDel, &QPushButton::clicked, this, &TfrmSelectDB::btnDelClick);
    connect(btnMod, &QPushButton::clicked, this, &TfrmSelectDB::btnModClick);
    // Closing rejects without touching m_canLogin, so CanLogin() stays false.
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    // The clicked row's index is ignored: a double click enters whatever row is current, just as
    // btnIn does.
    connect(DBGrid1, &DBGrid::rowDoubleClicked, this, [this](int) { btnInClick(); });

    // The network edition only lists the sets of the server; they are
    // created and kept there.
    if (SysVar.isNetworkEdition()) {
        // Only btnIn stays visible; the New, Delete and Modify handlers also return at once in
        // this edition.
        for (QPushButton *b : {btnNew, btnDel, btnMod, btnClose})
            b->setVisible(false);
    }
    // Runs during construction, so a failure sets m_failed before any exec().
    LoadList();
}

int TfrmSelectDB::exec()
{
    // A failed load has already shown its message, so the dialog is never shown.
    if (m_failed)
        return QDialog::Rejected;
    return TfrmBase::exec();
}

// Enter is kept for every target.
bool TfrmSelectDB::keepsEnter(QWidget *) const
{
    // Enter enters the chosen set (the default button), as in any chooser.
    return true;
}

void TfrmSelectDB::endWithFailure(const QString &text, bool serverDialog)
{
    // m_failed is set first so a later exec() returns at once; the server dialog opens only when
    // asked for and a hook is installed.
    m_failed = true;
    m_canLogin = false;
    ShowWarning(text, Warning);
    if (serverDialog && Tdm::netConfigHook)
        Tdm::netConfigHook();
}

void TfrmSelectDB::LoadList()
{
    // Rows are cleared first, so a reload never duplicates entries and a failed read leaves the
    // grid empty.
    m_model->removeRows(0, m_model->rowCount());
    QList<AccountSets::Entry> sets;
    QString error;
    AccountSets::Failure failure = AccountSets::Failure::None;
    QString lookupRefusal;
    // On failure, list reports a message, a failure kind and an optional lookup refusal; the
    // refusal is shown first, as a separate error.
    if (!AccountSets::list(&sets, &error, &failure, &lookupRefusal)) {
        if (!lookupRefusal.isEmpty())
            ShowError(lookupRefusal, ErrorCaption);
        // Connection failures end the dialog and open the server dialog only in the network
        // edition; an empty list always offers it; any other failure is shown but the dialog stays
        // usable with no rows.
        switch (failure) {
        case AccountSets::Failure::Connection:
            endWithFailure(error, SysVar.isNetworkEdition());
            break;
        case AccountSets::Failure::EmptyList:
            endWithFailure(error, true);
            break;
        default:
            ShowError(error, ErrorCaption);
            break;
        }
        return;
    }
    for (const AccountSets::Entry &e : std::as_const(sets)) {
        QList<QStandardItem *> row;
        for (const QString &text : {e.name, e.created, e.note}) {
            auto *item = new QStandardItem(text);
            item->setEditable(false);
            row << item;
        }
        m_model->appendRow(row);
    }
    // Row 0 becomes current so Enter works at once; an empty list leaves no current row, and
    // currentName then gives empty text.
    if (m_model->rowCount() > 0)
        DBGrid1->setCurrentSourceRow(0);
}

int TfrmSelectDB::rowCount() const
{
    return m_model->rowCount();
}

QString TfrmSelectDB::currentName() const
{
    // Returns -1 when there is no current row; the range check covers that and any stale index.
    const int row = DBGrid1->currentSourceRow();
    if (row < 0 || row >= m_model->rowCount())
        return QString();
    // Trimmed, as in selectName, so padding stored in the catalogue never reaches SysVar.DBName or
    // AccountSets.
    return m_model->item(row, 0)->text().trimmed();
}

void TfrmSelectDB::selectName(const QString &name)
{
    // The first row whose trimmed name matches wins; with no match, the current row stays where
    // LoadList put it (row 0).
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (m_model->item(row, 0)->text().trimmed() == name) {
            DBGrid1->setCurrentSourceRow(row);
            return;
        }
    }
}

void TfrmSelectDB::btnInClick()
{
    // Checked before currentName so an empty catalogue gives this error rather than the "choose a
    // set" warning.
    if (m_model->rowCount() == 0) {
        ShowError(QStringLiteral("当前没有账套信息，不能进入系统。"), ErrorCaption);
        return;
    }
    const QString name = currentName();
    if (name.isEmpty()) {
        ShowWarning(QStringLiteral("请选择一个账套。"), Warning);
        return;
    }
    // The caller reads SysVar.DBName after CanLogin(), so it must be set before accepting.
    SysVar.DBName = name;
    m_canLogin = true;
    accept();
}

void TfrmSelectDB::btnNewClick()
{
    if (SysVar.isNetworkEdition())
        return;
    // The add dialog is destroyed in its own block before the list is reread; an empty createdName
    // means no set was made.
    QString created;
    {
        TfrmAddDB dialog(this);
        dialog.exec();
        created = dialog.createdName();
    }
    // Read before LoadList, which moves the current row back to 0; for example, with set B
    // selected and nothing created, B is selected again.
    const QString current = currentName();
    LoadList();
    selectName(created.isEmpty() ? current : created);
}

void TfrmSelectDB::btnDelClick()
{
    if (SysVar.isNetworkEdition())
        return;
    if (m_model->rowCount() == 0) {
        ShowWarning(QStringLiteral("当前没有账套信息。"), Warning);
        return;
    }
    const QString name = currentName();
    if (name.isEmpty()) {
        ShowWarning(QStringLiteral("请在列表中选择一个账套。"), Warning);
        return;
    }
    // The file's existence is checked before the confirmation and password prompts are shown.
    if (!AccountSets::fileExists(name)) {
        ShowError(QStringLiteral("当前选中的账套文件不存在，删除失败。"), ErrorCaption);
        return;
    }
    if (!AskYesNo(QStringLiteral("是否真的要删除当前选中的账套文件：[ ") + name + QStringLiteral(" ]"),
                  QStringLiteral("系统询问")))
        return;
    const QString password = askText(QStringLiteral("输入账套密码:(默认为 ") +
                                     AccountSets::defaultPassword() + QStringLiteral(")"))
                                 .trimmed();

    QString error;
    AccountSets::Failure failure = AccountSets::Failure::None;
    // Captured before the call; on success only that model row is dropped, without rereading the
    // catalogue.
    const int row = DBGrid1->currentSourceRow();
    if (AccountSets::remove(name, password, &error, &failure)) {
        m_model->removeRow(row);
        ShowTip(QStringLiteral("该账套已删除。"), TipCaption);
        return;
    }
    // A wrong password or a set in use is a warning, a connection failure gets a prefix, and
    // anything else is shown as is; the grid is left unchanged.
    switch (failure) {
    case AccountSets::Failure::WrongPassword:
    case AccountSets::Failure::InUse:
        ShowWarning(error, Warning);
        break;
    case AccountSets::Failure::Connection:
        ShowError(QStringLiteral("删除账套发生错误:") + error, ErrorCaption);
        break;
    default:
        ShowError(error, ErrorCaption);
        break;
    }
}

void TfrmSelectDB::btnModClick()
{
    if (SysVar.isNetworkEdition())
        return;
    if (m_model->rowCount() == 0) {
        ShowWarning(QStringLiteral("当前没有账套信息。"), Warning);
        return;
    }
    const QString name = currentName();
    if (name.isEmpty()) {
        ShowWarning(QStringLiteral("请选择一个账套。"), Warning);
        return;
    }
    if (!AccountSets::fileExists(name)) {
        ShowError(QStringLiteral("当前选中的账套文件不存在。"), ErrorCaption);
        return;
    }
    // All three prompts are asked before anything is checked; a cancelled prompt counts as empty
    // text. For example, new "abc" and again "abc " match after trimming.
    const QString oldPwd = askText(QStringLiteral("请输入旧密码：(默认为 ") + AccountSets::defaultPassword() +
                                   QStringLiteral(")"))
                               .trimmed();
    const QString newPwd = askText(QStringLiteral("请输入新密码：")).trimmed();
    const QString again = askText(QStringLiteral("请再次输入新密码：")).trimmed();
    // A mismatch stops here; the old password is only checked inside changePassword.
    if (newPwd != again) {
        ShowWarning(QStringLiteral("两次输入的新密码不一致，请重新输入。"), Warning);
        return;
    }
    QString error;
    AccountSets::Failure failure = AccountSets::Failure::None;
    if (AccountSets::changePassword(name, oldPwd, newPwd, &error, &failure)) {
        ShowTip(QStringLiteral("该账套的新密码修改成功，请记住新密码。"), TipCaption);
        return;
    }
    // As for deletion, except that there is no separate in-use case.
    switch (failure) {
    case AccountSets::Failure::WrongPassword:
        ShowWarning(error, Warning);
        break;
    case AccountSets::Failure::Connection:
        ShowError(QStringLiteral("修改失败：") + error, ErrorCaption);
        break;
    default:
        ShowError(error, ErrorCaption);
        break;
    }
}
