/*
 * Builds and runs the column-visibility dialog for a DBGrid. ShowMe stores the grid in the
 * QPointer gGrid, fill lists one row per grid column with a visibility checkbox and its caption,
 * and exec runs the dialog modally. On save, after a confirmation, each table row's check state is
 * written back to every grid column whose trimmed caption matches. Cancel closes the dialog
 * without touching the grid.
 */
#include "setcol.h"

#include "dbgrid.h"
#include "prompter.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

TfrmSetCol::TfrmSetCol(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSetCol"));
    setWindowTitle(QStringLiteral("表格列设置"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(366, 385);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(221, 222, 230));
    setPalette(pal);
    setAutoFillBackground(true);

    // There are two columns, the checkbox and then the caption. Editing is switched off, so the
    // check state is the only thing a row lets the operator change.
    lView = new QTableWidget(0, 2, this);
    lView->setObjectName(QStringLiteral("lView"));
    lView->setHorizontalHeaderLabels({QStringLiteral("是否显示"), QStringLiteral("列名")});
    lView->setColumnWidth(0, 70);
    lView->setColumnWidth(1, 170);
    lView->setShowGrid(true);
    lView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lView->setSelectionBehavior(QAbstractItemView::SelectRows);
    lView->setSelectionMode(QAbstractItemView::SingleSelection);
    lView->verticalHeader()->hide();
    lView->verticalHeader()->setDefaultSectionSize(20);
    lView->horizontalHeader()->setHighlightSections(false);

    btnSave = new QPushButton(QStringLiteral("保存设置(&S)"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnCancel = new QPushButton(QStringLiteral("取消设置(&C)"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnSave);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lView);
    layout->addLayout(buttons);

    connect(btnSave, &QPushButton::clicked, this, &TfrmSetCol::btnSaveClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmSetCol::btnCancelClick);
}

TfrmSetCol::~TfrmSetCol()
{
    gGrid = nullptr;
}

void TfrmSetCol::ShowMe(DBGrid *dbgrid)
{
    if (!dbgrid)
        return;
    gGrid = dbgrid;
    fill();
    // ShowMe blocks here until the dialog is accepted or rejected.
    exec();
}

void TfrmSetCol::fill()
{
    // Clearing the contents and zeroing the row count drops rows left from an earlier ShowMe, so a
    // reused dialog lists only the current grid's columns.
    lView->clearContents();
    lView->setRowCount(0);
    const QList<DBGrid::Column> &columns = gGrid->columns();
    lView->setRowCount(int(columns.size()));
    for (int i = 0; i < columns.size(); ++i) {
        auto *check = new QTableWidgetItem;
        // The item is user-checkable but not editable, so a click toggles its state without
        // opening an editor.
        check->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        check->setCheckState(columns[i].visible ? Qt::Checked : Qt::Unchecked);
        lView->setItem(i, 0, check);
        auto *caption = new QTableWidgetItem(columns[i].title());
        caption->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        lView->setItem(i, 1, caption);
    }
}

void TfrmSetCol::btnSaveClick()
{
    if (!AskYesNo(QStringLiteral("确定要设置当前的列参数吗？"), QStringLiteral("系统询问")))
        return;
    // gGrid is a QPointer, so it reads null if the grid was destroyed while the dialog was open.
    // In that case no column is changed, but the success message and accept still follow.
    if (gGrid) {
        // Columns are matched by caption: several columns with one caption all
        // take the state of the last row showing it.
        for (int row = 0; row < lView->rowCount(); ++row) {
            const QString text = lView->item(row, 1)->text().trimmed();
            const bool visible = lView->item(row, 0)->checkState() == Qt::Checked;
            // For each table row the inner loop rescans every grid column, so the work grows as
            // rows times columns. Captions are compared after trimming both sides.
            for (int col = 0; col < gGrid->columnCount(); ++col)
                if (gGrid->columns()[col].title().trimmed() == text)
                    gGrid->setColumnVisible(col, visible);
        }
    }
    ShowInfo(QStringLiteral("设置成功。"), QStringLiteral("友情提示"));
    accept();
}

void TfrmSetCol::btnCancelClick()
{
    reject();
}
