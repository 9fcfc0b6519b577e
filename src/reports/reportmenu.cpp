/*
 * Registers each report page class with the menu table under the menu item name its ReportDef
 * holds in menuItem, so that menu command opens that page.
 */
#include "reportpages.h"

#include "daysale.h"
#include "empsum.h"
#include "khsum.h"
#include "menutable.h"
#include "monthsale.h"
#include "spsum.h"
#include "sxchdetail.h"
#include "yearsale.h"
#include "ysgetcount.h"
#include "yssum.h"

void ReportPages::registerMenuItems()
{
    MenuTable::addPage<TfrmDaySale>("mmDaySaleReport");
    MenuTable::addPage<TfrmMonthSale>("mmMonthSaleReport");
    MenuTable::addPage<TfrmYearSale>("mmYearSaleReport");
    MenuTable::addPage<TfrmSXCHDetail>("mmSXCHDetail");
    MenuTable::addPage<TfrmKhSum>("mmkhsum");
    MenuTable::addPage<TfrmEmpSum>("mmempsum");
    MenuTable::addPage<TfrmSpSum>("mmspsum");
    MenuTable::addPage<TfrmYsSum>("mmYsSum");
    MenuTable::addPage<TfrmYsGetCount>("mmYs");
}
