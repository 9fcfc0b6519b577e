/*
 * Lists the employees in service (EmpState 在职) from ZlEmployee in a grid bound to the dialog's own
 * set, and returns the confirmed employee's name. The operator picks a search field caption in the
 * combo box and types a keyword. btnSearchClick maps the caption to a column through the Fields
 * table and reloads the list with a contains test on that column; a search on IMCode also tests
 * IMCodeAll. The first show runs prepareShow once. Enter in the keyword box searches, and Enter or
 * a double-click in the grid confirms. An accepted close saves the layout and closes the set.
 */
#include "selectemp.h"

#include "dataset.h"
#include "dbgrid.h"
#include "editemployee.h"
#include "gridlayout.h"
#include "lookuputil.h"
#include "prompter.h"
#include "rights.h"
#include "tdm.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlError>
#include <QTableView>
#include <QVBoxLayout>

namespace {
const QString FormName = QStringLiteral("frmSelectEmp");
const QString ErrorCaption = QStringLiteral("错误提示");
const QString WarningCaption = QStringLiteral("系统警告");
// Every load ANDs its extra test onto this clause, so the list never shows employees who are not
// in service.
const QString InServiceWhere = QStringLiteral(" WHERE EmpState=:sState ");

QVariantMap inServiceParams()
{
    return {{QStringLiteral(":sState"), QStringLiteral("在职")}};
}

// The searchable fields: caption in the field list, column searched.
struct Field {
    const char16_t *caption;
    const char *column;
};
constexpr Field Fields[] = {{u"拼音简码", "IMCode"}, {u"工号", "EmpCode"},  {u"姓名", "EmpName"},
                            {u"性别", "EmpSex"},     {u"电话", "EmpPhone"}, {u"地址", "EmpAddr"}};
} // namespace

