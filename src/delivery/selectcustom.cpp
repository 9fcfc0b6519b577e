/*
 * Lists the customers whose CusState is 启用 from ZlCustom in a grid bound to the dialog's own data
 * set, and returns the confirmed row as "code)name". The first show runs prepareShow once, guarded
 * by m_prepared: it sets the add button's right, loads the list and restores the column layout.
 * Later searches and adding a customer reload the same set through loadList with a new WHERE
 * clause. Enter in the search box searches, and Enter or a double-click in the grid confirms. An
 * accepted close saves the column layout and closes the set.
 */
#include "selectcustom.h"

#include "dataset.h"
#include "dbgrid.h"
#include "editcustom.h"
#include "gridlayout.h"
#include "lookuputil.h"
#include "prompter.h"
#include "rights.h"
#include "tdm.h"

#include <QCloseEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlError>
#include <QTableView>
#include <QVBoxLayout>

// The same text goes to Lookup::showPlaceholder and Lookup::keywordOf, so both work from one
// placeholder.
const QString TfrmSelectCustom::KeyPlaceholder =
    QStringLiteral("输入编码、名称、联系人、电话等关键字按回车键搜索");

namespace {
const QString FormName = QStringLiteral("frmSelectCustom");
const QString ErrorCaption = QStringLiteral("错误提示");
// Used for the first load and for the reload after adding, together with activeParams; the state
// value is bound as :sState, not written into the SQL text.
const QString ActiveWhere = QStringLiteral(" WHERE CusState=:sState ");

// Builds a fresh map on each call, so searchKeyword can add its keyword parameters without
// touching any other load.
QVariantMap activeParams()
{
    return {{QStringLiteral(":sState"), QStringLiteral("启用")}};
}
} // namespace

