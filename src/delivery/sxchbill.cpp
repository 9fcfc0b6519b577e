/*
 * The entry window for one delivery note. It builds the header (customer, two collapsible contact
 * and logistics panels, invoice and remark) and the footer (totals, discount, received, a
 * last-price hint) around the line grid, and opens in add, edit or view mode. Stored notes are
 * read through NoteStore. Every write (insertNote, updateNote, setConfirmed) is checked against
 * m_seen, the header as this window last read or stored it, so a note changed on another
 * workstation is refused. screenState snapshots taken into m_cleanState after each load are what
 * isModified compares with. The totals are held as rounded values by showTotals and read back by
 * noteFromScreen.
 */
#include "sxchbill.h"

#include "billreport.h"
#include "clock.h"
#include "dataset.h"
#include "dberror.h"
#include "editcustom.h"
#include "formutil.h"
#include "group.h"
#include "inifile.h"
#include "lookuputil.h"
#include "prompter.h"
#include "queryprice.h"
#include "rights.h"
#include "selectcustom.h"
#include "sqldialect.h"
#include "sysvar.h"
#include "tdm.h"
#include "textutil.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QToolButton>
#include <QVBoxLayout>

// When set, PrintBill hands the window and the note number to this function instead of opening the
// report window; the check that the note is stored still runs first.
std::function<void(QWidget *, const QString &)> TfrmSXCHBill::printWindowHook;

namespace {

// Message captions shared by every warning, question, error and hint in this file.
const QString WarnCaption = QStringLiteral("系统警告");
const QString AskCaption = QStringLiteral("系统询问");
const QString ErrorCaption = QStringLiteral("错误提示");
const QString InfoCaption = QStringLiteral("友情提示");

// The discount and received boxes take digits and "." only (and the
// editing keys).
class MoneyKeyFilter : public QObject {
public:
    using QObject::QObject;
    // Returning true swallows the key press. Keys that carry no text (arrows, Delete, Home) and
    // the editing keys listed below pass through untouched, so only typed characters are judged.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            const QString t = key->text();
            // Backspace, Tab and Return produce control-character text, so they must be let
            // through by key code or the character test would reject them.
            if (!t.isEmpty() && key->key() != Qt::Key_Backspace && key->key() != Qt::Key_Tab &&
                key->key() != Qt::Key_Backtab && key->key() != Qt::Key_Return &&
                key->key() != Qt::Key_Enter) {
                // One bad character rejects the whole text of the event; for example, "1a" from an
                // input method is dropped entirely. isDigit alone would also accept full-width and
                // other scripts' digits, and the below-128 test keeps only 0 to 9. A minus sign is
                // refused as well.
                for (QChar c : t)
                    if (!(c.isDigit() && c.unicode() < 128) && c != QLatin1Char('.'))
                        return true;
            }
        }
        // Everything that was not rejected goes on to the line edit's normal handling.
        return QObject::eventFilter(watched, event);
    }
};

// Every money box in this window is written through the account set's money pattern, so what is
// shown matches what showTotals rounds and holds.
QString moneyText(const Money &m)
{
    return m.format(SysVar.MoneySet);
}

} // namespace

// The header and footer must exist before the grid settings and the keyboard order, which refer to
// their widgets. The grid does not offer row insertion, and the line number, goods name and amount
// are not typed: the name follows the goods code and the amount is calculated.
TfrmSXCHBill::TfrmSXCHBill(QWidget *parent) : TfrmBaseBillInput(parent)
{
    setObjectName(QStringLiteral("frmSXCHBill"));
    buildHeader();
    buildFooter();
    mmAddRow->setVisible(false);
    mmAddRow->setEnabled(false);
    lineModel()->setEditableColumns({ColCode, ColKg, ColDw, ColQty, ColPrice, ColNote});
    strGrid->setNumericColumns({ColQty, ColPrice, ColMoney});
    // One width per grid column, in column order; the array size is tied to GridCols.
    static const int widths[GridCols] = {40, 93, 139, 131, 61, 64, 65, 84, 158};
    for (int c = 0; c < GridCols; ++c)
        strGrid->setColWidth(c, widths[c]);
    InitGrid();
    // The typed amounts are number boxes: their text is selected as they
    // take the focus, and "15" shows as the amount 15.00 once typed.
    for (QLineEdit *e : {edtYhMoney, edtGetedMoney, edtWlMoney}) {
        e->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        // The text is replaced only when it differs from the formatted amount, so a box already in
        // the pattern keeps its cursor and emits no further change.
        connect(e, &QLineEdit::editingFinished, this, [e] {
            const QString shown = moneyText(Money::parse(e->text()));
            if (e->text() != shown)
                e->setText(shown);
        });
    }
    // Runs last because the tab chain names widgets from both the header and the footer.
    applyInputMethod();
    setKeyboardOrder();
}

// Tab walks the header as it reads, left to right and row by row, then the
// lines, the typed money boxes, the scanner box and the buttons. The boxes
// the program fills itself (number, totals, amount due) are left out of the
// walk; they still take the focus when clicked or when a check points at them.
void TfrmSXCHBill::setKeyboardOrder()
{
    for (QWidget *w : {static_cast<QWidget *>(edtCode), static_cast<QWidget *>(edtMoney),
                       static_cast<QWidget *>(edtBillQty), static_cast<QWidget *>(edtYsMoney)})
        w->setFocusPolicy(Qt::ClickFocus);
    // The widgets are chained pairwise in list order; a widget left out of the list keeps whatever
    // place Qt gives it.
    const QList<QWidget *> order = {
        CheckBox1,     CheckBox2,  dDate,     edtEmp,      edtMoneyType, edtCustomName, edtDBillCode,
        edtSHType,     edtCusAddr, edtCusMan, edtCusPhone, edtWLUnit,    edtUnitMan,    edtWLPhone,
        edtWLBillCode, edtWlMoney, edtFpCode, edtRemark,   strGrid,      edtYhMoney,    edtGetedMoney,
        edtSn,         btnAdd,     btnSave,   btnPrint,    btnSh,        btnClose};
    // Starting at 1 links each widget to its predecessor, so the chain runs unbroken from the
    // first check box to the close button.
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order.at(i - 1), order.at(i));
}

