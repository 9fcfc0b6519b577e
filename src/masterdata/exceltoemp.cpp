/*
 * Configures the shared import dialog for employees. It adds eight boxes, two to a line, so they
 * fill four lines. Sex and state are fixed lists whose chosen value applies to every imported row;
 * the others map sheet columns. Four checks, run in the order added, require code, name, sex and
 * state before importing.
 */
#include "exceltoemp.h"

TfrmExceltoEmp::TfrmExceltoEmp(QWidget *parent)
    : TfrmExcelImport(ImportKind::Employees, QStringLiteral("职员信息EXCEL文件导入"), parent)
{
    setObjectName(QStringLiteral("frmExceltoEmp"));
    cbbCode = addSheetColumnBox(QStringLiteral("cbbCode"), QStringLiteral("工号"), QStringLiteral("EmpCode"));
    cbbName = addSheetColumnBox(QStringLiteral("cbbName"), QStringLiteral("姓名"), QStringLiteral("EmpName"));
    // addFixedBox preselects 男性, so the whole import uses that sex unless another item is picked.
    cbbSex = addFixedBox(QStringLiteral("cbbSex"), QStringLiteral("姓别"), QStringLiteral("EmpSex"),
                         {QStringLiteral("男性"), QStringLiteral("女性"), QStringLiteral("未知")});
    cbbPhone =
        addSheetColumnBox(QStringLiteral("cbbPhone"), QStringLiteral("联系电话"), QStringLiteral("EmpPhone"));
    cbbAddr =
        addSheetColumnBox(QStringLiteral("cbbAddr"), QStringLiteral("联系地址"), QStringLiteral("EmpAddr"));
    cbbDate =
        addSheetColumnBox(QStringLiteral("cbbDate"), QStringLiteral("入职日期"), QStringLiteral("EmpInDate"));
    cbbState = addFixedBox(QStringLiteral("cbbState"), QStringLiteral("使用状态"), QStringLiteral("EmpState"),
                           {QStringLiteral("在职"), QStringLiteral("离职")});
    cbbNote = addSheetColumnBox(QStringLiteral("cbbNote"), QStringLiteral("备注"), QStringLiteral("EmpNote"));

    addCheck(cbbCode, QStringLiteral("请选择工号对应的EXCEL列。"));
    addCheck(cbbName, QStringLiteral("请选择姓名对应的EXCEL列。"));
    addCheck(cbbSex, QStringLiteral("请选择性别对应的EXCEL列。"));
    // The checks run in this order, and the first failing one opens its box and stops the import.
    addCheck(cbbState, QStringLiteral("请选择职员的在职状态。"));
}

QString TfrmExceltoEmp::helpText() const
{
    return QStringLiteral("点打开要导入的EXCEL文件按钮选择要导入的商品文件，\r\n"
                          "格式必须按照模版中的格式设置，请选择“打开导入模板”按钮\r\n"
                          "查看模版，其中工号，姓名，性别，所属类别，使用状态为必填项。\r\n"
                          "请检查待导入的资料文件是否规范，工号具有唯一性，不能重复。");
}
