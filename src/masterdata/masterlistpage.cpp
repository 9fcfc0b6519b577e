/*
 * Base list page for goods, customers and employees on top of TfrmBaseBaseInfoLeftManager. It is
 * bound to one shared data set that the grid shows and that the edit dialogs read their current
 * row from. Before acting, each button except view checks the operator's right with mayUse. Each
 * add, edit or view opens a fresh dialog from createDialog, and a delete is refused while delivery
 * notes use the record. The print button is reused as "导入", a "生成拼音简码" button joins the search
 * bar, and RefreshRecord keeps each filter it applies.
 */
#include "masterlistpage.h"

#include "dataset.h"
#include "dbgrid.h"
#include "mastereditdialog.h"
#include "prompter.h"
#include "rights.h"
#include "tdm.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>

#include <exception>

MasterListPage::MasterListPage(MasterKind kind, DataSet *shared, const QString &moduleName,
                               const Texts &texts, QWidget *parent)
    : TfrmBaseBaseInfoLeftManager(parent), m_kind(kind), m_shared(shared), m_texts(texts)
{
    setModuleName(moduleName);
    btnPrint->setText(QStringLiteral("导入"));
    btnPrint->setVisible(true);
    btnPrint->setEnabled(true);
    // Every earlier clicked connection of btnPrint is dropped, so the base handling runs only
    // through the explicit PrintRecord call. Then the btnPrint right is checked, the import runs,
    // and the list reloads with an empty filter.
    disconnect(btnPrint, &QToolButton::clicked, nullptr, nullptr);
    connect(btnPrint, &QToolButton::clicked, this, [this] {
        PrintRecord();
        if (!mayUse(QStringLiteral("btnPrint")))
            return;
        ImportRecords();
        RefreshRecord(SqlFilter());
    });

    BitBtn1 = new QPushButton(QStringLiteral("生成拼音简码"), Panel2);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setAutoDefault(false);
    // The button goes before the last item of Panel2's bar. When that layout is not a QHBoxLayout,
    // the button is created but placed in no layout.
    if (auto *bar = qobject_cast<QHBoxLayout *>(Panel2->layout()))
        bar->insertWidget(bar->count() - 1, BitBtn1);
    connect(BitBtn1, &QPushButton::clicked, this, &MasterListPage::BitBtn1Click);

    dbGrid->bindDataSet(shared);
}

bool MasterListPage::mayUse(const QString &buttonName) const
{
    if (HasRight(moduleName(), buttonName))
        return true;
    ShowWarning(QStringLiteral("您没有此项操作的权限，请联系系统管理员。"), QStringLiteral("系统警告"));
    return false;
}

// Edit, view and delete check this before they read the current row's code.
bool MasterListPage::hasCurrentRow() const
{
    return m_shared->isOpen() && !m_shared->isEmpty() && m_shared->currentRow() >= 0;
}

void MasterListPage::RefreshRecord(const SqlFilter &filter)
{
    m_filter = filter;
    refreshDataSet(m_shared, filter, masterTable(m_kind).codeColumn);
}

// createDialog and the dialog can throw; anything derived from std::exception is shown after
// "打开窗体失败。" and the page carries on. The unique_ptr destroys the dialog once exec has returned.
void MasterListPage::AddRecord()
{
    if (!mayUse(QStringLiteral("btnAdd")))
        return;
    try {
        std::unique_ptr<MasterEditDialog> dialog = createDialog();
        dialog->AddRecord();
    } catch (const std::exception &e) {
        ShowError(QStringLiteral("打开窗体失败。") + QString::fromUtf8(e.what()), QStringLiteral("错误提示"));
    }
}

// An empty code stops here. Only edit warns about it, and only when emptyCodeOnEdit is set.
void MasterListPage::openDialog(bool edit)
{
    const QString code = m_shared->text(masterTable(m_kind).codeColumn);
    if (code.isEmpty()) {
        if (edit && !m_texts.emptyCodeOnEdit.isEmpty())
            ShowWarning(m_texts.emptyCodeOnEdit, QStringLiteral("系统警告"));
        return;
    }
    try {
        std::unique_ptr<MasterEditDialog> dialog = createDialog();
        if (edit)
            dialog->EditRecord(code);
        else
            dialog->ViewRecord(code);
    } catch (const std::exception &e) {
        ShowError(QStringLiteral("打开窗体失败。") + QString::fromUtf8(e.what()), QStringLiteral("错误提示"));
    }
}

