/*
 * Builds the clearing dialog: a three-column table with one row for each entry of rows(), holding
 * a check box, the description, and a status filled in after a run. btnYesClick checks the menu
 * right, asks for confirmation, requires at least one ticked row, then walks the rows in order. It
 * clears each ticked row through clearTable and writes Cleared, or Failed with the error as
 * tooltip. Row index i always stands for rows().at(i), which is how tableOf finds the table to
 * clear.
 */
#include "initsys.h"

#include "dberror.h"
#include "formutil.h"
#include "prompter.h"
#include "rights.h"
#include "tdm.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

struct Row {
    // The name is joined directly into the DELETE statement text.
    const char *table;
    QString description;
};

// The tables offered, in the order they are cleared.
const QList<Row> &rows()
{
    // An entry's position here is its row in the dialog, so adding an entry adds a row with no
    // other change.
    static const QList<Row> list{
        {"ZlEmployee", QStringLiteral("清空员工资料")},    {"ZlCustom", QStringLiteral("清空客户资料")},
        {"ZlSpClass", QStringLiteral("清空货品分类资料")}, {"ZlSpInfo", QStringLiteral("清空货品资料")},
        {"SXCH", QStringLiteral("清空送货单据")},
    };
    return list;
}

const QString Warning = QStringLiteral("系统警告");

} // namespace

const QString TfrmInitSys::MenuRight = QStringLiteral("mmClean");
const QString TfrmInitSys::Cleared = QStringLiteral("已清除");
const QString TfrmInitSys::Failed = QStringLiteral("已失败");

