#pragma once

#include "basequerymanager.h"
#include "periodpresets.h"
#include "reportdefs.h"

#include <functional>

class QButtonGroup;
class QGroupBox;
class QRadioButton;

// What the nine report pages share beyond the query-page base: the lookups
// behind their filter boxes, the state options, refreshing from a filter,
// printing and viewing a row's note.
namespace ReportPages {

// The dialogs behind the filter boxes. Tests replace `lookupHook` to answer
// them; it returns what the dialog would have returned.
enum class LookupKind { Customer, Handler, Goods, Class };
extern std::function<QString(LookupKind kind, QWidget *owner)> lookupHook;
QString runLookup(LookupKind kind, QWidget *owner);

// cbbUnit takes the customer lookup's "code)name"; an empty choice empties it.
void attachCustomerLookup(FilterComboBox *box, QWidget *owner);
// cbbMan takes the employee lookup's name.
void attachHandlerLookup(FilterComboBox *box, QWidget *owner);
// Which goods field a goods box takes from the goods lookup.
enum class GoodsField { Code, Name, Kg };
void attachGoodsLookup(FilterComboBox *box, GoodsField field, QWidget *owner);
// cbbClass takes the category dialog's "MainID)name".
void attachClassLookup(FilterComboBox *box, QWidget *owner);

// The frame "状态选项" with 统计已审核单据 (checked), 统计未审核单据 and
// 统计全部单据; a click refreshes the page at once.
struct StateOptions {
    QGroupBox *frame = nullptr;
    QRadioButton *RadioButton1 = nullptr, *RadioButton2 = nullptr, *RadioButton3 = nullptr;
    ConfirmFilter state() const;
};
StateOptions addStateOptions(TfrmBaseQueryLeftManager *page);

// The period and the common filter boxes of a page as a filter.
ReportFilter periodFilter(const TfrmBaseQueryLeftManager *page);

// The customer, handler and confirmed-state filters of the period pages.
struct PeriodFilters {
    TfrmBaseQueryLeftManager::Filter unit; // btnUnit "客户名称" + cbbUnit
    TfrmBaseQueryLeftManager::Filter man;  // btnMan "经手人" + cbbMan
    TfrmBaseQueryLeftManager::Filter sh;   // btnSh "审核状态" + cbbSh: "未审核", "已审核"
    // The page's period with these filters applied.
    ReportFilter filter(const TfrmBaseQueryLeftManager *page) const;
};
// The three filters, with the lookups behind the first two; `typing` lets
// the operator type into the customer and handler boxes.
PeriodFilters addPeriodFilters(TfrmBaseQueryLeftManager *page, bool typing);
// A period page: no viewing, the three filters, the report's grid.
PeriodFilters setUpPeriodPage(TfrmBaseQueryLeftManager *page, ReportKind kind, bool typing);
// The preset box "业务日期" of the monthly and yearly pages: choosing an item
// sets the dates (the report is built by "生成报表").
FilterComboBox *addPresetBox(TfrmBaseQueryLeftManager *page, const char *boxName, const QStringList &items,
                             const std::function<PeriodPresets::Period(const QString &item)> &periodOf);

// The goods filters of the goods summary and the detail report: btnSpCode
// "货品编码" + cbbSpCode, btnSpName "货品名称" + cbbSpName, btnSpKg "货品规格" +
// cbbkg, each filled from the goods lookup and open to typing.
struct GoodsFilters {
    TfrmBaseQueryLeftManager::Filter code, name, kg;
    void apply(ReportFilter *filter) const;
};
GoodsFilters addGoodsFilters(TfrmBaseQueryLeftManager *page);

// What the period, summary and ledger pages share: no viewing, and the
// refresh button reads "    刷新    ".
void hideView(TfrmBaseQueryManager *page);

// The report's statement for the filter on its data set, formats and totals
// applied; the reversed period and database refusals are reported.
bool refresh(TfrmBaseQueryLeftManager *page, ReportKind kind, const ReportFilter &filter);

// The report output window for the page's rows and period.
void print(TfrmBaseQueryLeftManager *page, ReportKind kind);

// Opens the note of the grid's current row read-only (tests replace
// `viewNoteHook` to see which note would open).
extern std::function<void(QWidget *owner, const QString &billCode)> viewNoteHook;
void viewNote(TfrmBaseQueryManager *page);

// Registers the nine pages with the main menu.
void registerMenuItems();

} // namespace ReportPages
