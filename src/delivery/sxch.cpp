/*
 * Lists delivery notes from dm->dsQrySXCH1 in the upper grid and the current note's lines from
 * dm->dsQrySXCH2 in the lower grid; AfterScroll reloads the lines each time the current row
 * changes. A search builds a WHERE clause with bound parameters from the period, the search field,
 * the state and the four invoice and settlement views, and puts it after the set's text before its
 * WHERE. Edits, deletes, confirmations and settlements go through NoteStore with the header as the
 * operator sees it, so a note changed elsewhere comes back as Changed; refuseChanged then warns
 * and reads the list again. The data module reports changes made at other workstations, which mark
 * the list stale. A single-shot timer collects them and reads the visible rows again only while
 * this window is shown, current and idle.
 */
#include "sxch.h"

#include "applog.h"
#include "billreport.h"
#include "clock.h"
#include "dbgrid.h"
#include "formutil.h"
#include "money.h"
#include "notestore.h"
#include "process.h"
#include "progress.h"
#include "prompter.h"
#include "sqldialect.h"
#include "sxchbill.h"
#include "sysvar.h"
#include "tdm.h"
#include "textutil.h"
#include "transaction.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

#include <exception>

namespace {

// Message texts and dialog captions shared by the handlers below.
const QString NoNote = QStringLiteral("当前没有货品送货单记录。");
const QString NoNoteInfo = QStringLiteral("当前没有送货单据。");
const QString Warning = QStringLiteral("系统警告");
const QString Notice = QStringLiteral("友情提示");
const QString ErrorCaption = QStringLiteral("错误提示");
const QString Question = QStringLiteral("系统询问");

// Other workstations' writes within this time make one reading of the list;
// a list that has to wait asks again this often.
constexpr int LiveGatherMs = 300;
constexpr int LiveRetryMs = 500;

// The columns the field search offers: caption → column.
const QList<TFieldObj> &searchFields()
{
    // Built on the first call; FillComboBoxField offers the fields in this order.
    static const QList<TFieldObj> fields = {
        {QStringLiteral("BillCode"), QStringLiteral("单据编号")},
        {QStringLiteral("SxMan"), QStringLiteral("经手人")},
        {QStringLiteral("TheUnit"), QStringLiteral("客户名称")},
        {QStringLiteral("UnitCode"), QStringLiteral("客户编码")},
        {QStringLiteral("UnitMan"), QStringLiteral("联系人")},
        {QStringLiteral("UnitPhone"), QStringLiteral("联系电话")},
        {QStringLiteral("UnitAddr"), QStringLiteral("联系地址")},
        {QStringLiteral("DBillCode"), QStringLiteral("订单号")},
        {QStringLiteral("MoneyType"), QStringLiteral("结算方式")},
    };
    return fields;
}

// Only a column of the list above goes into the SQL text.
QString searchColumn(const QString &name)
{
    // Matching ignores case and surrounding spaces, but the list's own spelling is returned, so
    // the caller's text never reaches the SQL. For example, " theunit " gives "TheUnit", while
    // "Foo" gives an empty string, and SearchRecord then adds no field condition.
    for (const TFieldObj &f : searchFields())
        if (f.FEnName.compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return f.FEnName;
    return QString();
}

// Columns given the money display format after each successful search; BillQty is summed but not
// formatted as money.
const QStringList &moneyFields()
{
    static const QStringList fields = {QStringLiteral("BillMoney"), QStringLiteral("GetedMoney"),
                                       QStringLiteral("YhMoney"),   QStringLiteral("YsMoney"),
                                       QStringLiteral("WLMoney"),   QStringLiteral("NoGet")};
    return fields;
}

// With visible=false the column is added but hidden, as for IsPrint and the line grid's ID.
DBGrid::Column column(const char *field, const QString &caption, DBGrid::Kind kind, bool visible = true)
{
    DBGrid::Column c(QString::fromLatin1(field), caption);
    c.kind = kind;
    c.visible = visible;
    return c;
}

// The header of a listed note as the operator sees it: the row as read, with
// what this window has since written into it.
NoteHeader listedHeader(const DataSet *ds, int row)
{
    // The model's record supplies the field names and layout. Each value is then replaced by
    // ds->value, so values written locally by showSettled take part in NoteStore's comparison.
    QSqlRecord r = const_cast<DataSet *>(ds)->model()->record(row);
    for (int i = 0; i < r.count(); ++i)
        r.setValue(i, ds->value(row, r.fieldName(i)));
    return NoteStore::headerFromRecord(r);
}

} // namespace

TfrmSXCH::TfrmSXCH(QWidget *parent) : TfrmBaseDataLeftManager(parent)
{
    setObjectName(QStringLiteral("frmSXCH"));
    setWindowTitle(QStringLiteral("送货单据管理"));
    setModuleName(QStringLiteral("mmSXCH"));

    using K = DBGrid::Kind;
    const K T = K::Text, D = K::Date, N = K::Number, B = K::Bool;
    DBGridMain->setColumns({column("BillCode", QStringLiteral("单据编码"), T),
                            column("dDate", QStringLiteral("送货日期"), D),
                            column("SXMan", QStringLiteral("经手人"), T),
                            column("UnitCode", QStringLiteral("客户编码"), T),
                            column("TheUnit", QStringLiteral("客户名称"), T),
                            column("UnitAddr", QStringLiteral("客户联系地址"), T),
                            column("UnitPhone", QStringLiteral("客户联系电话"), T),
                            column("UnitMan", QStringLiteral("客户收货人"), T),
                            column("DBillCode", QStringLiteral("订单号"), T),
                            column("BillMoney", QStringLiteral("单据金额"), N),
                            column("YhMoney", QStringLiteral("优惠金额"), N),
                            column("YsMoney", QStringLiteral("本单应收"), N),
                            column("GetedMoney", QStringLiteral("已收金额"), N),
                            column("SxNote", QStringLiteral("摘要说明"), T),
                            column("IsOver", QStringLiteral("结算状态"), B),
                            column("IsSH", QStringLiteral("审核状态"), B),
                            column("IsPrint", QString(), B, false),
                            column("OperMan", QStringLiteral("操作员"), T),
                            column("InputDate", QStringLiteral("录入时间"), D),
                            column("LastDate", QStringLiteral("最后修改时间"), D),
                            column("IsFp", QStringLiteral("开票状态"), B),
                            column("FpCode", QStringLiteral("发票号码"), T),
                            column("SHMan", QStringLiteral("审核人"), T),
                            column("WlUnit", QStringLiteral("承运单位"), T),
                            column("WLMan", QStringLiteral("承运人"), T),
                            column("WLPhone", QStringLiteral("承运联系电话"), T),
                            column("WLBillCode", QStringLiteral("承运单号"), T),
                            column("WLMoney", QStringLiteral("运费"), N),
                            column("NoGet", QStringLiteral("应收余额"), N),
                            column("BillQty", QStringLiteral("合计数量"), N),
                            column("MoneyType", QStringLiteral("结算方式"), T),
                            column("ShType", QStringLiteral("提贷方式"), T)});
    // A busy month holds thousands of notes: the grid reads the rows it
    // shows and asks the database for the totals.
    DBGridMain->setFetchOnDemand(true);
    // Totals shown for these columns; with fetch on demand they come from the database, not from
    // the rows read so far.
    DBGridMain->setSumFields({QStringLiteral("BillQty"), QStringLiteral("BillMoney"),
                              QStringLiteral("YhMoney"), QStringLiteral("YsMoney"),
                              QStringLiteral("GetedMoney"), QStringLiteral("WLMoney"),
                              QStringLiteral("NoGet")});
    // The upper grid shows the notes; DBGridEh1 below shows dm->dsQrySXCH2, the lines of the
    // current note as AfterScroll opens them.
    DBGridMain->bindDataSet(dm->dsQrySXCH1);

    DBGridEh1->setColumns(
        {column("ID", QString(), N, false), column("BillCode", QString(), T, false),
         column("SH", QStringLiteral("序号"), N), column("SpCode", QStringLiteral("货品编码"), T),
         column("SpName", QStringLiteral("货品名称"), T), column("SpKg", QStringLiteral("规格型号"), T),
         column("SpDW", QStringLiteral("单位"), T), column("SpColor", QString(), T, false),
         column("SpQty", QStringLiteral("数量"), N), column("SpPrice", QStringLiteral("单价"), N),
         column("SpMoney", QStringLiteral("金额"), N), column("JK", QString(), N, false),
         column("JKPrice", QString(), N, false), column("SpNote", QStringLiteral("备注"), T)});
    DBGridEh1->setSumFields({QStringLiteral("SpQty"), QStringLiteral("SpMoney")});
    DBGridEh1->bindDataSet(dm->dsQrySXCH2);

    // The four views join the state options' group: one mark among seven.
    auto *radios = RadioGroup1->layout();
    btnIsFp = new QRadioButton(QStringLiteral("查看已开票单据"), RadioGroup1);
    btnIsFp->setObjectName(QStringLiteral("btnIsFp"));
    btnIsNoFp = new QRadioButton(QStringLiteral("查看未开票单据"), RadioGroup1);
    btnIsNoFp->setObjectName(QStringLiteral("btnIsNoFp"));
    btnOvered = new QRadioButton(QStringLiteral("查看已结算单据"), RadioGroup1);
    btnOvered->setObjectName(QStringLiteral("btnOvered"));
    btnNoOver = new QRadioButton(QStringLiteral("查看未结算单据"), RadioGroup1);
    btnNoOver->setObjectName(QStringLiteral("btnNoOver"));
    for (QRadioButton *r : {btnIsFp, btnIsNoFp, btnOvered, btnNoOver}) {
        radios->addWidget(r);
        stateGroup->addButton(r);
    }
    // The invoice views leave FSearchObj.FBs as it was; only the settlement views below force it
    // to confirmed.
    connect(btnIsFp, &QRadioButton::clicked, this, [this] { search(); });
    connect(btnIsNoFp, &QRadioButton::clicked, this, [this] { search(); });
    // Settled and unsettled views list confirmed notes only.
    connect(btnOvered, &QRadioButton::clicked, this, [this] {
        FSearchObj.FBs = bsComfir;
        search();
    });
    connect(btnNoOver, &QRadioButton::clicked, this, [this] {
        FSearchObj.FBs = bsComfir;
        search();
    });

    btnOver = addToolButton(ttBar, "btnOver", QStringLiteral("结算"));
    // Beside "去审": settling comes after confirming.
    if (auto *bar = static_cast<QHBoxLayout *>(ttBar->layout())) {
        // Moved from where addToolButton put it to just right of btnNoSh; if btnNoSh were not in
        // this layout, indexOf would give -1 and the button would go first.
        bar->removeWidget(btnOver);
        bar->insertWidget(bar->indexOf(btnNoSh) + 1, btnOver);
    }
    OverMenu = new QMenu(this);
    OverMenu->setObjectName(QStringLiteral("OverMenu"));
    N19 = OverMenu->addAction(QStringLiteral("结算当前选中的单据"));
    N19->setObjectName(QStringLiteral("N19"));
    N20 = OverMenu->addAction(QStringLiteral("批量结算当前所有单据"));
    N20->setObjectName(QStringLiteral("N20"));
    btnOver->setMenu(OverMenu);
    // A click opens the menu at once; the button has no action of its own.
    btnOver->setPopupMode(QToolButton::InstantPopup);
    // A refused right disables "结算"; its items then do nothing either.
    connect(N19, &QAction::triggered, this, [this] {
        if (btnOver->isEnabled())
            N19Click();
    });
    connect(N20, &QAction::triggered, this, [this] {
        if (btnOver->isEnabled())
            N20Click();
    });

    PopupMenu->addSeparator();
    N21 = PopupMenu->addAction(QStringLiteral("为当前客户开单"));
    N21->setObjectName(QStringLiteral("N21"));
    // Opening a new note needs the right to "新开单".
    connect(N21, &QAction::triggered, this, [this] {
        if (btnAdd->isEnabled())
            N21Click();
    });

    // Every change of the current note reloads its lines, for as long as
    // this window exists.
    connect(dm->dsQrySXCH1, &DataSet::currentRowChanged, this, &TfrmSXCH::AfterScroll);

    // Single-shot: notesChangedElsewhere starts it only when it is idle, and showLiveChanges
    // restarts it itself when it has to wait.
    m_liveTimer = new QTimer(this);
    m_liveTimer->setSingleShot(true);
    connect(m_liveTimer, &QTimer::timeout, this, &TfrmSXCH::showLiveChanges);
    // Kept so that the destructor turns off the watch turned on here.
    m_liveSource = dm;
    connect(dm, &Tdm::notesChangedElsewhere, this, &TfrmSXCH::notesChangedElsewhere);
    dm->watchNoteChanges(true);

    initialSearch();
}

TfrmSXCH::~TfrmSXCH()
{
    if (m_liveSource)
        m_liveSource->watchNoteChanges(false);
}

void TfrmSXCH::notesChangedElsewhere()
{
    // The flag records that a reread is owed even while the timer runs. The timer is not
    // restarted, so the first change of a burst fixes the wait: changes at 0, 100 and 250 ms lead
    // to one read at 300 ms.
    m_liveStale = true;
    if (!m_liveTimer->isActive())
        m_liveTimer->start(LiveGatherMs);
}

TfrmSXCH::LiveState TfrmSXCH::liveRefreshState() const
{
    // A list not read (a refused search) is read by the next search; after
    // a lost connection the reconnection reads every open list again.
    if (!dm->dsQrySXCH1->isOpen() || !dm->isConnected())
        return LiveState::Never;
    // Reasons to wait: the window is hidden, a batch settlement runs, a transaction is open on the
    // connection, or a modal dialog or popup is open. The list is read once none of these holds.
    if (!isVisible() || m_batchRunning || TransactionRunning(dm->connectionName()) ||
        QApplication::activeModalWidget() || QApplication::activePopupWidget())
        return LiveState::Later;
    // The nearest MDI subwindow decides: in an MDI area but not its current subwindow means wait.
    // A window that has no subwindow above it counts as current.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (auto *sub = qobject_cast<QMdiSubWindow *>(w)) {
            if (sub->mdiArea() && sub->mdiArea()->currentSubWindow() != sub)
                return LiveState::Later;
            break;
        }
    }
    return LiveState::Now;
}

