/*
 * Builds the receivables statement page over the NotGet report: customer and handler filters
 * filled only from their lookups, and a 客户对账单 tool button placed after print. RefreshRecord
 * narrows the period to the ticked filters. ViewRecord opens only delivery notes. StatementRecord
 * builds a CustomerStatement for one customer over the panel's dates and previews it.
 */
#include "ysgetcount.h"

#include "clock.h"
#include "customerstatement.h"
#include "dataset.h"
#include "dbgrid.h"
#include "prompter.h"
#include "textutil.h"

#include <QHBoxLayout>
#include <QToolButton>

TfrmYsGetCount::TfrmYsGetCount(QWidget *parent) : TfrmBaseQueryLeftManager(parent)
{
    setObjectName(QStringLiteral("frmYsGetCount"));
    setWindowTitle(QStringLiteral("应收客户账款对账单"));
    setModuleName(QStringLiteral("mmYs"));
    // Both boxes take their text from their lookups only.
    const Filter unit = addFilter("btnUnit", QStringLiteral("客户名称"), "cbbUnit", false);
    btnUnit = unit.check;
    cbbUnit = unit.box;
    ReportPages::attachCustomerLookup(cbbUnit, this);
    const Filter man = addFilter("btnMan", QStringLiteral("经手人"), "cbbMan", false);
    btnMan = man.check;
    cbbMan = man.box;
    ReportPages::attachHandlerLookup(cbbMan, this);

    btnStatement = addToolButton(ttBar, "btnStatement", QStringLiteral("客户对账单"));
    btnStatement->setMinimumSize(58, 44);
    btnStatement->setCursor(Qt::PointingHandCursor);
    btnStatement->setToolTip(QStringLiteral("打印所选客户本期的对账单：上期结欠、本期送货与收款、期末结欠"));
    // Beside "打印": it prints too.
    if (auto *bar = static_cast<QHBoxLayout *>(ttBar->layout())) {
        // The button is taken out of its place in the row and inserted at the index just after
        // btnPrint.
        bar->removeWidget(btnStatement);
        bar->insertWidget(bar->indexOf(btnPrint) + 1, btnStatement);
    }
    connect(btnStatement, &QToolButton::clicked, this, &TfrmYsGetCount::StatementRecord);

    Reports::setUpGrid(DBGrid, ReportKind::NotGet);
    const QDate today = Clock::today();
    setPeriod(QDate(today.year(), today.month(), 1), MonthLastDay(today));
}

void TfrmYsGetCount::RefreshRecord()
{
    ReportFilter f = ReportPages::periodFilter(this);
    if (Filter{btnUnit, cbbUnit}.isActive())
        f.customerCode = ReportFilter::customerCodeOf(cbbUnit->currentText());
    if (Filter{btnMan, cbbMan}.isActive())
        f.handler = cbbMan->currentText().trimmed();
    ReportPages::refresh(this, ReportKind::NotGet, f);
}

void TfrmYsGetCount::ViewRecord()
{
    if (!requireRows(QStringLiteral("当前没有客户账款对账单。")))
        return;
    // Only delivery notes open here.
    const QString code = DBGrid->dataSet()->text(QStringLiteral("BillCode"));
    // The comparison ignores case, so a code starting "NO" or "no" opens; any other row does
    // nothing and shows no message.
    if (code.left(2).compare(QLatin1String("NO"), Qt::CaseInsensitive) == 0)
        ReportPages::viewNote(this);
}

void TfrmYsGetCount::PrintRecord()
{
    if (!requireRows(QStringLiteral("没有数据可打印。")))
        return;
    // As on the detail page, an empty BillCode on the current row skips printing without a
    // message.
    if (!DBGrid->dataSet()->text(QStringLiteral("BillCode")).isEmpty())
        ReportPages::print(this, ReportKind::NotGet);
}

void TfrmYsGetCount::StatementRecord()
{
    QString code;
    // A ticked customer filter wins over the grid; only without it does the current row's UnitCode
    // name the customer.
    if (Filter{btnUnit, cbbUnit}.isActive())
        code = ReportFilter::customerCodeOf(cbbUnit->currentText());
    else if (hasRows())
        code = DBGrid->dataSet()->text(QStringLiteral("UnitCode"));
    if (code.isEmpty()) {
        ShowWarning(QStringLiteral("请先在“客户名称”中选择客户，或在列表中选中该客户的单据。"),
                    QStringLiteral("系统警告"));
        return;
    }
    // The customer is checked before the period, so a missing customer is warned about even when
    // the dates are also wrong.
    if (!checkPeriod())
        return;
    CustomerStatement::Statement statement;
    QString error;
    CustomerStatement::Failure failure = CustomerStatement::Failure::None;
    if (!CustomerStatement::build(code, beginDate(), endDate(), &statement, &error, &failure)) {
        // An unknown customer is the operator's mistake and gets a warning with the builder's
        // text; any other failure is shown as an error with a prefix.
        if (failure == CustomerStatement::Failure::UnknownCustomer)
            ShowWarning(error, QStringLiteral("系统警告"));
        else
            ShowError(QStringLiteral("生成客户对账单出错：") + error, QStringLiteral("错误提示"));
        return;
    }
    CustomerStatement::preview(statement, this);
}
