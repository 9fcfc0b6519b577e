/*
 * Base dialog for goods, customers and employees. On top of TfrmBaseBaseInfoInput it adds a name
 * box whose quick code follows every change, a read-only IMCode box, and a "..." button beside the
 * code that renames the record's code. Each public mode call first prepares (the base class's mode
 * switch, then filling from the shared data set's current row) and only then runs exec. The code
 * and the row as seen, captured by fill, go with every update and code change to MasterStore,
 * which refuses them as stale when the stored row has changed. Each successful write moves the
 * shared data set to the stored row.
 */
#include "mastereditdialog.h"

#include "clock.h"
#include "dataset.h"
#include "imcode.h"
#include "prompter.h"
#include "sqldialect.h"
#include "sysvar.h"
#include "tdm.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

// btn1 starts hidden; only prepareEdit shows it. The IMCode box is grey, read-only and takes focus
// only by a click, so tabbing skips it. The lambda recomputes the quick code on every change of
// the name.
MasterEditDialog::MasterEditDialog(MasterKind kind, DataSet *shared, QWidget *parent)
    : TfrmBaseBaseInfoInput(parent), m_kind(kind), m_shared(shared)
{
    btn1 = new QPushButton(QStringLiteral("..."), this);
    btn1->setObjectName(QStringLiteral("btn1"));
    btn1->setFixedWidth(24);
    btn1->setAutoDefault(false);
    btn1->hide();
    edtName = new QLineEdit(this);
    edtName->setObjectName(QStringLiteral("edtName"));
    edtIMCode = new QLineEdit(this);
    edtIMCode->setObjectName(QStringLiteral("edtIMCode"));
    edtIMCode->setReadOnly(true);
    QPalette pal = edtIMCode->palette();
    pal.setColor(QPalette::Base, QColor(0xe4, 0xe4, 0xe4));
    edtIMCode->setPalette(pal);
    edtIMCode->setFocusPolicy(Qt::ClickFocus);

    connect(edtName, &QLineEdit::textChanged, this,
            [this](const QString &text) { edtIMCode->setText(QuickCodeOf(text)); });
    connect(btn1, &QPushButton::clicked, this, &MasterEditDialog::btn1Click);
    placeCodeButton();
}

// Takes edtCode, created by the base class, out of its form row and puts it back stretched inside
// a horizontal box with btn1 after it. When the form has no row for edtCode (row stays -1), the
// layout is left as it is.
void MasterEditDialog::placeCodeButton()
{
    QFormLayout *form = formLayout();
    int row = -1;
    QFormLayout::ItemRole role;
    form->getWidgetPosition(edtCode, &row, &role);
    if (row < 0)
        return;
    form->removeWidget(edtCode);
    auto *box = new QHBoxLayout;
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(edtCode, 1);
    box->addWidget(btn1);
    form->setLayout(row, QFormLayout::FieldRole, box);
}

// Only the value 1 of the kind's system setting turns automatic codes on. Employees, and any value
// the switch does not name, read AutoEmpCode.
bool MasterEditDialog::autoCodeOn() const
{
    switch (m_kind) {
    case MasterKind::Goods:
        return SysVar.AutoSpCode == 1;
    case MasterKind::Customer:
        return SysVar.AutoCusCode == 1;
    case MasterKind::Employee:
        break;
    }
    return SysVar.AutoEmpCode == 1;
}

// m_editCode is cleared because an added record has no original code. When the base class hid or
// disabled the code field, focus and code are left alone. With automatic codes, focus moves on to
// the name and the field is locked with the next code from GetAutoCode for the kind's table, code
// column and prefix.
void MasterEditDialog::prepareAdd()
{
    TfrmBaseBaseInfoInput::AddRecord();
    m_editCode.clear();
    if (edtCode->isHidden() || !edtCode->isEnabled())
        return;
    edtCode->setFocus();
    if (autoCodeOn()) {
        edtName->setFocus();
        edtCode->setEnabled(false);
        const MasterTable &t = masterTable(m_kind);
        edtCode->setText(dm->GetAutoCode(t.table, t.codeColumn, t.prefix));
    }
}

// Fails, leaving the controls unfilled, on a missing, closed or empty shared data set or one with
// no current row. The code and the row as seen are taken before the controls are filled, so later
// saves compare against what the operator was shown.
bool MasterEditDialog::fill()
{
    if (!m_shared || !m_shared->isOpen() || m_shared->isEmpty() || m_shared->currentRow() < 0)
        return false;
    m_editCode = m_shared->text(masterTable(m_kind).codeColumn);
    m_seen = MasterStore::seenRow(m_shared);
    fillFromRow();
    return true;
}

// ACode reaches only the base class's mode switch. The controls are filled from the shared data
// set's current row.
bool MasterEditDialog::prepareEdit(const QString &ACode)
{
    TfrmBaseBaseInfoInput::EditRecord(ACode);
    if (!fill())
        return false;
    edtName->setFocus();
    btn1->show();
    return true;
}

bool MasterEditDialog::prepareView(const QString &ACode)
{
    TfrmBaseBaseInfoInput::ViewRecord(ACode);
    return fill();
}

void MasterEditDialog::AddRecord()
{
    prepareAdd();
    exec();
}

void MasterEditDialog::EditRecord(const QString &ACode)
{
    if (prepareEdit(ACode))
        exec();
}

void MasterEditDialog::ViewRecord(const QString &ACode)
{
    if (prepareView(ACode))
        exec();
}