void TfrmSXCH::showLiveChanges()
{
    // A timer that fires after an earlier reread has cleared the flag does nothing.
    if (!m_liveStale)
        return;
    switch (liveRefreshState()) {
    case LiveState::Later:
        // Asks again after LiveRetryMs; m_liveStale stays set meanwhile.
        m_liveTimer->start(LiveRetryMs);
        return;
    case LiveState::Never:
        m_liveStale = false;
        return;
    case LiveState::Now:
        break;
    }
    // Cleared before the read, so a change reported from here on sets it again and schedules
    // another read.
    m_liveStale = false;
    // The rows on screen are read again, the grid kept where the operator
    // left it; the current note stays current (its row may have moved), and
    // its lines and the totals are read again with it.
    DataSet *ds = dm->dsQrySXCH1;
    QTableView *view = DBGridMain->view();
    const int top = view->verticalScrollBar()->value();
    const int left = view->horizontalScrollBar()->value();
    // The rows down to the last visible one must exist again after the reopen. If the viewport
    // reaches below the last row, rowAt gives -1 and every row the grid holds is needed.
    int bottom = view->rowAt(view->viewport()->height() - 1);
    if (bottom < 0)
        bottom = DBGridMain->rowCount() - 1;
    // A failure is only logged, with the flag already cleared; the list stays as read until the
    // next search or reported change.
    if (!ds->reopen(QStringLiteral("BillCode"))) {
        AppLog::write(QStringLiteral("数据库"),
                      QStringLiteral("未能重新读取送货单据列表：") + ds->lastSqlError().text());
        return;
    }
    // The reopened set holds only its first rows, so more are fetched until the old bottom row
    // exists or nothing is left; otherwise the restored scroll value would be clamped to the
    // shorter list.
    while (DBGridMain->rowCount() <= bottom && DBGridMain->fetchMoreRows()) {
    }
    // Layout first, so the scroll bars have their full range before the old positions are set
    // back.
    view->doItemsLayout();
    view->verticalScrollBar()->setValue(top);
    view->horizontalScrollBar()->setValue(left);
}