void MasterListPage::EditRecord()
{
    if (!mayUse(QStringLiteral("btnMod")))
        return;
    if (!hasCurrentRow()) {
        ShowWarning(m_texts.noRowToEdit, QStringLiteral("系统警告"));
        return;
    }
    openDialog(true);
}

// Unlike add, edit and delete, viewing checks no right.
void MasterListPage::ViewRecord()
{
    if (!hasCurrentRow()) {
        ShowWarning(m_texts.noRowToView, QStringLiteral("系统警告"));
        return;
    }
    openDialog(false);
}

// The code and the row as seen are taken before any question, so the delete is compared with the
// row shown when the button was pressed. Usage by notes is checked first, then the operator
// confirms, and deleteRecord can still answer InUse.
void MasterListPage::DelRecord()
{
    if (!mayUse(QStringLiteral("btnDel")))
        return;
    if (!hasCurrentRow()) {
        ShowWarning(m_texts.noRowToDelete, QStringLiteral("系统警告"));
        return;
    }
    const MasterTable &t = masterTable(m_kind);
    const QString code = m_shared->text(t.codeColumn);
    const QSqlRecord seen = MasterStore::seenRow(m_shared);
    // Notes name their handler, so an employee is looked for by name.
    const QString key = m_kind == MasterKind::Employee ? m_shared->text(t.nameColumn) : code;
    bool used = false;
    QString error;
    if (!MasterStore::isUsedByNotes(m_kind, key, &used, &error)) {
        ShowError(QStringLiteral("删除失败。错误信息：") + error, QStringLiteral("错误提示"));
        return;
    }
    if (used) {
        ShowWarning(m_texts.usedByNotes, QStringLiteral("系统警告"));
        return;
    }
    if (!AskYesNo(m_texts.askDelete, QStringLiteral("系统询问")))
        return;
    // Only a successful delete reopens the shared data set.
    switch (MasterStore::deleteRecord(m_kind, code, seen, &error)) {
    case MasterStore::WriteResult::Written:
        break;
    case MasterStore::WriteResult::Stale:
        // The list shows what is stored now before the operator is told.
        MasterStore::showSavedRow(m_shared, t.codeColumn, code);
        ShowWarning(MasterStore::staleText(m_kind), QStringLiteral("系统警告"));
        return;
    case MasterStore::WriteResult::InUse:
        ShowWarning(m_texts.usedByNotes, QStringLiteral("系统警告"));
        return;
    case MasterStore::WriteResult::Failed:
        ShowError(QStringLiteral("删除失败。错误信息：") + error, QStringLiteral("错误提示"));
        return;
    }
    m_shared->reopen();
    ShowInfo(QStringLiteral("删除成功。"), QStringLiteral("友情提示"));
}

// The codes of every row the data set holds are passed to regenerateQuickCodes; for example, 3
// loaded rows give 3 codes. The data set is then opened again, so the grid shows the new quick
// codes.
void MasterListPage::BitBtn1Click()
{
    if (!m_shared->isOpen() || m_shared->isEmpty()) {
        ShowWarning(m_texts.noRowForQuickCodes, QStringLiteral("系统警告"));
        return;
    }
    const QString codeColumn = masterTable(m_kind).codeColumn;
    QStringList codes;
    const int rows = m_shared->recordCount();
    codes.reserve(rows);
    for (int r = 0; r < rows; ++r)
        codes << m_shared->value(r, codeColumn).toString();
    QString error;
    if (!MasterStore::regenerateQuickCodes(m_kind, codes, nullptr, &error)) {
        ShowInfo(QStringLiteral("错误:") + error, QStringLiteral("友情提示"));
        return;
    }
    m_shared->open();
    ShowInfo(QStringLiteral("生成拼音简码成功。"), QStringLiteral("友情提示"));
}
