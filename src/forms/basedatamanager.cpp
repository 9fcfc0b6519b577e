/*
 * Builds the document list pages. TfrmBaseDataManager lays out a toolbar, a popup menu and the
 * main grid inside Panel22, which holds Panel1, with each button calling a virtual operation,
 * confirming and un-confirming documents included. TfrmBaseDataLeftManager takes Panel22 out of
 * the page layout and rebuilds the page as a horizontal splitter: a search tab on the left and, on
 * the right, a vertical splitter with the main grid above a second grid. Its search state lives in
 * FSearchObj; the period lists, the state radio buttons and the field search each change one part
 * of it and then call search(), which passes the whole state to SearchRecord.
 */
#include "basedatamanager.h"

#include "clock.h"
#include "dbgrid.h"
#include "formutil.h"
#include "prompter.h"
#include "setcol.h"
#include "sysvar.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

TfrmBaseDataManager::TfrmBaseDataManager(QWidget *parent) : TfrmBaseManager(parent)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    ttBar = makeToolBar(QStringLiteral("ttBar"));
    btnAdd = addToolButton(ttBar, "btnAdd", QStringLiteral("  新开单  "));
    btnMod = addToolButton(ttBar, "btnMod", QStringLiteral("修改"));
    btnDel = addToolButton(ttBar, "btnDel", QStringLiteral("删除"));
    btnView = addToolButton(ttBar, "btnView", QStringLiteral("查看"));
    btnRefresh = addToolButton(ttBar, "btnRefresh", QStringLiteral("刷新"));
    btnExcel = addToolButton(ttBar, "btnExcel", QStringLiteral("导出"));
    btnPrint = addToolButton(ttBar, "btnPrint", QStringLiteral("打印"));
    btnSh = addToolButton(ttBar, "btnSh", QStringLiteral("审核"));
    btnNoSh = addToolButton(ttBar, "btnNoSh", QStringLiteral("去审"));
    btnClose = addToolButton(ttBar, "btnClose", QStringLiteral("退出"));
    btnSet = addToolButton(ttBar, "btnSet", QStringLiteral("设置"));
    btnFirst = addToolButton(ttBar, "btnFirst", QStringLiteral("首笔"));
    btnUp = addToolButton(ttBar, "btnUp", QStringLiteral("上笔"));
    btnNext = addToolButton(ttBar, "btnNext", QStringLiteral("下笔"));
    btnLast = addToolButton(ttBar, "btnLast", QStringLiteral("尾笔"));
    // Only the four navigation buttons start hidden here; View and Print stay visible.
    for (QToolButton *b : {btnFirst, btnUp, btnNext, btnLast})
        b->hide();
    m_layout->addWidget(ttBar);

    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    addPopupItem(PopupMenu, "N1", QStringLiteral("新增单据"), btnAdd, false, QKeySequence(Qt::CTRL | Qt::Key_A));
    addPopupItem(PopupMenu, "N2", QStringLiteral("修改单据"), btnMod, false, QKeySequence(Qt::CTRL | Qt::Key_M));
    addPopupItem(PopupMenu, "N3", QStringLiteral("删除单据"), btnDel, false, QKeySequence(Qt::CTRL | Qt::Key_D));
    addPopupItem(PopupMenu, "N4", QStringLiteral("查看单据"), btnView, false);
    addPopupItem(PopupMenu, "N5", QStringLiteral("刷新单据"), btnRefresh, false);
    PopupMenu->addSeparator()->setObjectName(QStringLiteral("N6"));
    addPopupItem(PopupMenu, "N7", QStringLiteral("导出EXCEL文件"), btnExcel, false);
    addPopupItem(PopupMenu, "N8", QStringLiteral("打印报表"), btnPrint, false);
    PopupMenu->addSeparator()->setObjectName(QStringLiteral("N9"));
    addPopupItem(PopupMenu, "N10", QStringLiteral("定位到首笔单据"), btnFirst, false);
    addPopupItem(PopupMenu, "N11", QStringLiteral("定位到上笔单据"), btnUp, false);
    addPopupItem(PopupMenu, "N12", QStringLiteral("定位到下笔单据"), btnNext, false);
    addPopupItem(PopupMenu, "N13", QStringLiteral("定位到尾笔单据"), btnLast, false);
    PopupMenu->addSeparator()->setObjectName(QStringLiteral("N14"));
    addPopupItem(PopupMenu, "N15", QStringLiteral("审核当前单据"), btnSh, false, QKeySequence(Qt::CTRL | Qt::Key_S));
    addPopupItem(PopupMenu, "N16", QStringLiteral("去审当前单据"), btnNoSh, false, QKeySequence(Qt::CTRL | Qt::Key_O));
    PopupMenu->addSeparator()->setObjectName(QStringLiteral("N17"));
    addPopupItem(PopupMenu, "N18", QStringLiteral("关闭当前窗口"), btnClose, false);

    // Panel22 wraps Panel1 so the grid can be moved as one piece; TfrmBaseDataLeftManager lifts
    // Panel22 into its splitter.
    Panel22 = new QWidget(this);
    Panel22->setObjectName(QStringLiteral("Panel22"));
    auto *p22 = new QVBoxLayout(Panel22);
    p22->setContentsMargins(0, 0, 0, 0);
    Panel1 = new QWidget(Panel22);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto *p1 = new QVBoxLayout(Panel1);
    p1->setContentsMargins(0, 0, 0, 0);
    DBGridMain = new DBGrid(Panel1);
    DBGridMain->setObjectName(QStringLiteral("DBGridMain"));
    DBGridMain->setAlternateRowColor(DBGrid::DocumentRowColor);
    DBGridMain->setFontSize(SysVar.FontSize);
    DBGridMain->setFooterVisible(true);
    DBGridMain->setPopupMenu(PopupMenu);
    // Unconfirmed documents are drawn in red.
    DBGridMain->setFalseRowsRed(QStringLiteral("IsSH"));
    p1->addWidget(DBGridMain);
    p22->addWidget(Panel1);
    // Stretch 1 gives Panel22 the height left under the toolbar.
    m_layout->addWidget(Panel22, 1);

    connect(btnAdd, &QToolButton::clicked, this, [this] { AddRecord(); });
    connect(btnMod, &QToolButton::clicked, this, [this] { EditRecord(); });
    connect(btnDel, &QToolButton::clicked, this, [this] { DelRecord(); });
    connect(btnView, &QToolButton::clicked, this, [this] { ViewRecord(); });
    // Refresh takes no filter here; each subclass decides what it requeries.
    connect(btnRefresh, &QToolButton::clicked, this, [this] { RefreshRecord(); });
    connect(btnExcel, &QToolButton::clicked, this, [this] {
        // The export is titled with the window title as it is, untrimmed.
        ToExcel(DBGridMain, DBGridMain->dataSet(), windowTitle());
    });
    connect(btnPrint, &QToolButton::clicked, this, [this] { PrintRecord(); });
    connect(btnSh, &QToolButton::clicked, this, [this] { ConfirRecord(); });
    connect(btnNoSh, &QToolButton::clicked, this, [this] { CancelRecord(); });
    connect(btnClose, &QToolButton::clicked, this, &QWidget::close);
    connect(btnFirst, &QToolButton::clicked, this, [this] { navigate(DBGridMain, NavFirst); });
    connect(btnUp, &QToolButton::clicked, this, [this] { navigate(DBGridMain, NavPrior); });
    connect(btnNext, &QToolButton::clicked, this, [this] { navigate(DBGridMain, NavNext); });
    connect(btnLast, &QToolButton::clicked, this, [this] { navigate(DBGridMain, NavLast); });
    connect(btnSet, &QToolButton::clicked, this, [this] {
        TfrmSetCol chooser(this);
        chooser.ShowMe(DBGridMain);
    });
    connect(DBGridMain, &DBGrid::rowDoubleClicked, this, [this] {
        // Double-click opens the document for viewing, not editing, and only while View is
        // enabled.
        if (btnView->isEnabled())
            ViewRecord();
    });
}