void TfrmSXCH::FormClose()
{
    TfrmBaseDataLeftManager::FormClose();
    // The lines set is closed too, after the base close.
    dm->dsQrySXCH2->close();
}

void TfrmSXCH::FillComboBoxField()
{
    // Offers exactly the columns searchColumn accepts, so each field the box offers passes it.
    for (const TFieldObj &f : searchFields())
        addSearchField(f.FEnName, f.FChName);
}

void TfrmSXCH::SearchRecord(const QString &ABeginDate, const QString &AEndDate, const QString &AFieldName,
                            const QString &AFieldValue, bool ALike, TBillState ABs)
{
    const SqlDialect &dialect = dm->dialect();
    // Dates arrive as text in this form; text in another form gives an invalid QDate, which is
    // passed to dayStartParam and dayEndParam as it is.
    const QString fmt = QStringLiteral("yyyy-MM-dd");
    QVariantMap params;
    // Whole days: from the first day's start to the last day's end.
    QString where = QStringLiteral(" WHERE dDate BETWEEN :dBegin AND :dEnd");
    params.insert(QStringLiteral(":dBegin"),
                  SqlDialect::dayStartParam(QDate::fromString(ABeginDate.trimmed(), fmt)));
    params.insert(QStringLiteral(":dEnd"),
                  SqlDialect::dayEndParam(QDate::fromString(AEndDate.trimmed(), fmt)));

    // An unknown field or an empty value adds no field condition; the dates and states still
    // filter.
    const QString field = searchColumn(AFieldName);
    const QString value = AFieldValue.trimmed();
    if (!field.isEmpty() && !value.isEmpty()) {
        if (ALike && field == QLatin1String("TheUnit")) {
            // The customer is also found by the quick codes of every reading
            // of its name.
            where += QStringLiteral(" AND (%1 OR UnitCode IN (SELECT CusCode FROM ZlCustom WHERE %2 OR %3))")
                         .arg(dialect.containsTest(field, QStringLiteral(":fieldValue")),
                              dialect.containsTest(QStringLiteral("IMCode"), QStringLiteral(":cusCode")),
                              dialect.containsTest(QStringLiteral("IMCodeAll"), QStringLiteral(":cusCodes")));
            // The same pattern is bound under three names, one for each placeholder in the text.
            params.insert(QStringLiteral(":fieldValue"), SqlDialect::containsPattern(value));
            params.insert(QStringLiteral(":cusCode"), SqlDialect::containsPattern(value));
            params.insert(QStringLiteral(":cusCodes"), SqlDialect::containsPattern(value));
        } else if (ALike) {
            where += QStringLiteral(" AND ") + dialect.containsTest(field, QStringLiteral(":fieldValue"));
            params.insert(QStringLiteral(":fieldValue"), SqlDialect::containsPattern(value));
        } else {
            where += QStringLiteral(" AND ") + field + QStringLiteral(" = :fieldValue");
            // An exact match compares the trimmed value as given, with no pattern.
            params.insert(QStringLiteral(":fieldValue"), value);
        }
    }

    // bsComfir keeps confirmed notes and bsCancel unconfirmed ones; any other state adds no IsSH
    // condition.
    if (ABs == bsComfir)
        where += QStringLiteral(" AND IsSH=") + dialect.boolLiteral(true);
    else if (ABs == bsCancel)
        where += QStringLiteral(" AND IsSH=") + dialect.boolLiteral(false);

    // The seven options are exclusive, so at most one of these four views adds a condition here.
    if (btnIsFp->isChecked())
        where += QStringLiteral(" AND IsFp=") + dialect.boolLiteral(true);
    else if (btnIsNoFp->isChecked())
        where += QStringLiteral(" AND IsFp=") + dialect.boolLiteral(false);

    if (btnOvered->isChecked())
        where += QStringLiteral(" AND IsOver=") + dialect.boolLiteral(true);
    else if (btnNoOver->isChecked())
        where += QStringLiteral(" AND IsOver=") + dialect.boolLiteral(false);

    DataSet *ds = dm->dsQrySXCH1;
    // Only the text before WHERE is kept, so each search replaces the previous condition instead
    // of adding to it. The values are bound after setSql.
    ds->setSql(SqlBeforeWhere(ds->sql()) + where);
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        ds->bindValue(it.key(), it.value());
    // A refused search is reported as every list reports its loading errors.
    if (!ds->open()) {
        ShowError(ds->lastError(), ErrorCaption);
        return;
    }
    // Display formats are set only after a successful open.
    for (const QString &f : moneyFields())
        DBGridMain->setDisplayFormat(f, SysVar.MoneySet);
}

