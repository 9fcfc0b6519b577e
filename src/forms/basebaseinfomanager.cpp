/*
 * Builds the master-data list page: a toolbar, a popup menu and a grid in one vertical layout
 * without margins, each button wired to a virtual operation that subclasses fill in.
 * refreshDataSet is the shared requery for RefreshRecord overrides: it rebuilds the data set's SQL
 * from its text before WHERE, the filter and an ORDER BY on the code column, binds the filter's
 * parameters and opens it. TfrmBaseBaseInfoLeftManager inserts a search bar under the toolbar and
 * routes Enter in it through its own event filter. Its search builds a filter with
 * SearchFilter::masterDataFilter and hands it to RefreshRecord.
 */
#include "basebaseinfomanager.h"

#include "dbgrid.h"
#include "formutil.h"
#include "progress.h"
#include "prompter.h"
#include "setcol.h"
#include "sysvar.h"
#include "tdm.h"
#include "textutil.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

TfrmBaseBaseInfoManager::TfrmBaseBaseInfoManager(QWidget *parent) : TfrmBaseManager(parent)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    // Every button is built so the popup items and subclasses can refer to it, but View, Print and
    // the four navigation buttons start hidden.
    ttBar = makeToolBar(QStringLiteral("ttBar"));
    btnAdd = addToolButton(ttBar, "btnAdd", QStringLiteral("    新增    "));
    btnMod = addToolButton(ttBar, "btnMod", QStringLiteral("修改"));
    btnDel = addToolButton(ttBar, "btnDel", QStringLiteral("删除"));
    btnView = addToolButton(ttBar, "btnView", QStringLiteral("查看"));
    btnRefresh = addToolButton(ttBar, "btnRefresh", QStringLiteral("刷新"));
    btnExcel = addToolButton(ttBar, "btnExcel", QStringLiteral("导出"));
    btnPrint = addToolButton(ttBar, "btnPrint", QStringLiteral("打印"));
    btnClose = addToolButton(ttBar, "btnClose", QStringLiteral("退出"));
    btnFirst = addToolButton(ttBar, "btnFirst", QStringLiteral("首笔"));
    btnUp = addToolButton(ttBar, "btnUp", QStringLiteral("上笔"));
    btnNext = addToolButton(ttBar, "btnNext", QStringLiteral("下笔"));
    btnLast = addToolButton(ttBar, "btnLast", QStringLiteral("尾笔"));
    btnSet = addToolButton(ttBar, "btnSet", QStringLiteral("设置"));
    btnView->hide();
    btnPrint->hide();
    btnPrint->setEnabled(false);
    for (QToolButton *b : {btnFirst, btnUp, btnNext, btnLast})
        b->hide();
    m_layout->addWidget(ttBar);

    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    addPopupItem(PopupMenu, "N1", QStringLiteral("新增记录"), btnAdd, true, QKeySequence(Qt::CTRL | Qt::Key_A));
    addPopupItem(PopupMenu, "N2", QStringLiteral("修改记录"), btnMod, true, QKeySequence(Qt::CTRL | Qt::Key_M));
    addPopupItem(PopupMenu, "N3", QStringLiteral("删除记当"), btnDel, true, QKeySequence(Qt::CTRL | Qt::Key_D));
    addPopupItem(PopupMenu, "N4", QStringLiteral("查看记录"), btnView, true);
    addPopupItem(PopupMenu, "N5", QStringLiteral("刷新记录"), btnRefresh, true);
    addPopupItem(PopupMenu, "N6", QStringLiteral("导出EXCEL文件"), btnExcel, true, QKeySequence(Qt::CTRL | Qt::Key_E));
    // The print item is hidden in the menu as well as on the toolbar.
    addPopupItem(PopupMenu, "N7", QStringLiteral("打印报表"), btnPrint, true)->setVisible(false);
    PopupMenu->addSeparator()->setObjectName(QStringLiteral("N13"));
    addPopupItem(PopupMenu, "N8", QStringLiteral("定位到首笔记录"), btnFirst, true);
    addPopupItem(PopupMenu, "N9", QStringLiteral("定位到上笔记录"), btnUp, true);
    addPopupItem(PopupMenu, "N10", QStringLiteral("定位到下笔记录"), btnNext, true);
    addPopupItem(PopupMenu, "N11", QStringLiteral("定位到尾笔记录"), btnLast, true);
    PopupMenu->addSeparator()->setObjectName(QStringLiteral("N14"));
    addPopupItem(PopupMenu, "N12", QStringLiteral("关闭当前窗口"), btnClose, true);
    PopupMenu->addSeparator()->setObjectName(QStringLiteral("N15"));

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto *panelLayout = new QVBoxLayout(Panel1);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    dbGrid = new DBGrid(Panel1);
    dbGrid->setObjectName(QStringLiteral("DBGrid"));
    dbGrid->setAlternateRowColor(DBGrid::MasterDataRowColor);
    dbGrid->setFontSize(SysVar.FontSize);
    dbGrid->setFooterVisible(true);
    dbGrid->setPopupMenu(PopupMenu);
    panelLayout->addWidget(dbGrid);
    // Stretch 1 gives the grid panel all the height the toolbar leaves.
    m_layout->addWidget(Panel1, 1);

    connect(btnAdd, &QToolButton::clicked, this, [this] { AddRecord(); });
    connect(btnMod, &QToolButton::clicked, this, [this] { EditRecord(); });
    connect(btnDel, &QToolButton::clicked, this, [this] { DelRecord(); });
    connect(btnView, &QToolButton::clicked, this, [this] { ViewRecord(); });
    // Refresh passes an empty SqlFilter, which refreshDataSet turns into SearchFilter::NoFilter,
    // so the whole list reloads.
    connect(btnRefresh, &QToolButton::clicked, this, [this] { RefreshRecord(SqlFilter()); });
    connect(btnExcel, &QToolButton::clicked, this, [this] {
        // The export is titled with the trimmed window title and covers the data set behind the
        // grid.
        ToExcel(dbGrid, dbGrid->dataSet(), windowTitle().trimmed());
    });
    connect(btnPrint, &QToolButton::clicked, this, [this] { PrintRecord(); });
    connect(btnClose, &QToolButton::clicked, this, &QWidget::close);
    connect(btnFirst, &QToolButton::clicked, this, [this] { navigate(dbGrid, NavFirst); });
    connect(btnUp, &QToolButton::clicked, this, [this] { navigate(dbGrid, NavPrior); });
    connect(btnNext, &QToolButton::clicked, this, [this] { navigate(dbGrid, NavNext); });
    connect(btnLast, &QToolButton::clicked, this, [this] { navigate(dbGrid, NavLast); });
    connect(btnSet, &QToolButton::clicked, this, [this] {
        // The column chooser is a local dialog that lives for this click only; ShowMe receives the
        // grid whose columns it sets.
        TfrmSetCol chooser(this);
        chooser.ShowMe(dbGrid);
    });
    connect(dbGrid, &DBGrid::rowDoubleClicked, this, [this] {
        // Double-click edits only while Modify is enabled and not hidden, so a subclass that
        // disables or hides Modify also turns off this shortcut.
        if (btnMod->isEnabled() && !btnMod->isHidden())
            EditRecord();
    });
}