TfrmBaseDataLeftManager::TfrmBaseDataLeftManager(QWidget *parent) : TfrmBaseDataManager(parent)
{
    // The grid's panel moves into a splitter beside the search pages, with
    // the lines grid below it.
    m_layout->removeWidget(Panel22);
    // After removeWidget Panel22 keeps its parent until Splitter2->addWidget reparents it below;
    // the splitter then goes back into m_layout with stretch 1, under the toolbar.
    auto *outer = new QSplitter(Qt::Horizontal, this);
    outer->setObjectName(QStringLiteral("Splitter1"));

    pgLeft = new QTabWidget(outer);
    pgLeft->setObjectName(QStringLiteral("pgLeft"));
    // stLeft has no parent until addTab, which reparents it into the tab widget.
    stLeft = new QWidget;
    stLeft->setObjectName(QStringLiteral("stLeft"));
    auto *left = new QVBoxLayout(stLeft);
    auto *lists = new QHBoxLayout;
    lsbYear = new QListWidget(stLeft);
    lsbYear->setObjectName(QStringLiteral("lsbYear"));
    lsbYear->setFixedWidth(80);
    // periodClicked hands these texts to SearchFilter::periodFor as they are, so renaming an entry
    // changes what it is matched against.
    lsbYear->addItems({QStringLiteral("上一年"), QStringLiteral("下一年"), QStringLiteral("前年"), QStringLiteral("去年"),
                       QStringLiteral("今年")});
    lsbMonth = new QListWidget(stLeft);
    lsbMonth->setObjectName(QStringLiteral("lsbMonth"));
    // Months 1 to 12 come first, so row m-1 is month m; the constructor relies on this when it
    // selects today's month.
    for (int m = 1; m <= 12; ++m)
        lsbMonth->addItem(QStringLiteral("%1月份").arg(m));
    // Rows 12 to 14 are the whole year and its two halves.
    lsbMonth->addItems({QStringLiteral("全年"), QStringLiteral("上半年"), QStringLiteral("下半年")});
    lists->addWidget(lsbYear);
    lists->addWidget(lsbMonth);
    left->addLayout(lists, 1);

    auto *label = new QLabel(QStringLiteral("查询字段 "), stLeft);
    label->setObjectName(QStringLiteral("Label1"));
    cbbField = new QComboBox(stLeft);
    cbbField->setObjectName(QStringLiteral("cbbField"));
    auto *fieldRow = new QHBoxLayout;
    fieldRow->addWidget(label);
    fieldRow->addWidget(cbbField, 1);
    left->addLayout(fieldRow);
    edtKey = new QLineEdit(stLeft);
    edtKey->setObjectName(QStringLiteral("edtKey"));
    auto *keyRow = new QHBoxLayout;
    keyRow->addWidget(MakeEditLabel(QStringLiteral("查询内容"), edtKey, stLeft));
    keyRow->addWidget(edtKey, 1);
    left->addLayout(keyRow);
    auto *searchRow = new QHBoxLayout;
    // Checked means exact; btnSearchClick stores the opposite as FLike.
    cbxLike = new QCheckBox(QStringLiteral("确精查询"), stLeft);
    cbxLike->setObjectName(QStringLiteral("cbxLike"));
    btnSearch = new QPushButton(QStringLiteral("查询(&S)"), stLeft);
    btnSearch->setObjectName(QStringLiteral("btnSearch"));
    // autoDefault is off so the button does not become the dialog's default for Enter.
    btnSearch->setAutoDefault(false);
    searchRow->addWidget(cbxLike);
    searchRow->addStretch(1);
    searchRow->addWidget(btnSearch);
    left->addLayout(searchRow);

    RadioGroup1 = new QGroupBox(QStringLiteral("选项"), stLeft);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    auto *radios = new QVBoxLayout(RadioGroup1);
    // The group keeps the three states exclusive; its parent is the page, not the group box.
    stateGroup = new QButtonGroup(this);
    btnShed = new QRadioButton(QStringLiteral("查看已审核单据"), RadioGroup1);
    btnShed->setObjectName(QStringLiteral("btnShed"));
    btnNotSh = new QRadioButton(QStringLiteral("查看未审核单据"), RadioGroup1);
    btnNotSh->setObjectName(QStringLiteral("btnNotSh"));
    btnAll = new QRadioButton(QStringLiteral("查看全部单据"), RadioGroup1);
    btnAll->setObjectName(QStringLiteral("btnAll"));
    for (QRadioButton *r : {btnShed, btnNotSh, btnAll}) {
        radios->addWidget(r);
        stateGroup->addButton(r);
    }
    // setChecked emits no clicked signal, so no search runs here.
    btnAll->setChecked(true);
    left->addWidget(RadioGroup1);
    pgLeft->addTab(stLeft, QStringLiteral("查询信息"));
    // The fixed width keeps the search tab steady; the right side takes the rest through stretch
    // factor 1.
    pgLeft->setFixedWidth(269);

    Splitter2 = new QSplitter(Qt::Vertical, outer);
    Splitter2->setObjectName(QStringLiteral("Splitter2"));
    Splitter2->addWidget(Panel22);
    // The second grid gets no popup menu and no red rows for unconfirmed documents.
    DBGridEh1 = new DBGrid(Splitter2);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setAlternateRowColor(DBGrid::DocumentRowColor);
    DBGridEh1->setFontSize(SysVar.FontSize);
    DBGridEh1->setFooterVisible(true);
    Splitter2->addWidget(DBGridEh1);
    Splitter2->setStretchFactor(0, 1);
    // The main grid gets the stretch, and the sizes 400 and 120 start the split at about three to
    // one.
    Splitter2->setSizes({400, 120});
    outer->addWidget(pgLeft);
    outer->addWidget(Splitter2);
    outer->setStretchFactor(1, 1);
    m_layout->addWidget(outer, 1);

    // The state starts from today; the selections below only show it, since setCurrentRow emits no
    // itemClicked and nothing is queried yet.
    FSearchObj = TSearchObj::initial(Clock::today());
    lsbYear->setCurrentRow(lsbYear->count() - 1); // 今年
    // Row month-1 is today's month, for example row 4 in May.
    lsbMonth->setCurrentRow(Clock::today().month() - 1);

    connect(lsbYear, &QListWidget::itemClicked, this, [this] { periodClicked(lsbYear); });
    connect(lsbMonth, &QListWidget::itemClicked, this, [this] { periodClicked(lsbMonth); });
    connect(btnShed, &QRadioButton::clicked, this, [this] {
        // Each state button writes its value into FBs and searches again, keeping the dates and
        // the field search.
        FSearchObj.FBs = bsComfir;
        search();
    });
    connect(btnNotSh, &QRadioButton::clicked, this, [this] {
        FSearchObj.FBs = bsCancel;
        search();
    });
    connect(btnAll, &QRadioButton::clicked, this, [this] {
        FSearchObj.FBs = bsAll;
        search();
    });
    connect(btnSearch, &QPushButton::clicked, this, &TfrmBaseDataLeftManager::btnSearchClick);
    cbbField->installEventFilter(this);
    edtKey->installEventFilter(this);
}