// Header rows, top to bottom: the two panel switches and the note number; a three-column grid of
// field pairs; the customer contact panel; the logistics panel; and the invoice and remark row.
// Widgets not created here (number, date, employee, invoice, remark and their labels) are only
// placed.
void TfrmSXCHBill::buildHeader()
{
    auto edit = [this](const char *name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    // The customer box is read-only, so its "code)name" text comes only through the picker button;
    // the code is later split at ")" to get the customer code and name.
    auto buttonEdit = [this](const char *name, bool readOnly) {
        auto *e = new ButtonEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setReadOnly(readOnly);
        return e;
    };
    edtMoneyType = buttonEdit("edtMoneyType", false);
    edtCustomName = buttonEdit("edtCustomName", true);
    edtDBillCode = edit("edtDBillCode");
    edtSHType = buttonEdit("edtSHType", false);
    edtCusAddr = edit("edtCusAddr");
    edtCusMan = edit("edtCusMan");
    edtCusPhone = edit("edtCusPhone");
    edtWLUnit = buttonEdit("edtWLUnit", false);
    edtUnitMan = edit("edtUnitMan");
    edtWLPhone = edit("edtWLPhone");
    edtWLBillCode = edit("edtWLBillCode");
    edtWlMoney = edit("edtWlMoney");

    CheckBox1 = new QCheckBox(QStringLiteral("使用物流信息"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox2 = new QCheckBox(QStringLiteral("使用客户联系信息"), this);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));

    auto *top = new QHBoxLayout;
    top->addWidget(CheckBox1);
    top->addWidget(CheckBox2);
    top->addStretch(1);
    top->addWidget(edtCodeLabel);
    top->addWidget(edtCode);
    edtCode->setFixedWidth(200);
    headerLayout()->addLayout(top);

    // Each caption label is bound to its box as buddy.
    auto label = [this](const QString &text, QWidget *buddy) { return MakeEditLabel(text, buddy, this); };
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(2);
    grid->addWidget(lblDate, 0, 0);
    grid->addWidget(dDate, 0, 1);
    grid->addWidget(lblEmp, 0, 2);
    grid->addWidget(edtEmp, 0, 3);
    grid->addWidget(label(QStringLiteral("结算方式"), edtMoneyType), 0, 4);
    grid->addWidget(edtMoneyType, 0, 5);
    grid->addWidget(label(QStringLiteral("送货客户"), edtCustomName), 1, 0);
    grid->addWidget(edtCustomName, 1, 1);
    grid->addWidget(label(QStringLiteral("订单号"), edtDBillCode), 1, 2);
    grid->addWidget(edtDBillCode, 1, 3);
    grid->addWidget(label(QStringLiteral("提货方式"), edtSHType), 1, 4);
    grid->addWidget(edtSHType, 1, 5);
    // The field columns take the spare width; the caption columns keep their natural size.
    for (int c : {1, 3, 5})
        grid->setColumnStretch(c, 1);
    headerLayout()->addLayout(grid);

    // Customer contact panel, shown or collapsed by CheckBox2.
    pnlUnit = new QFrame(this);
    pnlUnit->setObjectName(QStringLiteral("pnlUnit"));
    auto *unit = new QHBoxLayout(pnlUnit);
    unit->setContentsMargins(0, 2, 0, 2);
    unit->addWidget(label(QStringLiteral("收货地址"), edtCusAddr));
    unit->addWidget(edtCusAddr, 3);
    unit->addWidget(label(QStringLiteral("收货人"), edtCusMan));
    unit->addWidget(edtCusMan, 1);
    unit->addWidget(label(QStringLiteral("联系电话"), edtCusPhone));
    unit->addWidget(edtCusPhone, 1);
    headerLayout()->addWidget(pnlUnit);

    // Logistics panel, shown or collapsed by CheckBox1.
    pnlWL = new QFrame(this);
    pnlWL->setObjectName(QStringLiteral("pnlWL"));
    auto *wl = new QHBoxLayout(pnlWL);
    wl->setContentsMargins(0, 2, 0, 2);
    wl->addWidget(label(QStringLiteral("承运单位"), edtWLUnit));
    wl->addWidget(edtWLUnit, 2);
    wl->addWidget(label(QStringLiteral("承运人"), edtUnitMan));
    wl->addWidget(edtUnitMan, 1);
    wl->addWidget(label(QStringLiteral("承运电话"), edtWLPhone));
    wl->addWidget(edtWLPhone, 1);
    wl->addWidget(label(QStringLiteral("货运单号"), edtWLBillCode));
    wl->addWidget(edtWLBillCode, 1);
    wl->addWidget(label(QStringLiteral("运费"), edtWlMoney));
    wl->addWidget(edtWlMoney, 1);
    headerLayout()->addWidget(pnlWL);

    auto *notes = new QHBoxLayout;
    edtFpCode->show();
    lblFpCode->show();
    notes->addWidget(lblFpCode);
    notes->addWidget(edtFpCode, 1);
    notes->addWidget(lblRemark);
    notes->addWidget(edtRemark, 3);
    headerLayout()->addLayout(notes);

    connect(edtCustomName, &ButtonEdit::buttonClicked, this, &TfrmSXCHBill::edtCustomNameButtonClick);
    connect(edtWLUnit, &ButtonEdit::buttonClicked, this, &TfrmSXCHBill::edtWLUnitButtonClick);
    connect(edtMoneyType, &ButtonEdit::buttonClicked, this, &TfrmSXCHBill::edtMoneyTypeButtonClick);
    connect(edtSHType, &ButtonEdit::buttonClicked, this, &TfrmSXCHBill::edtSHTypeButtonClick);
    // A click stores the choice; any change of state shows or collapses the panel.
    connect(CheckBox1, &QCheckBox::clicked, this, &TfrmSXCHBill::CheckBox1Click);
    connect(CheckBox2, &QCheckBox::clicked, this, &TfrmSXCHBill::CheckBox2Click);
    // toggled also fires when prepareShow sets the saved state, while clicked fires only on the
    // operator's click, so the ini file is written only for real choices and the panels follow
    // both.
    connect(CheckBox1, &QCheckBox::toggled, this, &TfrmSXCHBill::applyPanels);
    connect(CheckBox2, &QCheckBox::toggled, this, &TfrmSXCHBill::applyPanels);
    // Return moves on from the order number to the remark, and from the remark to the goods-code
    // cell of the first line.
    connect(edtDBillCode, &QLineEdit::returnPressed, this, [this] { edtRemark->setFocus(); });
    connect(edtRemark, &QLineEdit::returnPressed, this, [this] {
        strGrid->setFocus();
        strGrid->setCurrentCell(ColCode, 1);
    });
}

void TfrmSXCHBill::buildFooter()
{
    // The totals and the amount due are read-only; only showTotals writes them.
    auto readOnly = [this](const char *name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setReadOnly(true);
        return e;
    };
    edtMoney = readOnly("edtMoney");
    edtBillQty = readOnly("edtBillQty");
    edtYsMoney = readOnly("edtYsMoney");
    edtYhMoney = new QLineEdit(this);
    edtYhMoney->setObjectName(QStringLiteral("edtYhMoney"));
    edtGetedMoney = new QLineEdit(this);
    edtGetedMoney->setObjectName(QStringLiteral("edtGetedMoney"));
    // One filter serves both typed boxes and is owned by the window. The freight box does not get
    // it.
    auto *filter = new MoneyKeyFilter(this);
    edtYhMoney->installEventFilter(filter);
    edtGetedMoney->installEventFilter(filter);

    auto *row = new QHBoxLayout;
    const QList<QPair<QString, QLineEdit *>> boxes{{QStringLiteral("合计金额"), edtMoney},
                                                   {QStringLiteral("合计数量"), edtBillQty},
                                                   {QStringLiteral("优惠金额"), edtYhMoney},
                                                   {QStringLiteral("本单应收"), edtYsMoney},
                                                   {QStringLiteral("本单已收"), edtGetedMoney}};
    for (const auto &b : boxes) {
        row->addWidget(MakeEditLabel(b.first, b.second, this));
        row->addWidget(b.second, 1);
    }
    footerLayout()->addLayout(row);

    // The hint sits at the top of the footer and stays hidden until a line has a known last price.
    lblLastPrice = new QLabel(this);
    lblLastPrice->setObjectName(QStringLiteral("lblLastPrice"));
    lblLastPrice->setToolTip(QStringLiteral("按 F8 将该价格填入当前行的单价"));
    lblLastPrice->setStyleSheet(QStringLiteral("QLabel { color: #1F5FA8; }"));
    lblLastPrice->hide();
    footerLayout()->insertWidget(0, lblLastPrice);
    // The hint follows the current line and the customer; a line whose goods
    // code changes loses its hint until its goods are entered again.
    connect(strGrid, &NoteLineGrid::cellSelected, this, [this](int, int row) {
        if (row != m_hintRow)
            showLastPrice(row);
    });
    // A different customer means different price history, so the cache is emptied and the current
    // line is asked again.
    connect(edtCustomName, &QLineEdit::textChanged, this, [this] {
        m_lastPrices.clear();
        showLastPrice(strGrid->row());
    });
    connect(lineModel(), &QAbstractItemModel::dataChanged, this, [this] {
        if (m_hintRow > 0 && (m_hintRow > lineModel()->lineCount() ||
                              lineModel()->text(m_hintRow, ColCode).trimmed().toLower() != m_hintCode))
            showLastPrice(0);
    });
    // F8 works anywhere in the window, not only in the grid.
    auto *f8 = new QShortcut(QKeySequence(Qt::Key_F8), this);
    f8->setObjectName(QStringLiteral("scLastPrice"));
    connect(f8, &QShortcut::activated, this, &TfrmSXCHBill::takeLastPrice);

    // Key release in the discount box: the amount due follows at once.
    class KeyUp : public QObject {
    public:
        // Owned by the window and holding a pointer back to it, so it cannot outlive the form it
        // calls.
        KeyUp(TfrmSXCHBill *form) : QObject(form), m_form(form) {}
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            // On key release the box already holds the new text, so the amount due is calculated
            // from what is shown. The event is never swallowed.
            if (event->type() == QEvent::KeyRelease)
                m_form->edtYhMoneyKeyUp();
            return QObject::eventFilter(watched, event);
        }

    private:
        TfrmSXCHBill *m_form;
    };
    // This is a second filter on the discount box. The money filter only swallows key presses, so
    // releases still reach this one.
    edtYhMoney->installEventFilter(new KeyUp(this));
}