void TfrmSXCH::AfterScroll()
{
    DataSet *lines = dm->dsQrySXCH2;
    const QString code = dm->dsQrySXCH1->value(QStringLiteral("BillCode")).toString();
    // The lines of the current note, in SH (序号) order. The WHERE is replaced on each call, as for
    // the list.
    lines->setSql(SqlBeforeWhere(lines->sql()) + QStringLiteral(" WHERE BillCode = :billCode ORDER BY SH"));
    lines->bindValue(QStringLiteral(":billCode"), code);
    // A failed read is reported, and the display formats are left as they were.
    if (!lines->open()) {
        ShowError(lines->lastError(), ErrorCaption);
        return;
    }
    DBGridEh1->setDisplayFormat(QStringLiteral("SpQty"), SysVar.CountSet);
    DBGridEh1->setDisplayFormat(QStringLiteral("SpPrice"), SysVar.PriceSet);
    DBGridEh1->setDisplayFormat(QStringLiteral("SpMoney"), SysVar.MoneySet);
}

bool TfrmSXCH::hasCurrentNote() const
{
    const DataSet *ds = dm->dsQrySXCH1;
    // The guard of each action: the list is open and has a current row.
    return ds->isOpen() && ds->currentRow() >= 0;
}

bool TfrmSXCH::currentIsConfirmed() const
{
    return dm->dsQrySXCH1->value(QStringLiteral("IsSH")).toBool();
}

