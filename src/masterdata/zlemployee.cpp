/*
 * Sets up the employee list page on MasterListPage. The constructor passes the employee kind, the
 * dm->dsQryZlEmployee dataset, the name mmEmp and the employee messages, then sets the grid
 * columns. The overrides supply the search fields, the edit dialog and the spreadsheet import.
 */
#include "zlemployee.h"
#include "exceltoemp.h"

#include "dbgrid.h"
#include "editemployee.h"
#include "tdm.h"

namespace {
MasterListPage::Texts employeeTexts()
{
    MasterListPage::Texts t;
    t.noRowToEdit = QStringLiteral("当前没有员工记录。");
    t.noRowToView = QStringLiteral("当前没有职员记录。");
    t.noRowToDelete = QStringLiteral("当前没有员工记录。");
    t.usedByNotes = QStringLiteral("该人事资料已经开始使用，不能删除，如不使用请修改为离职状态。");
    t.askDelete = QStringLiteral("是否真的要删除该人事资料。");
    t.noRowForQuickCodes = QStringLiteral("当前没有职员记录。");
    return t;
}
} // namespace

TfrmZlEmployee::TfrmZlEmployee(QWidget *parent)
    : MasterListPage(MasterKind::Employee, dm->dsQryZlEmployee, QStringLiteral("mmEmp"), employeeTexts(),
                     parent)
{
    setObjectName(QStringLiteral("frmZlEmployee"));
    setWindowTitle(QStringLiteral("员工资料管理"));
    // Unlike the customer and goods pages, this column builder takes no visibility flag, so every
    // column keeps DBGrid::Column's default visibility.
    auto col = [](const char *field, const QString &caption) {
        DBGrid::Column c;
        c.fieldName = QString::fromLatin1(field);
        c.caption = caption;
        return c;
    };
    dbGrid->setColumns(
        {col("EmpCode", QStringLiteral("工号")), col("EmpName", QStringLiteral("职员姓名")),
         col("EmpSex", QStringLiteral("性别")), col("EmpPhone", QStringLiteral("电话")),
         col("EmpAddr", QStringLiteral("联系地址")), col("EmpInDate", QStringLiteral("入职日期")),
         col("EmpNote", QStringLiteral("职员说明")), col("EmpState", QStringLiteral("状态")),
         col("OperMan", QStringLiteral("操作员")), col("InputDate", QStringLiteral("录入时间")),
         col("LastModDate", QStringLiteral("最后修改时间")), col("IfDefault", QStringLiteral("是否默认")),
         col("IMCode", QStringLiteral("拼音简码"))});
}

void TfrmZlEmployee::FillComboBoxField()
{
    // Search fields are offered in this order. EmpNote, OperMan and the date columns other than
    // EmpInDate are shown in the grid but are not searchable here.
    addSearchField(QStringLiteral("EmpCode"), QStringLiteral("工号"));
    addSearchField(QStringLiteral("EmpName"), QStringLiteral("姓名"));
    addSearchField(QStringLiteral("EmpSex"), QStringLiteral("性别"));
    addSearchField(QStringLiteral("EmpPhone"), QStringLiteral("联系电话"));
    addSearchField(QStringLiteral("EmpAddr"), QStringLiteral("联系地址"));
    addSearchField(QStringLiteral("EmpInDate"), QStringLiteral("入职日期"));
    addSearchField(QStringLiteral("EmpState"), QStringLiteral("职员状态"));
    addSearchField(QStringLiteral("IMCode"), QStringLiteral("拼音简码"));
}

std::unique_ptr<MasterEditDialog> TfrmZlEmployee::createDialog()
{
    // Ownership of the new edit dialog passes to the caller, and the page is also its Qt parent.
    return std::make_unique<TfrmEditEmployee>(this);
}

void TfrmZlEmployee::ImportRecords()
{
    // exec() blocks until the import dialog closes, and the stack object is destroyed on return;
    // the list is not reloaded here.
    TfrmExceltoEmp dialog(this);
    dialog.exec();
}