// Row 0 carries the titles; lines are rows 1 to lineCount and are numbered 1, 2, 3 in order to
// start with.
void TfrmSXCHBill::InitGrid()
{
    static const char *const titles[GridCols] = {"序号", "货品编码", "货品名称", "规格型号", "单位",
                                                 "数量", "单价",     "金额",     "备注"};
    QStringList texts;
    for (const char *t : titles)
        texts << QString::fromUtf8(t);
    lineModel()->setTitles(texts);
    for (int r = 1; r <= lineModel()->lineCount(); ++r)
        lineModel()->setSh(r, r);
}

// Clears the window for a new note. An empty m_seen marks the note as not yet stored, which
// ConfirmBill relies on. The customer, order number, contact, payment and delivery fields start
// from the presets in strCusCode and the other str fields. The customer is shown only when both
// its code and its name are given.
bool TfrmSXCHBill::NewBill()
{
    TfrmBaseBillInput::NewBill();
    m_seen = NoteHeader();
    // Notes confirmed meanwhile count for the next note.
    m_lastPrices.clear();
    dDate->setDate(Clock::now().date());
    // The number is drawn when the note is stored; this is the one it will
    // most likely get. Without an answer from the database the field says
    // so rather than showing nothing.
    const QString preview =
        dm->GetBillCode(QStringLiteral("SXCH"), QStringLiteral("BillCode"), QStringLiteral("No.")).trimmed();
    // The number shown here is not reserved, and SaveAddBill writes the number actually drawn back
    // into this box.
    edtCode->setText(preview.isEmpty() ? QStringLiteral("（保存时生成）") : preview);
    edtCustomName->setText(!strCusCode.isEmpty() && !strCusName.isEmpty()
                               ? strCusCode + QLatin1Char(')') + strCusName
                               : QString());
    edtDBillCode->setText(strDBillCode);
    edtCusAddr->setText(strCusAddr);
    edtCusMan->setText(strCusMan);
    edtCusPhone->setText(strCusPhone);
    edtMoneyType->setText(strMoneyType);
    edtRemark->setText(strNote);
    edtSHType->setText(strSHType);
    for (QLineEdit *e :
         {static_cast<QLineEdit *>(edtWLUnit), edtUnitMan, edtWLPhone, edtWLBillCode, edtFpCode})
        e->clear();
    // The money boxes show zero in the money pattern rather than being empty.
    for (QLineEdit *e : {edtWlMoney, edtYhMoney, edtGetedMoney})
        e->setText(moneyText(Money()));
    showTotals(Money(), Money(), Money());
    edtEmp->setText(dm->GetDefaultEmp());
    resetGrid();
    // The snapshot is taken last, so the presets and defaults count as unchanged and isModified
    // turns true only after the operator edits.
    m_cleanState = screenState();
    return true;
}