void TfrmBaseDataLeftManager::initialSearch()
{
    // The first query runs with the state the constructor set; the constructor itself queries
    // nothing.
    search();
}

void TfrmBaseDataLeftManager::search()
{
    // All six parts of FSearchObj go to SearchRecord on each call, so every control changes one
    // part and keeps the others.
    SearchRecord(FSearchObj.FBeginDate, FSearchObj.FEndDate, FSearchObj.FFieldName, FSearchObj.FFieldValue,
                 FSearchObj.FLike, FSearchObj.FBs);
}

void TfrmBaseDataLeftManager::periodClicked(QListWidget *list)
{
    QListWidgetItem *item = list->currentItem();
    // Blank rows are ignored.
    if (!item || item->text().trimmed().isEmpty())
        return;
    QDate begin, end;
    // periodFor gets the entry's text, the current begin date parsed from yyyy-MM-dd and today;
    // when it returns false nothing changes and no search runs.
    if (!SearchFilter::periodFor(item->text(), QDate::fromString(FSearchObj.FBeginDate, QStringLiteral("yyyy-MM-dd")),
                                 Clock::today(), &begin, &end))
        return;
    // Dates are kept as yyyy-MM-dd text, the same format the begin date is parsed from above, so
    // the next click reads them back.
    FSearchObj.FBeginDate = begin.toString(QStringLiteral("yyyy-MM-dd"));
    FSearchObj.FEndDate = end.toString(QStringLiteral("yyyy-MM-dd"));
    search();
}