void TfrmSXCH::RefreshRecord()
{
    // Scoped objects that hold for the whole reset and search.
    WaitCursor cursor;
    ProgressNote note;
    const QDate today = Clock::today();
    // Back to the initial filter for today's date.
    FSearchObj = TSearchObj::initial(today);
    // The period lists, the search boxes and the options show the filter
    // the list is read with: this month, no field, every state.
    lsbYear->setCurrentRow(lsbYear->count() - 1); // 今年
    // Month rows count from 0: March is row 2.
    lsbMonth->setCurrentRow(today.month() - 1);
    edtKey->clear();
    cbxLike->setChecked(false);
    // An invoice or settlement view stays marked: it is still applied.
    if (!btnIsFp->isChecked() && !btnIsNoFp->isChecked() && !btnOvered->isChecked() &&
        !btnNoOver->isChecked())
        btnAll->setChecked(true);
    search();
}

void TfrmSXCH::showWritten(const QString &billCode)
{
    // The one note is read again with the list's own condition; the rest
    // of the list stays as read until the operator searches.
    DataSet *ds = dm->dsQrySXCH1;
    // If the single row cannot be read again, the whole list is read instead, keeping the current
    // note by BillCode.
    if (!ds->refreshRow(QStringLiteral("BillCode"), billCode))
        ds->reopen(QStringLiteral("BillCode"));
}