// Readies the window for a new note without entering its modal loop; AddRecord is this followed by
// exec.
void TfrmSXCHBill::prepareAdd()
{
    setWindowTitle(QStringLiteral("新建送货单"));
    TfrmBaseBillInput::AddRecord();
    NewBill();
}

void TfrmSXCHBill::AddRecord()
{
    prepareAdd();
    exec();
}

// Returns false, and the window is not opened, when the note is missing, cannot be read, or is
// confirmed. A false result with an empty error means the note was not found, and the operator
// sees the changed-elsewhere text.
bool TfrmSXCHBill::prepareEdit(const QString &ABillCode)
{
    TfrmBaseBillInput::EditRecord(ABillCode);
    setWindowTitle(QStringLiteral("编辑送货单"));
    // Always the stored note, never a list's copy of it, which another
    // workstation may have confirmed or settled since.
    NoteHeader h;
    QString error;
    if (!NoteStore::loadHeader(*dm, ABillCode, &h, &error)) {
        ShowWarning(error.isEmpty() ? NoteStore::changedElsewhereText()
                                    : QStringLiteral("打开窗体失败。") + error,
                    WarnCaption);
        return false;
    }
    // A confirmed note is refused even though the list may still show it as unconfirmed, because
    // the stored header decides.
    if (h.isSH) {
        ShowWarning(QStringLiteral("已审核的单据不能修改，请去审后再修改。"), WarnCaption);
        return false;
    }
    // Kept as read so that updateNote can tell whether another workstation wrote the note in
    // between.
    m_seen = h;
    showHeader(h);
    QList<NoteLine> lines;
    // The header is already on screen when reading the lines fails, but the false result keeps the
    // window from opening.
    if (!NoteStore::loadLines(*dm, ABillCode, &lines, &error)) {
        ShowError(QStringLiteral("打开窗体失败。") + error, ErrorCaption);
        return false;
    }
    showLines(lines);
    m_cleanState = screenState();
    return true;
}

void TfrmSXCHBill::EditRecord(const QString &ABillCode)
{
    if (prepareEdit(ABillCode))
        exec();
}

// Unlike edit mode, viewing opens confirmed notes too, and a note that is not found closes
// silently. Every line edit, however deeply nested, is then made read-only; no clean snapshot is
// taken.
bool TfrmSXCHBill::prepareView(const QString &ABillCode)
{
    TfrmBaseBillInput::ViewRecord(ABillCode);
    setWindowTitle(QStringLiteral("查看送货单"));
    NoteHeader h;
    QString error;
    if (!NoteStore::loadHeader(*dm, ABillCode, &h, &error)) {
        if (!error.isEmpty())
            ShowError(QStringLiteral("打开窗体失败。") + error, ErrorCaption);
        return false;
    }
    m_seen = h;
    showHeader(h);
    QList<NoteLine> lines;
    if (!NoteStore::loadLines(*dm, ABillCode, &lines, &error)) {
        ShowError(QStringLiteral("打开窗体失败。") + error, ErrorCaption);
        return false;
    }
    showLines(lines);
    for (QLineEdit *e : findChildren<QLineEdit *>())
        e->setReadOnly(true);
    dDate->setReadOnly(true);
    return true;
}

void TfrmSXCHBill::ViewRecord(const QString &ABillCode)
{
    if (prepareView(ABillCode))
        exec();
}

// The customer is shown as "code)name", the form noteFromScreen splits again. The totals pass
// through showTotals, so the held values equal the stored ones rounded to their patterns.
void TfrmSXCHBill::showHeader(const NoteHeader &h)
{
    dDate->setDate(h.dDate);
    edtCode->setText(h.billCode);
    edtEmp->setText(h.sxMan);
    edtDBillCode->setText(h.dBillCode);
    edtCustomName->setText(h.unitCode + QLatin1Char(')') + h.theUnit);
    edtRemark->setText(h.sxNote);
    edtFpCode->setText(h.fpCode);
    edtCusAddr->setText(h.unitAddr);
    edtCusPhone->setText(h.unitPhone);
    edtCusMan->setText(h.unitMan);
    edtWLUnit->setText(h.wlUnit);
    edtUnitMan->setText(h.wlMan);
    edtWLPhone->setText(h.wlPhone);
    edtWLBillCode->setText(h.wlBillCode);
    edtWlMoney->setText(moneyText(h.wlMoney));
    edtYhMoney->setText(moneyText(h.yhMoney));
    edtGetedMoney->setText(moneyText(h.getedMoney));
    showTotals(h.billMoney, h.billQty, h.ysMoney);
    edtMoneyType->setText(h.moneyType);
    edtSHType->setText(h.shType);
}