TfrmBaseBaseInfoManager::~TfrmBaseBaseInfoManager()
{
    // The list's data set belongs to the data module and outlives the page.
    if (DataSet *ds = dbGrid->dataSet())
        ds->close();
}

bool TfrmBaseBaseInfoManager::refreshDataSet(DataSet *dataSet, const SqlFilter &filter, const QString &codeColumn)
{
    // An empty filter becomes NoFilter, so the rebuilt statement always has a WHERE part before
    // the ORDER BY.
    const QString where = filter.isEmpty() ? SearchFilter::NoFilter : filter.where;
    // The wait cursor is restored on every path, before any error box appears.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool ok = false;
    {
        // The ProgressNote is scoped to this block, so it is destroyed before an error is shown.
        ProgressNote note;
        // Only the text before WHERE is kept, so repeated refreshes replace the old filter and
        // order instead of piling them up; for example a code column SpCode with an empty filter
        // gives that text, NoFilter, then " ORDER BY SpCode ASC".
        dataSet->setSql(SqlBeforeWhere(dataSet->sql()) + where + QStringLiteral(" ORDER BY ") + codeColumn
                        + QStringLiteral(" ASC"));
        // Each key and value of the filter's params is bound by name after the SQL is set.
        for (auto it = filter.params.cbegin(); it != filter.params.cend(); ++it)
            dataSet->bindValue(it.key(), it.value());
        ok = dataSet->open();
    }
    QApplication::restoreOverrideCursor();
    // On failure the data set's lastError is shown and false is returned; the caller decides what
    // else to do.
    if (!ok)
        ShowError(dataSet->lastError(), QStringLiteral("错误提示"));
    return ok;
}