void TfrmSXCH::runEntry(EntryMode mode, const QString &billCode, const NotePresets &presets)
{
    // Exceptions from opening or running the entry window are shown here rather than passed on to
    // the caller.
    try {
        openEntry(mode, billCode, presets);
    } catch (const std::exception &e) {
        ShowError(QStringLiteral("打开窗体失败。") + QString::fromStdString(e.what()), ErrorCaption);
    }
}

void TfrmSXCH::openEntry(EntryMode mode, const QString &billCode, const NotePresets &presets)
{
    // The entry window is a local object, destroyed when the chosen call returns.
    TfrmSXCHBill bill(this);
    switch (mode) {
    case EntryMode::Add:
        // Only Add uses the presets; Edit and View read the note by billCode.
        bill.strCusCode = presets.strCusCode;
        bill.strCusName = presets.strCusName;
        bill.strCusAddr = presets.strCusAddr;
        bill.strCusMan = presets.strCusMan;
        bill.strCusPhone = presets.strCusPhone;
        bill.strMoneyType = presets.strMoneyType;
        bill.strSHType = presets.strSHType;
        bill.strDBillCode = presets.strDBillCode;
        bill.strNote = presets.strNote;
        bill.AddRecord();
        break;
    case EntryMode::Edit:
        bill.EditRecord(billCode);
        break;
    case EntryMode::View:
        bill.ViewRecord(billCode);
        break;
    }
}

void TfrmSXCH::openPrint(const QString &billCode)
{
    TfrmBillReport report(this);
    report.setBillCode(billCode);
    report.exec();
}

void TfrmSXCH::AddRecord()
{
    // Default presets: a blank note.
    runEntry(EntryMode::Add, QString());
}

void TfrmSXCH::EditRecord()
{
    if (!hasCurrentNote()) {
        ShowWarning(NoNote, Warning);
        return;
    }
    if (currentIsConfirmed()) {
        ShowWarning(QStringLiteral("已审核的单据不能修改，请去审后再修改。"), Warning);
        return;
    }
    const QString code = dm->dsQrySXCH1->text(QStringLiteral("BillCode"));
    if (code.isEmpty()) {
        ShowWarning(QStringLiteral("单据编号不能为空。"), Warning);
        return;
    }
    // The entry window reads the note from the database; one that another
    // workstation changed since this list read it is not what the operator
    // chose to edit.
    NoteHeader stored;
    QString error;
    const bool found = NoteStore::loadHeader(*dm, code, &stored, &error);
    // Not found with no error text means the note is gone, and it is handled as changed below; an
    // error text means the read itself failed.
    if (!found && !error.isEmpty()) {
        ShowError(QStringLiteral("打开窗体失败。") + error, ErrorCaption);
        return;
    }
    // The stored header must match what the row shows, local values included, or editing is
    // refused and the list is read again.
    if (!found || !NoteStore::sameStoredHeader(stored, currentHeader())) {
        refuseChanged();
        return;
    }
    runEntry(EntryMode::Edit, code);
}

NoteHeader TfrmSXCH::currentHeader() const
{
    return listedHeader(dm->dsQrySXCH1, dm->dsQrySXCH1->currentRow());
}

void TfrmSXCH::refuseChanged()
{
    // Read again keeping the current note by BillCode, so the operator sees the stored state
    // before trying again.
    ShowWarning(NoteStore::changedElsewhereText(), Warning);
    dm->dsQrySXCH1->reopen(QStringLiteral("BillCode"));
}