TfrmSelectCustom::TfrmSelectCustom(QWidget *parent) : TfrmBase(parent)
{
    setObjectName(FormName);
    setWindowTitle(QStringLiteral("往来单位选择"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    // The base SELECT has no filter; each loadList passes the WHERE clause that Lookup::reload
    // applies to it.
    dsQry = Lookup::privateDataSet(
        QStringLiteral("SELECT CusCode,CusName,CusMan, CusAddr,CusPhone,CusEmail,CusUrl,CusFax  "
                       "FROM ZlCustom"),
        this);

    edtCustom = new QLineEdit(this);
    edtCustom->setObjectName(QStringLiteral("edtCustom"));

    DBGridEh1 = new DBGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setToolTip(QStringLiteral("双击可选中往来单位信息"));
    DBGridEh1->setColumns({{QStringLiteral("CusCode"), QStringLiteral("客户编码")},
                           {QStringLiteral("CusName"), QStringLiteral("客户名称")},
                           {QStringLiteral("CusMan"), QStringLiteral("联系人")},
                           {QStringLiteral("CusAddr"), QStringLiteral("联系地址")},
                           {QStringLiteral("CusPhone"), QStringLiteral("联系电话")},
                           {QStringLiteral("CusEmail"), QStringLiteral("电子邮箱")},
                           {QStringLiteral("CusUrl"), QStringLiteral("企业网址")},
                           {QStringLiteral("CusFax"), QStringLiteral("传真号码")}});
    // The set is bound only after the columns are set.
    DBGridEh1->bindDataSet(dsQry);

    lblHint = new QLabel(QStringLiteral("双击可选中往来单位信息"), this);
    lblHint->setObjectName(QStringLiteral("lblHint"));
    // Gives each button an object name as well as a caption.
    auto button = [this](const char *name, const QString &caption) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    btnAdd = button("btnAdd", QStringLiteral("新增(&A)"));
    btnOK = button("btnOK", QStringLiteral("确定(&Y)"));
    btnCancel = button("btnCancel", QStringLiteral("取消(&C)"));

    auto *outer = new QVBoxLayout(this);
    outer->addWidget(edtCustom);
    outer->addWidget(DBGridEh1, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(lblHint);
    bottom->addStretch(1);
    bottom->addWidget(btnAdd);
    bottom->addWidget(btnOK);
    bottom->addWidget(btnCancel);
    outer->addLayout(bottom);
    resize(700, 420);

    setTabOrder(edtCustom, DBGridEh1->view());
    setTabOrder(DBGridEh1->view(), btnAdd);
    setTabOrder(btnAdd, btnOK);
    setTabOrder(btnOK, btnCancel);
    // Lookup::leaveGridByTab is given the search box as the widget to go to when leaving the grid.
    Lookup::leaveGridByTab(DBGridEh1->view(), edtCustom);

    // The placeholder is in place before the event filters are installed, so the box starts out
    // showing it.
    showPlaceholder();
    edtCustom->installEventFilter(this);
    DBGridEh1->view()->installEventFilter(this);

    connect(btnOK, &QPushButton::clicked, this, &TfrmSelectCustom::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmSelectCustom::btnCancelClick);
    connect(btnAdd, &QPushButton::clicked, this, &TfrmSelectCustom::btnAddClick);
    // A double-clicked row confirms exactly as the OK button does.
    connect(DBGridEh1, &DBGrid::rowDoubleClicked, this, &TfrmSelectCustom::btnOKClick);
}

TfrmSelectCustom::~TfrmSelectCustom()
{
    // The grid is detached first, so it no longer refers to the set when the set is closed.
    DBGridEh1->bindDataSet(nullptr);
    dsQry->close();
}

QString TfrmSelectCustom::GetCusCode() const
{
    // Empty after a cancel, or when nothing was ever confirmed.
    return FstrCusCode.trimmed();
}

// Returns true when the reload succeeds. Otherwise it shows errorPrefix followed by the set's last
// error and returns false. The keyword search passes an empty prefix, so only the set's own error
// text appears.
bool TfrmSelectCustom::loadList(const QString &where, const QVariantMap &params, const QString &errorPrefix)
{
    if (Lookup::reload(dsQry, where, params))
        return true;
    ShowError(errorPrefix + dsQry->lastError(), ErrorCaption);
    return false;
}

void TfrmSelectCustom::prepareShow()
{
    // The flag is set first, so showEvent runs this only once per dialog. A caller that runs
    // prepareShow before showing the dialog also stops showEvent from running it again.
    m_prepared = true;
    btnAdd->setEnabled(HasMenuRight(QStringLiteral("mmCustom")));
    loadList(ActiveWhere, activeParams(), QStringLiteral("获取往来单位资料失败，请重试。"));
    // The saved column layout is applied after the list has loaded.
    GetDBGridCol(FormName, DBGridEh1);
    DBGridEh1->view()->setFocus();
}

void TfrmSelectCustom::showEvent(QShowEvent *event)
{
    TfrmBase::showEvent(event);
    if (!m_prepared)
        prepareShow();
    // Focus goes to the grid on every show, not only the first one.
    DBGridEh1->view()->setFocus();
}

void TfrmSelectCustom::searchKeyword()
{
    // An empty keyword leaves the list as it is.
    const QString keyword = Lookup::keywordOf(edtCustom, KeyPlaceholder);
    if (keyword.isEmpty())
        return;
    // The map starts with :sState, and keywordCondition adds the parameters its test uses.
    QVariantMap params = activeParams();
    const QString test = Lookup::keywordCondition({QStringLiteral("CusCode"), QStringLiteral("CusName"),
                                                   QStringLiteral("CusMan"), QStringLiteral("CusPhone"),
                                                   QStringLiteral("CusAddr"), QStringLiteral("IMCode"),
                                                   QStringLiteral("IMCodeAll")},
                                                  keyword, &params);
    // The state test is put in parentheses and ANDed with the keyword test, so a keyword never
    // brings back customers that are not enabled.
    loadList(QStringLiteral(" Where (CusState=:sState) AND ") + test, params, QString());
}

void TfrmSelectCustom::btnOKClick()
{
    // With a closed or empty set, or no current row, the dialog warns and stays open, and the
    // earlier result is left unchanged.
    if (!dsQry->isOpen() || dsQry->isEmpty() || dsQry->currentRow() < 0) {
        ShowWarning(QStringLiteral("没有往来单位信息。"), QStringLiteral("系统警告"));
        return;
    }
    // For example, CusCode "A1" and CusName "North Store" give "A1)North Store".
    FstrCusCode =
        dsQry->text(QStringLiteral("CusCode")) + QLatin1Char(')') + dsQry->text(QStringLiteral("CusName"));
    close();
}

void TfrmSelectCustom::btnCancelClick()
{
    // Clearing the result makes GetCusCode return empty after a cancel.
    FstrCusCode.clear();
    close();
}

void TfrmSelectCustom::btnAddClick()
{
    // The guard on dm->dsQryZlCustom stays in scope while the edit dialog runs and while the list
    // reloads.
    Lookup::SharedSetGuard shared(dm->dsQryZlCustom);
    TfrmEditCustom dialog(this);
    dialog.AddRecord();
    // The reload uses the plain enabled filter, so any keyword filter in force is dropped and the
    // list again shows every enabled customer.
    loadList(ActiveWhere, activeParams(), QStringLiteral("获取往来单位资料失败，请重试。"));
}

void TfrmSelectCustom::showPlaceholder()
{
    Lookup::showPlaceholder(edtCustom, KeyPlaceholder);
}

// Returns true whatever the target is.
bool TfrmSelectCustom::keepsEnter(QWidget *) const
{
    // This dialog's own keys decide what Enter does; it never moves the focus.
    return true;
}

bool TfrmSelectCustom::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == edtCustom) {
        switch (event->type()) {
        case QEvent::FocusIn:
            // Entering the box, not the window coming back to the front.
            if (static_cast<QFocusEvent *>(event)->reason() != Qt::ActiveWindowFocusReason)
                Lookup::enterSearchBox(edtCustom);
            break;
        case QEvent::FocusOut:
            // Leaving the box with only blanks in it puts the placeholder back.
            if (edtCustom->text().trimmed().isEmpty())
                showPlaceholder();
            break;
        case QEvent::KeyPress: {
            auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                // The key is consumed, so Enter never reaches the base class or a default button.
                searchKeyword();
                return true;
            }
            if (key->key() == Qt::Key_Down) {
                // Down moves to the grid and resets the box to its placeholder.
                DBGridEh1->view()->setFocus();
                showPlaceholder();
                return true;
            }
            break;
        }
        default:
            break;
        }
    } else if (watched == DBGridEh1->view() && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Enter in the grid confirms the current row.
            btnOKClick();
            return true;
        }
    }
    return TfrmBase::eventFilter(watched, event);
}

// A double-click on the dialog itself, not only on a grid row, also confirms.
void TfrmSelectCustom::mouseDoubleClickEvent(QMouseEvent *event)
{
    Q_UNUSED(event)
    btnOKClick();
}

void TfrmSelectCustom::closeEvent(QCloseEvent *event)
{
    TfrmBase::closeEvent(event);
    // If the base class refused the close, the layout is not saved and the set stays open.
    if (!event->isAccepted())
        return;
    SaveDBGridCol(FormName, DBGridEh1);
    dsQry->close();
}
