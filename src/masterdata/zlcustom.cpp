/*
 * Sets up the customer list page on top of MasterListPage. The constructor hands the base class
 * the customer kind, the dm->dsQryZlCustom dataset, the name mmCustom and the customer messages,
 * then lays out the grid columns. The overrides supply what the shared page asks for: the fields
 * offered for search, the edit dialog for a record and the spreadsheet import dialog.
 */
#include "zlcustom.h"
#include "exceltocustom.h"

#include "dbgrid.h"
#include "editcustom.h"
#include "tdm.h"

namespace {
// Builds the messages the base page shows when an action finds no row or finds a customer already
// in use. emptyCodeOnEdit is not set here, so it keeps whatever value Texts starts with.
MasterListPage::Texts customerTexts()
{
    MasterListPage::Texts t;
    t.noRowToEdit = QStringLiteral("当前没有客户资料记录。");
    t.noRowToView = QStringLiteral("当前没有客户记录。");
    t.noRowToDelete = QStringLiteral("当前没有客户记录。");
    t.usedByNotes = QStringLiteral("该客户已经开始使用，不能删除，如不使用请修改为停用状态。");
    t.askDelete = QStringLiteral("是否真的要删除当前选中的客户信息。");
    t.noRowForQuickCodes = QStringLiteral("当前没有往来单位记录。");
    return t;
}
} // namespace

TfrmZlCustom::TfrmZlCustom(QWidget *parent)
    : MasterListPage(MasterKind::Customer, dm->dsQryZlCustom, QStringLiteral("mmCustom"), customerTexts(),
                     parent)
{
    setObjectName(QStringLiteral("frmZlCustom"));
    setWindowTitle(QStringLiteral("客户资料管理"));
    // Makes one grid column. visible defaults to true, so only the four columns passed false below
    // (CusType, YsMoney, YfMoney, CusPrice) are hidden, and those get an empty caption.
    auto col = [](const char *field, const QString &caption, bool visible = true) {
        DBGrid::Column c;
        c.fieldName = QString::fromLatin1(field);
        c.caption = caption;
        c.visible = visible;
        return c;
    };
    dbGrid->setColumns({col("CusCode", QStringLiteral("客户编码")),
                        col("CusName", QStringLiteral("客户名称")),
                        col("CusMan", QStringLiteral("联系人")),
                        col("CusAddr", QStringLiteral("联系地址")),
                        col("CusPhone", QStringLiteral("联系电话")),
                        col("CusEmail", QStringLiteral("电子邮箱")),
                        col("CusUrl", QStringLiteral("公司网址")),
                        col("CusFax", QStringLiteral("传真")),
                        col("CusNote", QStringLiteral("备注说明")),
                        col("CusBank", QStringLiteral("开户行")),
                        col("CusAccNo", QStringLiteral("开户帐号")),
                        col("CusTaxNo", QStringLiteral("税号")),
                        col("CusType", QString(), false),
                        col("CusState", QStringLiteral("使用状态")),
                        col("InputDate", QStringLiteral("录入时间")),
                        col("LastModDate", QStringLiteral("最后修改时间")),
                        col("OperMan", QStringLiteral("操作员")),
                        col("YsMoney", QString(), false),
                        col("YfMoney", QString(), false),
                        col("CusPrice", QString(), false),
                        col("IMCode", QStringLiteral("拼音简码"))});
    resize(1039, 458);
}

void TfrmZlCustom::FillComboBoxField()
{
    // Each call pairs a dataset field with its search caption. These captions can differ from the
    // grid's: CusMan is 负责人 here but 联系人 in the grid.
    addSearchField(QStringLiteral("CusCode"), QStringLiteral("编码"));
    addSearchField(QStringLiteral("CusName"), QStringLiteral("客户名称"));
    addSearchField(QStringLiteral("CusMan"), QStringLiteral("负责人"));
    addSearchField(QStringLiteral("CusAddr"), QStringLiteral("联系地址"));
    addSearchField(QStringLiteral("CusPhone"), QStringLiteral("联系电话"));
    addSearchField(QStringLiteral("CusEmail"), QStringLiteral("电子邮箱"));
    addSearchField(QStringLiteral("CusUrl"), QStringLiteral("单位网址"));
    addSearchField(QStringLiteral("CusFax"), QStringLiteral("传真号码"));
    addSearchField(QStringLiteral("CusBank"), QStringLiteral("开户行"));
    addSearchField(QStringLiteral("CusAccNo"), QStringLiteral("帐号"));
    addSearchField(QStringLiteral("CusTaxNo"), QStringLiteral("税号"));
    addSearchField(QStringLiteral("CusState"), QStringLiteral("状态"));
    addSearchField(QStringLiteral("IMCode"), QStringLiteral("拼音简码"));
}

// The caller receives ownership of the dialog through the unique_ptr, and this page is also its Qt
// parent.
std::unique_ptr<MasterEditDialog> TfrmZlCustom::createDialog()
{
    return std::make_unique<TfrmEditCustom>(this);
}

void TfrmZlCustom::ImportRecords()
{
    // The import dialog lives on the stack and exec() blocks until it closes, so it is destroyed
    // when this method returns. Nothing here reloads the list afterwards.
    TfrmExcelToCustom dialog(this);
    dialog.exec();
}