void TfrmSXCH::ViewRecord()
{
    if (!hasCurrentNote()) {
        ShowWarning(NoNote, Warning);
        return;
    }
    const QString code = dm->dsQrySXCH1->text(QStringLiteral("BillCode"));
    if (code.isEmpty()) {
        ShowWarning(QStringLiteral("单据编号不能为空。"), Warning);
        return;
    }
    runEntry(EntryMode::View, code);
}

void TfrmSXCH::N21Click()
{
    NotePresets p;
    // With no current note, the new note opens without presets.
    if (hasCurrentNote()) {
        const DataSet *ds = dm->dsQrySXCH1;
        auto v = [ds](const char *field) { return ds->value(QString::fromLatin1(field)).toString(); };
        p.strCusName = v("TheUnit");
        p.strCusCode = v("UnitCode");
        p.strCusMan = v("UnitMan");
        p.strCusPhone = v("UnitPhone");
        p.strCusAddr = v("UnitAddr");
        p.strMoneyType = v("MoneyType");
        p.strSHType = v("SHType");
        p.strDBillCode = v("DBillCode");
        p.strNote = v("sxnote");
    }
    runEntry(EntryMode::Add, QString(), p);
}

void TfrmSXCH::DelRecord()
{
    if (!hasCurrentNote()) {
        ShowWarning(NoNote, Warning);
        return;
    }
    if (currentIsConfirmed()) {
        ShowWarning(QStringLiteral("单据已审核不能删除，请去审后再删除。"), Warning);
        return;
    }
    if (!AskYesNo(QStringLiteral("是否真的要删除当前选中的货品送货单？"), Question))
        return;
    QString error;
    // The header as seen lets deleteNote return Changed when the stored note differs from it.
    switch (NoteStore::deleteNote(*dm, currentHeader(), &error)) {
    case NoteStore::WriteResult::Changed:
        refuseChanged();
        return;
    case NoteStore::WriteResult::Failed:
        ShowError(QStringLiteral("单据删除失败。错误信息：") + error, ErrorCaption);
        return;
    case NoteStore::WriteResult::Done:
        break;
    }
    // Reopened with no key: the deleted note no longer exists to stay current.
    dm->dsQrySXCH1->reopen();
    ShowInfo(QStringLiteral("已成功删除本张单据信息。"), Notice);
}

void TfrmSXCH::PrintRecord()
{
    if (!hasCurrentNote()) {
        ShowWarning(QStringLiteral("没有数据可打印。"), Warning);
        return;
    }
    const QString code = dm->dsQrySXCH1->text(QStringLiteral("BillCode"));
    // A row with an empty code prints nothing, with no message.
    if (!code.isEmpty())
        openPrint(code);
}

NoteStore::WriteResult TfrmSXCH::setConfirmed(bool confirmed, QString *error)
{
    const NoteHeader seen = currentHeader();
    // SysVar.UserName is passed with the change; on Done only this note's row is read again.
    const NoteStore::WriteResult r = NoteStore::setConfirmed(*dm, seen, confirmed, SysVar.UserName, error);
    if (r == NoteStore::WriteResult::Done)
        showWritten(seen.billCode);
    return r;
}

void TfrmSXCH::ConfirRecord()
{
    if (!hasCurrentNote()) {
        ShowInfo(NoNoteInfo, Notice);
        return;
    }
    if (currentIsConfirmed()) {
        ShowWarning(QStringLiteral("单据已经处于审核状态，不需执行此操作。"), Warning);
        return;
    }
    QString error;
    // Changed and Failed leave the row as listed; Done has already been shown by setConfirmed.
    switch (setConfirmed(true, &error)) {
    case NoteStore::WriteResult::Changed:
        refuseChanged();
        return;
    case NoteStore::WriteResult::Failed:
        ShowError(QStringLiteral("单据审核失败。") + error, ErrorCaption);
        return;
    case NoteStore::WriteResult::Done:
        break;
    }
    ShowInfo(QStringLiteral("单据审核成功。"), Notice);
}

void TfrmSXCH::CancelRecord()
{
    if (!hasCurrentNote()) {
        ShowInfo(NoNoteInfo, Notice);
        return;
    }
    if (!currentIsConfirmed()) {
        ShowWarning(QStringLiteral("单据已经处于未审核状态，不需执行此操作。"), Warning);
        return;
    }
    // A note being saved on the shared connection: its transaction would
    // take this change with it.
    if (TransactionRunning(dm->ADOCon().connectionName())) {
        ShowInfo(QStringLiteral("系统正在忙...请稍后再试。"), Notice);
        return;
    }
    QString error;
    switch (setConfirmed(false, &error)) {
    case NoteStore::WriteResult::Changed:
        refuseChanged();
        return;
    case NoteStore::WriteResult::Failed:
        ShowError(QStringLiteral("单据去审失败。") + error, ErrorCaption);
        return;
    case NoteStore::WriteResult::Done:
        break;
    }
    ShowInfo(QStringLiteral("单据去审成功。"), Notice);
}

