/*
 * Configures the shared import dialog for customers. It adds thirteen boxes in screen order, two
 * to a line, which leaves cbbNote alone on the seventh line. Twelve of the boxes map a sheet
 * column to a ZlCustom column, and the state box applies one fixed value to every row. Three
 * checks, run in the order added, require the code, name and state before importing.
 */
#include "exceltocustom.h"

TfrmExcelToCustom::TfrmExcelToCustom(QWidget *parent)
    : TfrmExcelImport(ImportKind::Customers, QStringLiteral("往来单位EXCEL文件导入"), parent)
{
    setObjectName(QStringLiteral("frmExcelToCustom"));
    cbbCode =
        addSheetColumnBox(QStringLiteral("cbbCode"), QStringLiteral("客户编码"), QStringLiteral("CusCode"));
    cbbName =
        addSheetColumnBox(QStringLiteral("cbbName"), QStringLiteral("客户名称"), QStringLiteral("CusName"));
    cbbMan = addSheetColumnBox(QStringLiteral("cbbMan"), QStringLiteral("联系人"), QStringLiteral("CusMan"));
    cbbPhone =
        addSheetColumnBox(QStringLiteral("cbbPhone"), QStringLiteral("联系电话"), QStringLiteral("CusPhone"));
    cbbAddr =
        addSheetColumnBox(QStringLiteral("cbbAddr"), QStringLiteral("联系地址"), QStringLiteral("CusAddr"));
    // The chosen text is stored as CusState for every imported row; addFixedBox selects the first
    // item, 启用, to start with.
    cbbState = addFixedBox(QStringLiteral("cbbState"), QStringLiteral("使用状态"), QStringLiteral("CusState"),
                           {QStringLiteral("启用"), QStringLiteral("停用")});
    cbbEmail =
        addSheetColumnBox(QStringLiteral("cbbEmail"), QStringLiteral("电子邮箱"), QStringLiteral("CusEmail"));
    cbbFax = addSheetColumnBox(QStringLiteral("cbbFax"), QStringLiteral("传真"), QStringLiteral("CusFax"));
    cbbURL = addSheetColumnBox(QStringLiteral("cbbURL"), QStringLiteral("网址"), QStringLiteral("CusUrl"));
    cbbBank =
        addSheetColumnBox(QStringLiteral("cbbBank"), QStringLiteral("开户行"), QStringLiteral("CusBank"));
    cbbTax = addSheetColumnBox(QStringLiteral("cbbTax"), QStringLiteral("税号"), QStringLiteral("CusTaxNo"));
    cbbBankNo =
        addSheetColumnBox(QStringLiteral("cbbBankNo"), QStringLiteral("帐号"), QStringLiteral("CusAccNo"));
    cbbNote = addSheetColumnBox(QStringLiteral("cbbNote"), QStringLiteral("备注"), QStringLiteral("CusNote"));

    // The first check that fails stops the import. Boxes without a check are optional and are
    // simply left out of the mapping when unchosen.
    addCheck(cbbCode, QStringLiteral("请选择单位编码对应的EXCEL列。"));
    addCheck(cbbName, QStringLiteral("请选择单位名称对应的EXCEL列。"));
    addCheck(cbbState, QStringLiteral("请选择往来单位的使用状态。"));
}

QString TfrmExcelToCustom::helpText() const
{
    // Each \r\n ends a line of the tip, so the help shows as four lines.
    return QStringLiteral("点打开要导入的EXCEL文件按钮选择要导入的往来单位信息文件，\r\n"
                          "格式必须按照模版中的格式设置，请选择“打开导入模板”按钮\r\n"
                          "查看模版，其中单位编码，单位名称，所属类别，使用状态为必选项。\r\n"
                          "请检查待导入的资料文件是否规范，单位编码具有唯一性，不能重复。");
}