TfrmBaseBaseInfoLeftManager::TfrmBaseBaseInfoLeftManager(QWidget *parent) : TfrmBaseBaseInfoManager(parent)
{
    // The bevel and the search bar go to positions 1 and 2 of the page layout, under the toolbar
    // and above the grid panel that the base constructor placed at 0 and 1.
    auto *bevel = new QFrame(this);
    bevel->setObjectName(QStringLiteral("Bevel1"));
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    // The fixed height keeps the bar from growing; the grid panel takes the rest.
    Panel2->setFixedHeight(33);
    auto *bar = new QHBoxLayout(Panel2);
    bar->setContentsMargins(6, 2, 6, 2);
    auto *label = new QLabel(QStringLiteral("查询字段 "), Panel2);
    label->setObjectName(QStringLiteral("Label1"));
    cbbField = new QComboBox(Panel2);
    cbbField->setObjectName(QStringLiteral("cbbField"));
    cbbField->setMinimumWidth(120);
    edtKey = new QLineEdit(Panel2);
    edtKey->setObjectName(QStringLiteral("edtKey"));
    // Checked means an exact match; the flag is passed to SearchRecord as is.
    cbxLike = new QCheckBox(QStringLiteral("精确查询"), Panel2);
    cbxLike->setObjectName(QStringLiteral("cbxLike"));
    btnSearch = new QPushButton(QStringLiteral("查找(&S)"), Panel2);
    btnSearch->setObjectName(QStringLiteral("btnSearch"));
    // autoDefault is off so that, in this QDialog, the button does not become the default that
    // Enter presses; Enter is handled by the event filter below.
    btnSearch->setAutoDefault(false);
    bar->addWidget(label);
    bar->addWidget(cbbField);
    bar->addWidget(MakeEditLabel(QStringLiteral("查询内容"), edtKey, Panel2));
    bar->addWidget(edtKey, 1);
    bar->addWidget(cbxLike);
    bar->addWidget(btnSearch);
    bar->addStretch(0);
    pageLayout()->insertWidget(1, bevel);
    pageLayout()->insertWidget(2, Panel2);

    // The page filters both search controls' events before they see them.
    cbbField->installEventFilter(this);
    edtKey->installEventFilter(this);
    connect(btnSearch, &QPushButton::clicked, this, &TfrmBaseBaseInfoLeftManager::btnSearchClick);
}

void TfrmBaseBaseInfoLeftManager::addSearchField(const QString &column, const QString &caption)
{
    // The caption is shown and the column name is kept as item data; btnSearchClick reads the
    // data, SearchRecord the caption.
    cbbField->addItem(caption, QVariant::fromValue(column));
}

bool TfrmBaseBaseInfoLeftManager::keepsEnter(QWidget *target) const
{
    // Application event filters run before object filters, so without this the Enter-as-Tab filter
    // would move the focus on before eventFilter below ever saw Enter in these two controls.
    return target == cbbField || target == edtKey;
}

bool TfrmBaseBaseInfoLeftManager::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (watched == cbbField) {
            // The field list takes no typing; Enter goes on to the value.
            if (enter)
                edtKey->setFocus();
            else if (key->key() == Qt::Key_Down && (key->modifiers() & Qt::AltModifier))
                cbbField->showPopup();
            // Every key sent to the field list is consumed, so typing cannot change the choice;
            // only Alt+Down opens it.
            return true;
        }
        if (watched == edtKey && enter) {
            // Enter in the value box starts the search at once.
            btnSearchClick();
            return true;
        }
    }
    if (watched == cbbField && event->type() == QEvent::MouseButtonPress) {
        // Each drop-down lists the fields afresh.
        const QString current = cbbField->currentText();
        cbbField->clear();
        FillComboBoxField();
        // The previous choice is reselected by caption; if the refilled list lacks it, findText
        // gives -1 and the selection is cleared. The mouse press is not consumed, so the list
        // still opens.
        cbbField->setCurrentIndex(cbbField->findText(current));
    }
    return TfrmBaseBaseInfoManager::eventFilter(watched, event);
}

void TfrmBaseBaseInfoLeftManager::btnSearchClick()
{
    // A search needs a field; with none the user gets a hint and the list opens for a pick.
    if (cbbField->currentText().trimmed().isEmpty()) {
        ShowInfo(QStringLiteral("请选择查询字段。"), QStringLiteral("友情提示"));
        cbbField->showPopup();
        return;
    }
    // The column name comes from the item data, and the value is trimmed.
    SearchRecord(cbbField->currentData().toString().trimmed(), edtKey->text().trimmed(), cbxLike->isChecked());
}

void TfrmBaseBaseInfoLeftManager::SearchRecord(const QString &fieldName, const QString &fieldValue, bool exact)
{
    // The field pairs the column name with its shown caption.
    const TFieldObj field{fieldName, cbbField->currentText().trimmed()};
    SqlFilter filter;
    bool invalidDate = false;
    // On failure the list stays as it was; a warning is shown only when invalidDate was set.
    if (!SearchFilter::masterDataFilter(dm->dialect(), field, fieldValue, exact, &filter, &invalidDate)) {
        if (invalidDate)
            ShowWarning(QStringLiteral("日期非法，请重新输入。格式如：2011-01-01"), QStringLiteral("系统警告"));
        return;
    }
    // A built filter goes through the subclass's RefreshRecord, as the Refresh button does with an
    // empty one.
    RefreshRecord(filter);
}