void TfrmSXCH::N19Click()
{
    if (!hasCurrentNote()) {
        ShowWarning(NoNote, Warning);
        return;
    }
    DataSet *ds = dm->dsQrySXCH1;
    if (!currentIsConfirmed()) {
        ShowWarning(QStringLiteral("当前单据未审核，请审核后再结算。"), Warning);
        return;
    }
    // The settled flag is read from the listed row, which includes a local value set by an earlier
    // settlement.
    if (ds->value(QStringLiteral("IsOver")).toBool()) {
        ShowWarning(QStringLiteral("当前单据已经结算，不需要再执行此操作。"), Warning);
        return;
    }
    QString error;
    NoteHeader stored;
    // settleNote fills stored with the header as written; showSettled then puts its paid amount
    // and settled flag into the row.
    switch (NoteStore::settleNote(*dm, currentHeader(), &error, &stored)) {
    case NoteStore::WriteResult::Changed:
        refuseChanged();
        return;
    case NoteStore::WriteResult::Failed:
        ShowWarning(QStringLiteral("结算失败：") + error, Warning);
        return;
    case NoteStore::WriteResult::Done:
        break;
    }
    // The row shows what was posted; its balance is computed by the query
    // and changes with the next search.
    showSettled(ds->currentRow(), stored);
    ShowInfo(QStringLiteral("结算成功。"), Notice);
}

void TfrmSXCH::showSettled(int row, const NoteHeader &stored)
{
    DataSet *ds = dm->dsQrySXCH1;
    // Local values only: the set is not read again, and listedHeader includes these values in the
    // next comparison with the store.
    ds->setLocalValue(row, QStringLiteral("GetedMoney"), stored.getedMoney.toDouble());
    ds->setLocalValue(row, QStringLiteral("IsOver"), stored.isOver);
}

void TfrmSXCH::N20Click()
{
    // One batch at a time: a click or shortcut that reaches this while a
    // batch runs does nothing.
    if (m_batchRunning)
        return;
    // Set before any early return; the scope guard clears it on every return, including those for
    // no note or a "No" answer. liveRefreshState waits while it is set.
    m_batchRunning = true;
    const auto finished = qScopeGuard([this] { m_batchRunning = false; });

    if (!hasCurrentNote()) {
        ShowWarning(NoNote, Warning);
        return;
    }
    if (!AskYesNo(QStringLiteral("是否要执行批量结算？\n提示：只有审核了的单据才会列入批量结算中，\n"
                                 "没审核的单据将会跳过批量结算操作。"),
                  Question))
        return;
    DataSet *ds = dm->dsQrySXCH1;
    QList<NoteHeader> seen;
    QHash<QString, int> rowOf;
    QList<NoteHeader> settled;
    QString error;
    NoteStore::WriteResult result;
    {
        // Modal while it runs: the register takes no clicks until the batch is over.
        TaskProgress progress(QStringLiteral("frmSettleProgress"), QStringLiteral("批量结算"),
                              QStringLiteral("正在读取单据，请稍候……"), false, this);
        // Every row the set holds is taken as the operator saw it; rowOf maps each code back to
        // its row, and a repeated code maps to its last row.
        const int rows = ds->recordCount();
        seen.reserve(rows);
        for (int r = 0; r < rows; ++r) {
            seen << listedHeader(ds, r);
            rowOf.insert(seen.last().billCode, r);
        }
        progress.setText(QStringLiteral("正在批量结算单据，请稍候……"));
        // The callback steps the dialog, which closes at the end of this block, before any message
        // is shown.
        result = NoteStore::settleNotes(*dm, seen, &settled, &error,
                                        [&progress](int done, int total) { progress.step(done, total); });
    }
    // Changed refuses the batch: the list is read again instead of marking any rows.
    if (result == NoteStore::WriteResult::Changed) {
        refuseChanged();
        return;
    }
    // Notes settled before a failure are still shown as settled, and then the error is reported.
    for (const NoteHeader &h : std::as_const(settled))
        showSettled(rowOf.value(h.billCode), h);
    if (!error.isEmpty()) {
        ShowWarning(QStringLiteral("结算失败：") + error, Warning);
        return;
    }
    // After full success the list returns to its first row.
    ds->first();
    ShowInfo(QStringLiteral("单据结算成功。"), Notice);
}