// Stored lines fill rows from 1 in the order given, and lines beyond the grid's capacity are
// dropped.
void TfrmSXCHBill::showLines(const QList<NoteLine> &stored)
{
    // In one go, without a pass through the event loop between lines: a
    // click or key the operator gave meanwhile waits until the note is
    // complete on screen.
    resetGrid();
    NoteLineModel *m = lineModel();
    int row = 1;
    int lastSh = 0;
    for (const NoteLine &l : stored) {
        if (row > m->lineCount())
            break;
        // The stored values, shown in the account set's patterns.
        NoteLineModel::Row line;
        line.sh = l.sh;
        line.spCode = l.spCode;
        line.spName = l.spName;
        line.spKg = l.spKg;
        line.spDw = l.spDw;
        // Each number keeps its stored value and is written with the account set's pattern for its
        // kind.
        line.qty = {l.qty, SysVar.CountSet};
        line.price = {l.price, SysVar.PriceSet};
        line.amount = {l.amount, SysVar.MoneySet};
        line.note = l.note;
        m->setRow(row, line);
        lastSh = l.sh;
        ++row;
    }
    // New lines never reuse a stored number.
    for (int n = lastSh + 1; row <= m->lineCount(); ++row, ++n)
        m->setSh(row, n);
}

// The saved panel choices are applied before the window shows. setChecked emits toggled only when
// the state changes, so applyPanels is called once more for the case where it does not.
void TfrmSXCHBill::prepareShow()
{
    TfrmBaseBillInput::prepareShow();
    ModuleIfTrue(QStringLiteral("mmSXCH"), this);
    IniFile ini(SysVar.iniFileName());
    CheckBox1->setChecked(ini.readBool(QStringLiteral("SysSet"), QStringLiteral("IfUseWL"), false));
    CheckBox2->setChecked(ini.readBool(QStringLiteral("SysSet"), QStringLiteral("IfUseUnit"), false));
    applyPanels();
}