TfrmSelectEmp::TfrmSelectEmp(QWidget *parent) : TfrmBase(parent)
{
    setObjectName(FormName);
    setWindowTitle(QStringLiteral("员工选择"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    dsQry = Lookup::privateDataSet(
        QStringLiteral("SELECT EmpCode, EmpName, EmpSex, EmpPhone, EmpAddr, EmpInDate, EmpNote "
                       "FROM ZlEmployee"),
        this);

    cbbField = new QComboBox(this);
    cbbField->setObjectName(QStringLiteral("cbbField"));
    // The combo is filled in array order, so item i shows Fields[i].caption.
    for (const Field &f : Fields)
        cbbField->addItem(QString::fromUtf16(f.caption));
    cbbField->setCurrentIndex(0);
    auto *keyLabel = new QLabel(QStringLiteral("关键字"), this);
    edtCustom = new QLineEdit(this);
    edtCustom->setObjectName(QStringLiteral("edtCustom"));
    keyLabel->setBuddy(edtCustom);

    DBGridEh1 = new DBGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setToolTip(QStringLiteral("双击可选中经手人信息"));
    // The entry date column is shown as a date in yyyy-MM-dd form.
    DBGrid::Column inDate(QStringLiteral("EmpInDate"), QStringLiteral("入职日期"));
    inDate.kind = DBGrid::Kind::Date;
    inDate.displayFormat = QStringLiteral("yyyy-MM-dd");
    DBGridEh1->setColumns({{QStringLiteral("EmpCode"), QStringLiteral("工号")},
                           {QStringLiteral("EmpName"), QStringLiteral("姓名")},
                           {QStringLiteral("EmpSex"), QStringLiteral("性别")},
                           {QStringLiteral("EmpPhone"), QStringLiteral("联系电话")},
                           {QStringLiteral("EmpAddr"), QStringLiteral("联系地址")},
                           inDate,
                           {QStringLiteral("EmpNote"), QStringLiteral("描述")}});
    DBGridEh1->bindDataSet(dsQry);

    lblHint = new QLabel(QStringLiteral("双击可选中经手人信息"), this);
    lblHint->setObjectName(QStringLiteral("lblHint"));
    auto button = [this](const char *name, const QString &caption) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    btnSearch = button("btnSearch", QStringLiteral("查询(&F)"));
    btnAdd = button("btnAdd", QStringLiteral("增加员工"));
    btnOK = button("btnOK", QStringLiteral("选中(&S)"));
    btnCancel = button("btnCancel", QStringLiteral("返回(&C)"));

    auto *outer = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    top->addWidget(cbbField);
    top->addWidget(keyLabel);
    top->addWidget(edtCustom, 1);
    top->addWidget(btnSearch);
    outer->addLayout(top);
    outer->addWidget(DBGridEh1, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(lblHint);
    bottom->addStretch(1);
    bottom->addWidget(btnAdd);
    bottom->addWidget(btnOK);
    bottom->addWidget(btnCancel);
    outer->addLayout(bottom);
    resize(640, 400);

    // Enter in the field list moves on to the keyword box.
    setTabOrder(cbbField, edtCustom);
    setTabOrder(edtCustom, btnSearch);
    setTabOrder(btnSearch, DBGridEh1->view());
    setTabOrder(DBGridEh1->view(), btnAdd);
    setTabOrder(btnAdd, btnOK);
    setTabOrder(btnOK, btnCancel);
    Lookup::leaveGridByTab(DBGridEh1->view(), edtCustom);

    // The combo is filtered as well as the box and the grid, so that typed characters can be kept
    // out of it.
    cbbField->installEventFilter(this);
    edtCustom->installEventFilter(this);
    DBGridEh1->view()->installEventFilter(this);

    connect(btnSearch, &QPushButton::clicked, this, &TfrmSelectEmp::btnSearchClick);
    connect(btnOK, &QPushButton::clicked, this, &TfrmSelectEmp::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmSelectEmp::btnCancelClick);
    connect(btnAdd, &QPushButton::clicked, this, &TfrmSelectEmp::btnAddClick);
    connect(DBGridEh1, &DBGrid::rowDoubleClicked, this, &TfrmSelectEmp::btnOKClick);
}

TfrmSelectEmp::~TfrmSelectEmp()
{
    DBGridEh1->bindDataSet(nullptr);
    dsQry->close();
}

QString TfrmSelectEmp::GetEmpCode() const
{
    return FstrEmpCode.trimmed();
}

bool TfrmSelectEmp::loadList(const QString &where, const QVariantMap &params)
{
    if (Lookup::reload(dsQry, where, params))
        return true;
    // Unlike the customer dialog, this adds no prefix: only the set's own error text is shown.
    ShowError(dsQry->lastError(), ErrorCaption);
    return false;
}

void TfrmSelectEmp::prepareShow()
{
    m_prepared = true;
    // The add button is enabled only with the mmEmp right.
    btnAdd->setEnabled(HasMenuRight(QStringLiteral("mmEmp")));
    loadList(InServiceWhere, inServiceParams());
    GetDBGridCol(FormName, DBGridEh1);
    DBGridEh1->view()->setFocus();
}

void TfrmSelectEmp::showEvent(QShowEvent *event)
{
    TfrmBase::showEvent(event);
    if (!m_prepared)
        prepareShow();
    DBGridEh1->view()->setFocus();
}

void TfrmSelectEmp::btnSearchClick()
{
    // The field can be empty only if the combo has no current item. In that case the list opens so
    // the operator can choose one.
    const QString field = cbbField->currentText().trimmed();
    if (field.isEmpty()) {
        ShowWarning(QStringLiteral("请选择一个查询字段。"), WarningCaption);
        cbbField->showPopup();
        return;
    }
    const QString keyword = edtCustom->text().trimmed();
    if (keyword.isEmpty()) {
        ShowWarning(QStringLiteral("请输入查询关键字。"), WarningCaption);
        edtCustom->setFocus();
        return;
    }
    QString column;
    // The loop has no break; the captions are distinct, so at most one entry matches.
    for (const Field &f : Fields)
        if (field == QString::fromUtf16(f.caption))
            column = QString::fromLatin1(f.column);
    if (column.isEmpty())
        return; // the list holds only the captions above
    QVariantMap params = inServiceParams();
    // The keyword goes in only as a bound pattern. The column name comes only from Fields, so no
    // typed text reaches the SQL text.
    params.insert(QStringLiteral(":sKey"), SqlDialect::containsPattern(keyword));
    QString test = dm->dialect().containsTest(column, QStringLiteral(":sKey"));
    // A quick code also matches the codes of the name's other readings.
    if (column == QLatin1String("IMCode")) {
        // The same pattern is bound again under its own name. The test becomes "(A OR B)", so it
        // stays a single term inside the AND that follows.
        params.insert(QStringLiteral(":sKeyAll"), SqlDialect::containsPattern(keyword));
        test = QStringLiteral("(%1 OR %2)")
                   .arg(test,
                        dm->dialect().containsTest(QStringLiteral("IMCodeAll"), QStringLiteral(":sKeyAll")));
    }
    // For example, field 工号 with keyword "12" gives " WHERE EmpState=:sState  AND " plus the
    // contains test on EmpCode.
    loadList(InServiceWhere + QStringLiteral(" AND ") + test, params);
}

void TfrmSelectEmp::btnOKClick()
{
    if (!dsQry->isOpen() || dsQry->isEmpty() || dsQry->currentRow() < 0) {
        ShowWarning(QStringLiteral("没有经手人信息。"), WarningCaption);
        return;
    }
    // The result is EmpName, not EmpCode.
    FstrEmpCode = dsQry->text(QStringLiteral("EmpName"));
    close();
}

void TfrmSelectEmp::btnCancelClick()
{
    FstrEmpCode.clear();
    close();
}

void TfrmSelectEmp::btnAddClick()
{
    Lookup::SharedSetGuard shared(dm->dsQryZlEmployee);
    TfrmEditEmployee dialog(this);
    dialog.AddRecord();
    // The reload goes back to all employees in service, which drops any search in force.
    loadList(InServiceWhere, inServiceParams());
}

// Enter is kept only in the keyword box and the grid; for every other widget the base class
// decides.
bool TfrmSelectEmp::keepsEnter(QWidget *target) const
{
    return target == edtCustom || target == DBGridEh1->view();
}

bool TfrmSelectEmp::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Printable keys in the field list are swallowed. Enter and keys with no printable text,
        // such as the arrows, still pass.
        if (watched == cbbField && !enter && !key->text().isEmpty() && key->text().at(0).isPrint())
            return true; // a field is chosen from the list only, never typed
        if (watched == edtCustom && enter) {
            btnSearchClick();
            // After a search the keyword is selected and keeps focus, so typing the next keyword
            // replaces it.
            edtCustom->selectAll();
            edtCustom->setFocus();
            return true;
        }
        if (watched == DBGridEh1->view() && enter) {
            // Enter in the grid confirms the current row.
            btnOKClick();
            return true;
        }
    }
    return TfrmBase::eventFilter(watched, event);
}

void TfrmSelectEmp::closeEvent(QCloseEvent *event)
{
    TfrmBase::closeEvent(event);
    // Only an accepted close saves the layout and closes the set.
    if (!event->isAccepted())
        return;
    SaveDBGridCol(FormName, DBGridEh1);
    dsQry->close();
}