// rowValues gives the kind's own columns; this adds the trimmed code, one timestamp for both
// InputDate and LastModDate, the trimmed user name and the quick code.
bool MasterEditDialog::SaveAddRecord()
{
    QVariantMap values;
    if (!rowValues(true, &values))
        return false;
    const MasterTable &t = masterTable(m_kind);
    const QVariant now = SqlDialect::dateTimeParam(Clock::now());
    values.insert(t.codeColumn, edtCode->text().trimmed());
    values.insert(QStringLiteral("InputDate"), now);
    values.insert(QStringLiteral("LastModDate"), now);
    values.insert(QStringLiteral("OperMan"), SysVar.UserName.trimmed());
    values.insert(QStringLiteral("IMCode"), edtIMCode->text().trimmed());
    QString error;
    QString stored;
    // When beforeWrite fails, insertRecord is never called. Both kinds of failure run
    // afterFailedWrite and show the error after "提示：". On success, showSavedRow moves to the code
    // that insertRecord reported as stored.
    if (!beforeWrite(&error) || !MasterStore::insertRecord(m_kind, values, autoCodeOn(), &stored, &error)) {
        afterFailedWrite();
        ShowWarning(QStringLiteral("提示：") + error, QStringLiteral("系统警告"));
        return false;
    }
    afterWrite();
    MasterStore::showSavedRow(m_shared, t.codeColumn, stored);
    return true;
}

// Unlike an add, neither the code nor InputDate is written. The row is found by m_editCode and
// written only while it still matches m_seen.
bool MasterEditDialog::SaveEditRecord()
{
    QVariantMap values;
    if (!rowValues(false, &values))
        return false;
    values.insert(QStringLiteral("LastModDate"), SqlDialect::dateTimeParam(Clock::now()));
    values.insert(QStringLiteral("OperMan"), SysVar.UserName.trimmed());
    values.insert(QStringLiteral("IMCode"), edtIMCode->text().trimmed());
    QString error;
    QSqlRecord stored;
    const MasterStore::WriteResult result =
        beforeWrite(&error) ? MasterStore::updateRecord(m_kind, m_editCode, m_seen, values, &stored, &error)
                            : MasterStore::WriteResult::Failed;
    // A refusal by beforeWrite arrives as Failed and shows its error text. Only Stale shows the
    // stale text, after the list has been moved to what is stored now.
    if (result != MasterStore::WriteResult::Written) {
        afterFailedWrite();
        if (result == MasterStore::WriteResult::Stale)
            refuseStale();
        else
            ShowWarning(QStringLiteral("提示：") + error, QStringLiteral("系统警告"));
        return false;
    }
    // What this save stored is what the dialog now shows.
    m_seen = stored;
    afterWrite();
    MasterStore::showSavedRow(m_shared, masterTable(m_kind).codeColumn, m_editCode);
    return true;
}

void MasterEditDialog::refuseStale()
{
    MasterStore::showSavedRow(m_shared, masterTable(m_kind).codeColumn, m_editCode);
    ShowWarning(MasterStore::staleText(m_kind), QStringLiteral("系统警告"));
}

// Acts only in edit mode (FOpt is otEdit). A cancelled or blank answer ends silently. codeExists
// is given the current code as its last argument.
void MasterEditDialog::btn1Click()
{
    if (FOpt != otEdit)
        return;
    const std::optional<QString> answer = prompter().inputBox(
        QStringLiteral("编码修改"), QStringLiteral("请输入一个新的编码"), QString(), false);
    // The code is kept as shown, without blanks around it, so that searches
    // and the existence test (which trims) find it again.
    const QString newCode = answer ? answer->trimmed() : QString();
    if (newCode.isEmpty())
        return;
    bool found = false;
    QString error;
    if (!MasterStore::codeExists(m_kind, newCode, &found, &error, m_editCode)) {
        ShowInfo(QStringLiteral("错误：") + error, QStringLiteral("友情提示"));
        return;
    }
    if (found) {
        ShowWarning(QStringLiteral("系统已存在该编码，请输入另一个。"), QStringLiteral("系统警告"));
        return;
    }
    // Goods and customers ask for confirmation first, since the message warns that all related
    // information is updated. Employees change their code without asking.
    if (m_kind != MasterKind::Employee &&
        !AskYesNo(QStringLiteral(
                      "将对所有与该资料相关的信息更新，如果使用的是网络版，请其它客户端停止软件的操作\r\n"
                      "点击“是” 开始执行更新,点击”否“ 取消操作。"),
                  QStringLiteral("系统询问")))
        return;
    // InUse is shown the same way as Failed, with the error text.
    switch (MasterStore::changeCode(m_kind, m_editCode, newCode, m_seen, &error)) {
    case MasterStore::WriteResult::Written:
        break;
    case MasterStore::WriteResult::Stale:
        refuseStale();
        return;
    case MasterStore::WriteResult::InUse:
    case MasterStore::WriteResult::Failed:
        ShowInfo(QStringLiteral("错误：") + error, QStringLiteral("友情提示"));
        return;
    }
    // The box, m_editCode and the shared data set's current row all follow the new code before the
    // message, and the dialog then closes.
    edtCode->setText(newCode);
    m_editCode = newCode;
    MasterStore::showSavedRow(m_shared, masterTable(m_kind).codeColumn, newCode);
    switch (m_kind) {
    case MasterKind::Goods:
        ShowInfo(QStringLiteral("编码更新成功。将关闭该窗口"), QStringLiteral("友情提示"));
        break;
    case MasterKind::Customer:
        ShowInfo(QStringLiteral("编码更新成功，将关闭该窗口。"), QStringLiteral("友情提示"));
        break;
    case MasterKind::Employee:
        ShowInfo(QStringLiteral("更新成功。将关闭该窗口。"), QStringLiteral("友情提示"));
        break;
    }
    close();
}