// A switched-off panel keeps a one-pixel height with its labels and boxes hidden; those are direct
// children because each panel's layout reparents them to it.
void TfrmSXCHBill::applyPanels()
{
    const auto apply = [](QFrame *panel, bool on) {
        for (QWidget *w : panel->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            w->setVisible(on);
        panel->setFixedHeight(on ? 32 : 1);
        panel->setFrameShape(QFrame::NoFrame);
    };
    apply(pnlWL, CheckBox1->isChecked());
    apply(pnlUnit, CheckBox2->isChecked());
}

// The choice is saved to the ini file, so the next entry window opens with the same panels.
void TfrmSXCHBill::CheckBox1Click()
{
    IniFile ini(SysVar.iniFileName());
    ini.writeBool(QStringLiteral("SysSet"), QStringLiteral("IfUseWL"), CheckBox1->isChecked());
    applyPanels();
}

void TfrmSXCHBill::CheckBox2Click()
{
    IniFile ini(SysVar.iniFileName());
    ini.writeBool(QStringLiteral("SysSet"), QStringLiteral("IfUseUnit"), CheckBox2->isChecked());
    applyPanels();
}

// Recalculates every line and the totals in two passes: first each line with both a quantity and a
// price gets its amount, then the amounts and quantities are summed. Lines missing either value
// are skipped in both passes. For example, two lines of 3 at 2.50 each give 7.50, a total of
// 15.00, and with 1 typed as discount the amount due is 14.00.
void TfrmSXCHBill::strGridClick()
{
    NoteLineModel *m = lineModel();
    Money total;
    Money qtyTotal;
    for (int r = 1; r <= m->lineCount(); ++r) {
        const NoteLineModel::Row &l = m->row(r);
        if (!m->isLine(r) || l.qty.isEmpty() || l.price.isEmpty())
            continue;
        // Computed as the price is shown: rounded to, and written with, the
        // price pattern.
        const Money amount = NoteStore::lineAmount(*l.qty.value, *l.price.value, SysVar.PriceSet);
        m->setNumber(r, ColMoney, {amount, SysVar.PriceSet});
    }
    for (int r = 1; r <= m->lineCount(); ++r) {
        const NoteLineModel::Row &l = m->row(r);
        if (!m->isLine(r) || l.qty.isEmpty() || l.price.isEmpty() || l.amount.isEmpty())
            continue;
        total += *l.amount.value;
        qtyTotal += *l.qty.value;
    }
    showTotals(total, qtyTotal, total - Money::parse(edtYhMoney->text()));
}

// Uses the held total, so the lines are not recalculated. With a total of 15.00, typing 2 as the
// discount shows 13.00 as due.
void TfrmSXCHBill::edtYhMoneyKeyUp()
{
    showTotals(m_billMoney, m_billQty, m_billMoney - Money::parse(edtYhMoney->text()));
}

// The held values are rounded to the decimals of their patterns, while the boxes show the same
// amounts formatted with those patterns.
void TfrmSXCHBill::showTotals(const Money &billMoney, const Money &billQty, const Money &due)
{
    // The totals are stored as their boxes show them: the note printed for
    // the customer and the receivables carry the same figure.
    const int moneyDecimals = Money::decimalsOfPattern(SysVar.MoneySet);
    m_billMoney = billMoney.rounded(moneyDecimals);
    m_billQty = billQty.rounded(Money::decimalsOfPattern(SysVar.CountSet));
    m_ysMoney = due.rounded(moneyDecimals);
    edtMoney->setText(moneyText(billMoney));
    edtBillQty->setText(billQty.format(SysVar.CountSet));
    edtYsMoney->setText(moneyText(due));
}

// Checks run in order: number, employee, customer, carrier when the logistics panel is on, then
// the lines. The first failure warns and moves the focus to its box if that box is enabled.
bool TfrmSXCHBill::CheckInput()
{
    const auto fail = [](const QString &text, QWidget *focus) {
        ShowWarning(text, WarnCaption);
        if (focus && focus->isEnabled())
            focus->setFocus();
        return false;
    };
    if (edtCode->text().trimmed().isEmpty())
        return fail(QStringLiteral("单据编号不能为空。"), edtCode);
    if (edtEmp->text().trimmed().isEmpty())
        return fail(QStringLiteral("请选择经手人。"), edtEmp);
    if (edtCustomName->text().trimmed().isEmpty())
        return fail(QStringLiteral("请选择送货客户名称。"), edtCustomName);
    if (CheckBox1->isChecked() && edtWLUnit->text().trimmed().isEmpty())
        return fail(QStringLiteral("使用物流信息已经被选择，请选择承运单位。"), edtWLUnit);
    bool anyLine = false;
    bool complete = true;
    const NoteLineModel *m = lineModel();
    // The scan stops at the first incomplete line. At least one line is needed, and each must have
    // a name, quantity, price and amount.
    for (int r = 1; r <= m->lineCount() && complete; ++r) {
        if (!isLineRow(r))
            continue;
        anyLine = true;
        const NoteLineModel::Row &l = m->row(r);
        complete =
            !l.spName.trimmed().isEmpty() && !l.qty.isEmpty() && !l.price.isEmpty() && !l.amount.isEmpty();
    }
    if (!anyLine || !complete)
        return fail(QStringLiteral("表格中的货品资料填写不完整。如：数量、单价等货品信息"), strGrid);
    return true;
}

// Texts are trimmed and amounts pass through parse and SQL text, so "15" and "15.00", or a
// trailing space, do not count as edits. Each line is prefixed with its number, so moving goods to
// another line counts as a change. The two panel switches are not part of the state.
QStringList TfrmSXCHBill::screenState() const
{
    const auto amount = [](const QLineEdit *e) { return Money::parse(e->text()).toSqlText(); };
    const auto number = [](const NoteLineModel::Number &n) {
        return n.value ? n.value->toSqlText() : QString();
    };
    QStringList state{dDate->date().toString(Qt::ISODate),
                      edtEmp->text().trimmed(),
                      edtMoneyType->text().trimmed(),
                      edtCustomName->text().trimmed(),
                      edtDBillCode->text().trimmed(),
                      edtSHType->text().trimmed(),
                      edtCusAddr->text().trimmed(),
                      edtCusMan->text().trimmed(),
                      edtCusPhone->text().trimmed(),
                      edtWLUnit->text().trimmed(),
                      edtUnitMan->text().trimmed(),
                      edtWLPhone->text().trimmed(),
                      edtWLBillCode->text().trimmed(),
                      amount(edtWlMoney),
                      edtFpCode->text().trimmed(),
                      edtRemark->text().trimmed(),
                      amount(edtYhMoney),
                      amount(edtGetedMoney)};
    // Every row holding anything, a half-typed one too; amounts are left
    // out, the recalculation writes them.
    const NoteLineModel *m = lineModel();
    for (int r = 1; r <= m->lineCount(); ++r) {
        const NoteLineModel::Row &l = m->row(r);
        const QStringList cells{l.spCode.trimmed(), l.spName.trimmed(), l.spKg.trimmed(), l.spDw.trimmed(),
                                number(l.qty),      number(l.price),    l.note.trimmed()};
        if (cells.join(QString()).isEmpty())
            continue;
        state << QString::number(l.sh) + QLatin1Char('|') + cells.join(QLatin1Char('|'));
    }
    return state;
}

// True when anything in the normalized screen state differs from the snapshot taken after the last
// load or reset.
bool TfrmSXCHBill::isModified() const
{
    return screenState() != m_cleanState;
}

// Builds the note to store from the screen. The customer text is split at ")": "C001)East Store"
// gives the code "C001" and the name "East Store". Only lines that have an amount are taken, which
// also skips blank rows; a missing quantity or price becomes zero. The operator is the logged-in
// user.
Note TfrmSXCHBill::noteFromScreen() const
{
    Note n;
    NoteHeader &h = n.header;
    h.billCode = edtCode->text().trimmed();
    h.dDate = dDate->date();
    const QString customer = edtCustomName->text();
    h.unitCode = TextBefore(customer, QStringLiteral(")"));
    h.theUnit = TextAfter(customer, QStringLiteral(")"));
    h.sxMan = edtEmp->text().trimmed();
    h.dBillCode = edtDBillCode->text().trimmed();
    // The totals as their boxes show them (held as values); the discount and
    // the money boxes below are typed.
    h.billMoney = m_billMoney;
    h.billQty = m_billQty;
    h.yhMoney = Money::parse(edtYhMoney->text());
    h.ysMoney = m_ysMoney;
    h.getedMoney = Money::parse(edtGetedMoney->text());
    h.sxNote = edtRemark->text().trimmed();
    h.operMan = SysVar.UserName.trimmed();
    h.moneyType = edtMoneyType->text().trimmed();
    h.shType = edtSHType->text().trimmed();
    h.fpCode = edtFpCode->text().trimmed();
    h.useContact = CheckBox2->isChecked();
    h.unitAddr = edtCusAddr->text().trimmed();
    h.unitPhone = edtCusPhone->text().trimmed();
    h.unitMan = edtCusMan->text().trimmed();
    h.useLogistics = CheckBox1->isChecked();
    h.wlUnit = edtWLUnit->text().trimmed();
    h.wlMan = edtUnitMan->text().trimmed();
    h.wlPhone = edtWLPhone->text().trimmed();
    h.wlBillCode = edtWLBillCode->text().trimmed();
    h.wlMoney = Money::parse(edtWlMoney->text());
    const NoteLineModel *m = lineModel();
    for (int r = 1; r <= m->lineCount(); ++r) {
        const NoteLineModel::Row &row = m->row(r);
        if (!m->isLine(r) || row.amount.isEmpty())
            continue;
        NoteLine l;
        l.sh = row.sh;
        l.spCode = row.spCode.trimmed();
        l.spName = row.spName.trimmed();
        l.spKg = row.spKg.trimmed();
        l.spDw = row.spDw.trimmed();
        l.qty = row.qty.valueOrZero();
        l.price = row.price.valueOrZero();
        l.amount = row.amount.valueOrZero();
        l.note = row.note.trimmed();
        n.lines << l;
    }
    return n;
}

// On success, the number actually drawn replaces the preview in the number box, and the stored
// header becomes m_seen, so a following confirm or edit is checked against it.
bool TfrmSXCHBill::SaveAddBill()
{
    QString code;
    QString error;
    NoteHeader stored;
    if (!NoteStore::insertNote(*dm, noteFromScreen(), Clock::now(), &code, &error, {}, &stored)) {
        ShowWarning(QStringLiteral("提示：") + error, WarnCaption);
        return false;
    }
    m_seen = stored;
    edtCode->setText(code);
    // The register lists the new note at once, whatever period it shows,
    // and its cursor stands on it for confirming and printing.
    DataSet *list = dm->dsQrySXCH1;
    if (list->isOpen()) {
        // Only the new row is read; a full reopen happens only when reading that row fails. Either
        // way the cursor is then placed on the new note.
        list->keepListed(QStringLiteral("BillCode"), code);
        // Its one row is read and added; the list is not read again.
        if (!list->refreshRow(QStringLiteral("BillCode"), code))
            list->reopen();
        list->locate(QStringLiteral("BillCode"), code);
    }
    return true;
}

// Shows the changed-elsewhere warning and reopens the register, if it is open, so it shows the
// other workstation's version.
void TfrmSXCHBill::refuseChanged()
{
    ShowWarning(NoteStore::changedElsewhereText(), WarnCaption);
    DataSet *list = dm->dsQrySXCH1;
    if (list->isOpen())
        list->reopen(QStringLiteral("BillCode"));
}

// Writes the edited note only if the stored note still matches m_seen. Changed and Failed both
// return false and leave the window open with its text.
bool TfrmSXCHBill::SaveEditBill()
{
    QString error;
    NoteHeader stored;
    switch (NoteStore::updateNote(*dm, m_seen, noteFromScreen(), Clock::now(), &error, &stored)) {
    case NoteStore::WriteResult::Changed:
        // What was typed stays on screen; nothing of it is stored.
        refuseChanged();
        return false;
    case NoteStore::WriteResult::Failed:
        ShowWarning(QStringLiteral("提示：") + error, WarnCaption);
        return false;
    case NoteStore::WriteResult::Done:
        break;
    }
    // The next write from this window is checked against what this save stored.
    m_seen = stored;
    DataSet *list = dm->dsQrySXCH1;
    if (list->isOpen() && !list->refreshRow(QStringLiteral("BillCode"), stored.billCode))
        list->reopen(QStringLiteral("BillCode"));
    return true;
}

// In add mode, a note not yet stored (empty m_seen number) is refused without asking the database;
// otherwise the number must be found in SXCH, and a failed look-up is reported. The confirm itself
// is checked against m_seen like an edit.
bool TfrmSXCHBill::ConfirmBill()
{
    const QString code = edtCode->text().trimmed();
    if (FOpt == otAdd) {
        QString why;
        const Tdm::Lookup saved =
            m_seen.billCode.isEmpty()
                ? Tdm::Lookup::NotFound
                : dm->HaveValue(QStringLiteral("SXCH"), QStringLiteral("BillCode"), code, &why);
        if (saved == Tdm::Lookup::Failed) {
            ShowWarning(QStringLiteral("提示：") + why, WarnCaption);
            return false;
        }
        if (saved == Tdm::Lookup::NotFound) {
            ShowWarning(QStringLiteral("单据尚未保存，不能执行审核操作。"), WarnCaption);
            return false;
        }
    }
    QString error;
    NoteHeader stored;
    switch (NoteStore::setConfirmed(*dm, m_seen, true, SysVar.UserName, &error, &stored)) {
    case NoteStore::WriteResult::Changed:
        refuseChanged();
        return false;
    case NoteStore::WriteResult::Failed:
        ShowWarning(QStringLiteral("提示：") + error, WarnCaption);
        return false;
    case NoteStore::WriteResult::Done:
        break;
    }
    // After confirming, the whole register is reopened rather than one row refreshed, and saving
    // and confirming are switched off because a confirmed note cannot be changed here.
    m_seen = stored;
    DataSet *list = dm->dsQrySXCH1;
    if (list->isOpen())
        list->reopen(QStringLiteral("BillCode"));
    btnSh->setEnabled(false);
    btnSave->setEnabled(false);
    return true;
}

// Before printing, the note is looked up through the register's own query, cut before its WHERE
// and filtered on the number; a note that is not stored is refused with a warning.
void TfrmSXCHBill::PrintBill()
{
    const QString code = edtCode->text().trimmed();
    QSqlQuery q(dm->ADOCon());
    q.setForwardOnly(true);
    if (!q.prepare(SqlBeforeWhere(dm->dsQrySXCH1->baseSql()) + QStringLiteral(" WHERE BillCode=:sCode"))) {
        ShowError(QStringLiteral("打印出错,读取系统表失败，错误信息：") + DbError::text(q), ErrorCaption);
        return;
    }
    q.bindValue(QStringLiteral(":sCode"), code);
    if (!q.exec()) {
        ShowError(QStringLiteral("打印出错,读取系统表失败，错误信息：") + DbError::text(q), ErrorCaption);
        return;
    }
    if (!q.next()) {
        ShowWarning(QStringLiteral("不能执行打印，系统找不到该单据，请保存本单据再执行打印。"), WarnCaption);
        return;
    }
    // The query is released before the modal report or hook runs.
    q.finish();
    if (printWindowHook) {
        printWindowHook(this, code);
        return;
    }
    TfrmBillReport report(this);
    report.setBillCode(code);
    report.exec();
}

// Not available in view mode. When dm->CheckCus() reports false, the operator may add a customer
// first, with the shared customer set guarded while that window runs. The picker's text is then
// taken as "code)name", and the address, contact and phone come from ZlCustom by the code before
// ")". If no row matches, those boxes keep their previous text.
void TfrmSXCHBill::edtCustomNameButtonClick()
{
    if (FOpt == otView)
        return;
    if (!dm->CheckCus()) {
        if (!AskYesNo(QStringLiteral("系统还没有该项资料，是否现在添加一条？"), AskCaption))
            return;
        Lookup::SharedSetGuard shared(dm->dsQryZlCustom);
        TfrmEditCustom add(this);
        add.AddRecord();
    }
    {
        TfrmSelectCustom dialog(this);
        dialog.exec();
        edtCustomName->setText(dialog.GetCusCode());
    }
    QSqlQuery q(dm->ADOCon());
    q.prepare(QStringLiteral("SELECT CusCode, CusAddr, CusMan, CusPhone FROM ZlCustom WHERE CusCode=:sCode"));
    q.bindValue(QStringLiteral(":sCode"), TextBefore(edtCustomName->text(), QStringLiteral(")")));
    if (q.exec() && q.next()) {
        edtCusAddr->setText(q.value(1).toString().trimmed());
        edtCusMan->setText(q.value(2).toString().trimmed());
        edtCusPhone->setText(q.value(3).toString().trimmed());
    }
}

// The carrier is chosen from the customer picker and only the name after ")" is kept. Contact and
// phone are then read from ZlCustom by that name, and the address column is read but not used.
void TfrmSXCHBill::edtWLUnitButtonClick()
{
    if (FOpt == otView)
        return;
    {
        // Carriers are kept as customer records.
        TfrmSelectCustom dialog(this);
        dialog.exec();
        edtWLUnit->setText(TextAfter(dialog.GetCusCode(), QStringLiteral(")")));
    }
    QSqlQuery q(dm->ADOCon());
    q.prepare(QStringLiteral("SELECT CusName, CusAddr, CusMan, CusPhone FROM ZlCustom WHERE CusName=:sCode"));
    q.bindValue(QStringLiteral(":sCode"), edtWLUnit->text().trimmed());
    if (q.exec() && q.next()) {
        edtUnitMan->setText(q.value(2).toString().trimmed());
        edtWLPhone->setText(q.value(3).toString().trimmed());
    }
}

// Whatever the picker leaves in FClassName replaces the payment type text.
void TfrmSXCHBill::edtMoneyTypeButtonClick()
{
    TfrmGroup picker(this);
    picker.ShowME(6);
    edtMoneyType->setText(picker.FClassName);
}

// Same as the payment type, for the delivery type box.
void TfrmSXCHBill::edtSHTypeButtonClick()
{
    TfrmGroup picker(this);
    picker.ShowME(7);
    edtSHType->setText(picker.FClassName);
}

// Needs a customer and a current line with a goods code. OpenPriceHistory opens
// dm->dsQryQueryPrice, which is closed on both the failure and the normal path.
void TfrmSXCHBill::btnQueryPriceClick()
{
    if (FOpt == otView)
        return;
    if (edtCustomName->text().trimmed().isEmpty()) {
        ShowInfo(QStringLiteral("请选择送货客户。"), InfoCaption);
        return;
    }
    const int row = strGrid->row();
    const QString spCode = lineModel()->text(row, ColCode).trimmed();
    if (row < 1 || spCode.isEmpty()) {
        ShowInfo(QStringLiteral("请选择该行的商品信息。"), InfoCaption);
        return;
    }
    const QString cusCode = TextBefore(edtCustomName->text(), QStringLiteral(")"));
    QString error;
    if (!OpenPriceHistory(spCode, cusCode, &error)) {
        ShowInfo(QStringLiteral("查询近期价格失败：") + error, InfoCaption);
        dm->dsQryQueryPrice->close();
        return;
    }
    {
        TfrmQueryPrice dialog(this);
        dialog.setGoodsAndCustomer(spCode, cusCode);
        dialog.exec();
        if (!dialog.FstrPrice.isEmpty()) {
            // The dialog hands the price over exactly, as text.
            lineModel()->setNumber(row, ColPrice, {Money::parse(dialog.FstrPrice), QString()});
            strGridClick();
        }
    }
    dm->dsQryQueryPrice->close();
}

// Gives no hint in view mode, for a row outside the grid, or without both a customer code and a
// goods code. Results are cached per customer and lower-cased goods code: "C001" with "A01"
// becomes the key "C001\na01". An answer of "no earlier price" is cached too, so it is not asked
// for again.
std::optional<LastPrice> TfrmSXCHBill::lastPriceFor(int gridRow)
{
    if (FOpt == otView || gridRow < 1 || gridRow > lineModel()->lineCount())
        return std::nullopt;
    const QString cusCode = TextBefore(edtCustomName->text(), QStringLiteral(")")).trimmed();
    const QString spCode = lineModel()->text(gridRow, ColCode).trimmed();
    if (cusCode.isEmpty() || spCode.isEmpty())
        return std::nullopt;
    // Goods codes are one code whatever their letter case.
    const QString key = cusCode + QLatin1Char('\n') + spCode.toLower();
    const auto known = m_lastPrices.constFind(key);
    if (known != m_lastPrices.cend())
        return *known;
    QString error;
    const std::optional<LastPrice> last = LastPrices::find(*dm, cusCode, spCode, m_seen.billCode, &error);
    // A failed look-up is not kept: the next line or goods asks again. The
    // hint is a help only, so entering goods goes on without a message (the
    // error is in the log).
    if (error.isEmpty())
        m_lastPrices.insert(key, last);
    return last;
}

// m_hintRow and m_hintCode record which line and lower-cased code the hint belongs to; both are
// cleared when there is no hint. The dataChanged handler and F8 check them before relying on the
// hint.
void TfrmSXCHBill::showLastPrice(int gridRow)
{
    m_hint = lastPriceFor(gridRow);
    m_hintRow = m_hint ? gridRow : 0;
    m_hintCode = m_hint ? lineModel()->text(gridRow, ColCode).trimmed().toLower() : QString();
    lblLastPrice->setText(m_hint ? LastPrices::hintText(*m_hint, SysVar.PriceSet) : QString());
    lblLastPrice->setVisible(m_hint.has_value());
}

// With UseLastPrice equal to 1, the line's price is overwritten with the last price. The hint then
// shown reuses the cached answer, so the database is asked again only if the first look-up failed.
void TfrmSXCHBill::goodsEntered(int gridRow)
{
    const std::optional<LastPrice> last = lastPriceFor(gridRow);
    if (last && SysVar.UseLastPrice == 1) {
        // Exactly the price stored, as the price history hands it over; the
        // caller recalculates the amounts.
        lineModel()->setNumber(gridRow, ColPrice, {last->price, QString()});
    }
    showLastPrice(gridRow);
}

// F8 does nothing in view mode, with the grid disabled, without a hint, or when the hinted line's
// code has changed since. Otherwise it copies the price and recalculates the amounts.
void TfrmSXCHBill::takeLastPrice()
{
    if (FOpt == otView || !strGrid->isEnabled() || !m_hint || m_hintRow < 1)
        return;
    if (lineModel()->text(m_hintRow, ColCode).trimmed().toLower() != m_hintCode)
        return;
    lineModel()->setNumber(m_hintRow, ColPrice, {m_hint->price, QString()});
    strGridClick();
}
