/*
 * Builds the goods import dialog on the shared import base. It gives each goods field a box bound
 * to a sheet column, to the goods category or to a fixed state, and registers a prompt for each
 * box. It also supplies the help text shown to the user.
 */
#include "exceltosp.h"

TfrmExcelToSp::TfrmExcelToSp(QWidget *parent)
    : TfrmExcelImport(ImportKind::Goods, QStringLiteral("货品资料导入"), parent)
{
    setObjectName(QStringLiteral("frmExcelToSp"));
    // The third argument of each column box is a ZlSpInfo column name, and these match the column
    // names of the goods targets in the importer.
    cbbSpCode =
        addSheetColumnBox(QStringLiteral("cbbSpCode"), QStringLiteral("货品编码"), QStringLiteral("SpCode"));
    cbbSpSn =
        addSheetColumnBox(QStringLiteral("cbbSpSn"), QStringLiteral("货品条码"), QStringLiteral("SpSn"));
    cbbSpName =
        addSheetColumnBox(QStringLiteral("cbbSpName"), QStringLiteral("货品名称"), QStringLiteral("SpName"));
    cbbSpKg =
        addSheetColumnBox(QStringLiteral("cbbSpKg"), QStringLiteral("规格型号"), QStringLiteral("SpKg"));
    cbbSpClass = addCategoryBox(QStringLiteral("cbbSpClass"), QStringLiteral("所属类别"));
    // State is never read from the sheet: the box offers only these two values, and 启用 is also the
    // preset the importer uses when mapping by titles.
    cbbSpState = addFixedBox(QStringLiteral("cbbSpState"), QStringLiteral("使用状态"),
                             QStringLiteral("SpState"), {QStringLiteral("启用"), QStringLiteral("停用")});
    cbbSpDw =
        addSheetColumnBox(QStringLiteral("cbbSpDw"), QStringLiteral("计量单位"), QStringLiteral("SpDw"));
    cbbSpOutPrice = addSheetColumnBox(QStringLiteral("cbbSpOutPrice"), QStringLiteral("送货单价"),
                                      QStringLiteral("SpOutPrice"));
    cbbSpNote =
        addSheetColumnBox(QStringLiteral("cbbSpNote"), QStringLiteral("备注"), QStringLiteral("SpNote"));

    // The category prompt differs from the others because the user picks an existing category
    // rather than a sheet column, and must add one in goods data if none exists.
    addCheck(cbbSpCode, QStringLiteral("请选择商品编码对应的EXCEL列。"));
    addCheck(cbbSpSn, QStringLiteral("请选择商品条码对应的EXCEL列。"));
    addCheck(cbbSpName, QStringLiteral("请选择商品名称对应的EXCEL列。"));
    addCheck(cbbSpKg, QStringLiteral("请选择商品规格对应的EXCEL列。"));
    addCheck(cbbSpClass, QStringLiteral("请选择商品类别，如果没有商品类别请在商品资料中新增。"));
    addCheck(cbbSpDw, QStringLiteral("请选择商品单位对应的EXCEL列。"));
    addCheck(cbbSpOutPrice, QStringLiteral("请选择商品送货单价对应的EXCEL列。"));
    addCheck(cbbSpNote, QStringLiteral("请选择商品备注对应的EXCEL列。"));
    addCheck(cbbSpState, QStringLiteral("请选择商品的使用状态。"));
}

QString TfrmExcelToSp::helpText() const
{
    return QStringLiteral("点打开要导入的EXCEL文件按钮选择要导入的商品文件，\r\n"
                          "格式必须按照模版中的格式设置，请选择“打开导入模板”按钮\r\n"
                          "查看模版，其中商品编码，商品名称，所属类别，使用状态为必填项。\r\n"
                          "请检查待导入的商品资料文件是否规范，商品编码具有唯一性，不能重复。");
}
