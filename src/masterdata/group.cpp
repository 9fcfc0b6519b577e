/*
 * A modal dialog that lists the names of one named-list kind in a grid, lets the user add, rename
 * and delete them through NamedLists, and hands back a chosen name. prepare must run before the
 * dialog is shown, because it sets FTableType, the caption and the query, and every button looks
 * the kind up again from FTableType. After each change dsQry is reopened and the cursor is moved
 * back to the affected row. Choosing stores the trimmed name in FClassName and closes the dialog.
 */
#include "group.h"

#include "dataset.h"
#include "dbgrid.h"
#include "namedlists.h"
#include "prompter.h"
#include "tdm.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QString ErrorCaption = QStringLiteral("错误提示");
}

TfrmGroup::TfrmGroup(QWidget *parent) : TfrmBase(parent)
{
    setObjectName(QStringLiteral("frmGroup"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint |
                   Qt::WindowTitleHint);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(221, 222, 230));
    setPalette(pal);

    // The query text is set per kind in prepare; until then the data set has none.
    dsQry = new DataSet(QStringLiteral("dsQry"), QString(), this);
    dsQry->setDatabase(dm->ADOCon());

    auto *outer = new QHBoxLayout(this);
    dbGrid = new DBGrid(this);
    dbGrid->setObjectName(QStringLiteral("DBGrid"));
    dbGrid->setMinimumWidth(313);
    outer->addWidget(dbGrid, 1);
    auto *buttons = new QVBoxLayout;
    // Builds a button in the right-hand column; auto-default is off so that no button becomes the
    // default one merely by taking focus.
    auto button = [this, buttons](const char *name, const QString &caption) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    btnAdd = button("btnAdd", QStringLiteral("新增(&A)"));
    btnMod = button("btnMod", QStringLiteral("修改(&M)"));
    btnDel = button("btnDel", QStringLiteral("删除(&D)"));
    buttons->addStretch(1);
    BitBtn1 = button("BitBtn1", QStringLiteral("选择(&S)"));
    btnClose = button("btnClose", QStringLiteral("关闭(&C)"));
    outer->addLayout(buttons);
    resize(409, 414);

    connect(btnAdd, &QPushButton::clicked, this, &TfrmGroup::btnAddClick);
    connect(btnMod, &QPushButton::clicked, this, &TfrmGroup::btnModClick);
    connect(btnDel, &QPushButton::clicked, this, &TfrmGroup::btnDelClick);
    connect(BitBtn1, &QPushButton::clicked, this, &TfrmGroup::BitBtn1Click);
    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
    // A double-click on a row does the same as the choose button.
    connect(dbGrid, &DBGrid::rowDoubleClicked, this, &TfrmGroup::BitBtn1Click);
}

TfrmGroup::~TfrmGroup()
{
    dsQry->close();
}

// FClassName is cleared on every prepare so that a caller never reads the choice from an earlier
// showing. The first grid column is widened only once the query is open and has columns.
bool TfrmGroup::prepare(int TableType)
{
    const NamedListKind *kind = NamedLists::kind(TableType);
    if (!kind)
        return false;
    FTableType = TableType;
    FClassName.clear();
    setWindowTitle(kind->caption);
    dsQry->setSql(NamedLists::selectSql(*kind));
    dbGrid->bindDataSet(dsQry);
    if (!dsQry->open()) {
        ShowError(dsQry->lastError(), ErrorCaption);
        return false;
    }
    if (dbGrid->columnCount() > 0)
        dbGrid->setColumnWidth(0, 225);
    return true;
}

void TfrmGroup::ShowME(int TableType)
{
    if (prepare(TableType))
        exec();
}

// Yields a null string when no row is available; btnModClick and btnDelClick test for this with
// isNull and then do nothing.
QString TfrmGroup::currentName() const
{
    if (!dsQry->isOpen() || dsQry->isEmpty() || dsQry->currentRow() < 0)
        return QString();
    return dsQry->value(NamedLists::NameField).toString();
}

void TfrmGroup::btnAddClick()
{
    const NamedListKind *kind = NamedLists::kind(FTableType);
    if (!kind)
        return;
    const std::optional<QString> answer =
        prompter().inputBox(QStringLiteral("新增记录"), kind->addPrompt, QString(), false);
    const QString name = answer ? answer->trimmed() : QString();
    if (name.isEmpty())
        return;
    // The duplicate test runs only over the rows already loaded and compares the trimmed input
    // exactly. NamedLists::add may still refuse the name, in which case its message is shown.
    const int rows = dsQry->recordCount();
    for (int r = 0; r < rows; ++r) {
        if (dsQry->value(r, NamedLists::NameField).toString() == name) {
            ShowError(QStringLiteral("已存在该名称，请重新输入。"), ErrorCaption);
            return;
        }
    }
    QString error;
    if (!NamedLists::add(*kind, name, &error)) {
        ShowError(error, ErrorCaption);
        return;
    }
    // Reopening reloads the list so that the new name appears, and locate then moves the cursor to
    // it.
    dsQry->open();
    dsQry->locate(NamedLists::NameField, name);
}

void TfrmGroup::btnModClick()
{
    const NamedListKind *kind = NamedLists::kind(FTableType);
    if (!kind || currentName().isNull())
        return;
    const QString old = currentName();
    const std::optional<QString> answer =
        prompter().inputBox(QStringLiteral("修改记录"), kind->editPrompt, old, false);
    const QString name = answer ? answer->trimmed() : QString();
    if (name.isEmpty())
        return;
    // The old name is passed along so the store can find the record to rename. No duplicate test
    // is made here, so any clash is left to NamedLists::rename to report.
    QString error;
    if (!NamedLists::rename(*kind, old, name, &error)) {
        ShowError(error, ErrorCaption);
        return;
    }
    dsQry->open();
    dsQry->locate(NamedLists::NameField, name);
}

void TfrmGroup::btnDelClick()
{
    const NamedListKind *kind = NamedLists::kind(FTableType);
    if (!kind || currentName().isNull())
        return;
    if (!AskYesNo(QStringLiteral("确定要删除选中的项目吗？"), QStringLiteral("系统询问")))
        return;
    // The row index is taken before deletion so the cursor can return to the same place. For
    // example, deleting index 4 of five rows leaves four rows, and qMin(4, 3) puts the cursor on
    // the new last row.
    const int row = dsQry->currentRow();
    QString error;
    if (!NamedLists::remove(*kind, currentName(), &error)) {
        ShowError(error, ErrorCaption);
        return;
    }
    dsQry->open();
    if (dsQry->recordCount() > 0)
        dsQry->setCurrentRow(qMin(row, dsQry->recordCount() - 1));
}

void TfrmGroup::BitBtn1Click()
{
    const QString name = currentName();
    if (name.isEmpty())
        return;
    FClassName = name.trimmed();
    close();
}

void TfrmGroup::closeEvent(QCloseEvent *event)
{
    TfrmBase::closeEvent(event);
    // The data set is closed only when the base class accepted the close, so a refused close keeps
    // the grid populated.
    if (event->isAccepted())
        dsQry->close();
}