void TfrmBaseDataLeftManager::addSearchField(const QString &column, const QString &caption)
{
    // The caption is shown and the column name is kept as item data, which btnSearchClick reads.
    cbbField->addItem(caption, QVariant::fromValue(column));
}

void TfrmBaseDataLeftManager::btnSearchClick()
{
    // A search needs a field; with none the user gets a hint and the list opens for a pick.
    if (cbbField->currentText().trimmed().isEmpty()) {
        ShowInfo(QStringLiteral("请选择查询字段。"), QStringLiteral("友情提示"));
        cbbField->showPopup();
        return;
    }
    FSearchObj.FFieldName = cbbField->currentData().toString().trimmed();
    FSearchObj.FFieldValue = edtKey->text().trimmed();
    // FLike is the opposite of the box: true unless exact is checked.
    FSearchObj.FLike = !cbxLike->isChecked();
    // The period and the state stay as they were; only the field part changes.
    search();
}

bool TfrmBaseDataLeftManager::keepsEnter(QWidget *target) const
{
    // Only the field list keeps Enter; Enter in edtKey goes through the application-wide filter
    // and moves the focus on rather than searching.
    return target == cbbField;
}

bool TfrmBaseDataLeftManager::eventFilter(QObject *watched, QEvent *event)
{
    // Every key sent to the field list is consumed; only Enter acts, moving to the value box.
    if (watched == cbbField && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            edtKey->setFocus();
        return true;
    }
    if (watched == cbbField && event->type() == QEvent::MouseButtonPress) {
        const QString current = cbbField->currentText();
        cbbField->clear();
        FillComboBoxField();
        // The previous choice is reselected by caption, and the press is passed on so the list
        // opens with the refreshed entries.
        cbbField->setCurrentIndex(cbbField->findText(current));
    }
    return TfrmBaseDataManager::eventFilter(watched, event);
}