TfrmInitSys::TfrmInitSys(QWidget *parent) : TfrmBase(parent)
{
    setObjectName(QStringLiteral("frmInitSys"));
    setWindowTitle(QStringLiteral("系统初始化\\清除所有系统数据"));
    resize(460, 300);
    auto *layout = new QVBoxLayout(this);

    // The row count comes from rows(), so the table rows and the list entries line up index for
    // index.
    lstView = new QTableWidget(int(rows().size()), 3, this);
    lstView->setObjectName(QStringLiteral("lstView"));
    lstView->setHorizontalHeaderLabels({QString(), QStringLiteral("表名描述"), QStringLiteral("状态")});
    lstView->verticalHeader()->hide();
    lstView->setShowGrid(true);
    lstView->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstView->setSelectionMode(QAbstractItemView::SingleSelection);
    lstView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstView->horizontalHeader()->setSectionResizeMode(ColDescription, QHeaderView::Stretch);
    lstView->setColumnWidth(ColTable, 120);
    lstView->setColumnWidth(ColStatus, 80);
    for (int i = 0; i < rows().size(); ++i) {
        auto *table = new QTableWidgetItem(QString::fromLatin1(rows().at(i).table));
        // Only the first column can be ticked; the other cells are neither checkable nor editable.
        table->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        table->setCheckState(Qt::Unchecked);
        lstView->setItem(i, ColTable, table);
        auto *description = new QTableWidgetItem(rows().at(i).description);
        description->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        lstView->setItem(i, ColDescription, description);
        auto *status = new QTableWidgetItem;
        status->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        lstView->setItem(i, ColStatus, status);
    }
    layout->addWidget(lstView, 1);

    auto *bar = new QHBoxLayout;
    RadioButton1 = new QRadioButton(QStringLiteral("全选"), this);
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    RadioButton2 = new QRadioButton(QStringLiteral("全不选"), this);
    RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    bar->addWidget(RadioButton1);
    bar->addWidget(RadioButton2);
    bar->addStretch(1);
    btnYes = new QPushButton(QStringLiteral("开始清除(&Y)"), this);
    btnYes->setObjectName(QStringLiteral("btnYes"));
    btnYes->setAutoDefault(false);
    btnClose = new QPushButton(QStringLiteral("关闭(&C)"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setAutoDefault(false);
    bar->addWidget(btnYes);
    bar->addWidget(btnClose);
    layout->addLayout(bar);

    // clicked, not toggled: a second click on a checked button ticks again
    // after single rows were changed by hand.
    connect(RadioButton1, &QRadioButton::clicked, this, [this] { tickAll(true); });
    connect(RadioButton2, &QRadioButton::clicked, this, [this] { tickAll(false); });
    connect(btnYes, &QPushButton::clicked, this, &TfrmInitSys::btnYesClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
}

QString TfrmInitSys::tableOf(int row) const
{
    // From the program's own list, never from what the row shows.
    return QString::fromLatin1(rows().at(row).table);
}

bool TfrmInitSys::isTicked(int row) const
{
    // item() is not null for any row in range, because the constructor fills every cell of every
    // row.
    return lstView->item(row, ColTable)->checkState() == Qt::Checked;
}

void TfrmInitSys::setTicked(int row, bool on)
{
    lstView->item(row, ColTable)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

QString TfrmInitSys::statusOf(int row) const
{
    return lstView->item(row, ColStatus)->text();
}

void TfrmInitSys::tickAll(bool on)
{
    for (int i = 0; i < lstView->rowCount(); ++i)
        setTicked(i, on);
}

// The detail becomes the tooltip, so a failed row shows the database error on hover; an empty
// detail clears the tooltip of an earlier run.
void TfrmInitSys::setStatus(int row, const QString &status, const QString &detail)
{
    QTableWidgetItem *item = lstView->item(row, ColStatus);
    item->setText(status);
    item->setToolTip(detail);
}

bool TfrmInitSys::clearTable(const QString &table, QString *error)
{
    // Lines first: a note is never left without its header while its lines
    // remain, and numbers issued again later find no stale lines.
    QStringList tables{table};
    // Clearing SXCH runs DELETE FROM SXCH_2 and then DELETE FROM SXCH; if SXCH_2 fails, SXCH is
    // left untouched.
    if (table == QLatin1String("SXCH"))
        tables.prepend(QStringLiteral("SXCH_2"));
    for (const QString &t : std::as_const(tables)) {
        QSqlQuery q(dm->ADOCon());
        if (!q.exec(QStringLiteral("DELETE FROM ") + t)) {
            if (error)
                *error = DbError::text(q);
            return false;
        }
    }
    return true;
}

void TfrmInitSys::btnYesClick()
{
    // The right is checked at each click rather than when the dialog opens.
    if (!HasMenuRight(MenuRight)) {
        ShowWarning(QStringLiteral("您没有此项操作的权限，请联系系统管理员。"), Warning);
        return;
    }
    if (!AskYesNo(
            QStringLiteral("是否真的要执行系统初始化\\清除所有系统数据操作，系统初始化后，数据将不能再恢复，"
                           "继续吗？"),
            QStringLiteral("系统询问")))
        return;
    // The tick check comes after the confirmation, so with nothing ticked the operator answers the
    // question first and is told to tick a row afterwards.
    bool any = false;
    for (int i = 0; i < lstView->rowCount(); ++i)
        any = any || isTicked(i);
    if (!any) {
        ShowWarning(QStringLiteral("至少要选中列表中的一个项目。"), Warning);
        return;
    }
    WaitCursor wait;
    // A list of the main window still reading its rows would keep SQLite
    // from emptying the tables under it.
    dm->finishReads();
    for (int i = 0; i < lstView->rowCount(); ++i) {
        // Every status is blanked, ticked or not, so the table shows only this run's outcomes.
        // processEvents paints the change while keeping clicks and keys out until the run ends.
        setStatus(i, QString());
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        if (!isTicked(i))
            continue;
        QString error;
        // A failure marks only this row, and the loop goes on to the next.
        if (clearTable(tableOf(i), &error))
            setStatus(i, Cleared);
        else
            setStatus(i, Failed, error);
    }
}
