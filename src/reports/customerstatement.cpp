/*
 * Builds a customer's account statement for a date range from the database behind dm, then fills
 * the statement report template for preview, PDF or per-page PNG output. build reads the contact
 * details, the balance still open before the period and every confirmed note in it, with a running
 * balance on each line. prepare loads the template file, binds a one-row master table and the
 * detail lines, sets the company variables and lays out the pages. writePdf, writePng and preview
 * each call prepare on a fresh Report, and failures come back as text plus a Failure kind.
 */
#include "customerstatement.h"

#include "dberror.h"
#include "printerpanel.h"
#include "prompter.h"
#include "report.h"
#include "reportactions.h"
#include "reportpainter.h"
#include "smalltobig.h"
#include "sqldialect.h"
#include "sysvar.h"
#include "tdm.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

namespace CustomerStatement {

namespace {

// Also forms the template's file name, Reports/<name>.json under AppPath.
const QString TemplateName = QStringLiteral("客户对账单");
const QString ErrorCaption = QStringLiteral("错误提示");
// Images for messaging apps: sharp enough to read on a phone, small enough to send.
constexpr double PngDpi = 150;

// Sets whichever of the two outputs are given and returns false, so callers can return its result
// directly.
bool fail(QString *error, Failure *failure, Failure kind, const QString &text)
{
    if (error)
        *error = text;
    if (failure)
        *failure = kind;
    return false;
}

// Prepares, binds and runs a statement; on failure the explanation of the
// database's error.
bool run(QSqlQuery &q, const QString &sql, const QVariantMap &params, QString *error, Failure *failure)
{
    // Values are bound by name after a successful prepare; a failing prepare or exec is a Database
    // failure carrying the driver's explanation.
    if (!q.prepare(sql))
        return fail(error, failure, Failure::Database, DbError::text(q));
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        q.bindValue(it.key(), it.value());
    if (q.exec())
        return true;
    return fail(error, failure, Failure::Database, DbError::text(q));
}

// Name, address and phone from the customer list; when the row is gone, as
// stored on the customer's latest note. False when neither knows the code.
bool readCustomer(const QString &code, Statement *s, QString *error, Failure *failure)
{
    // build checks that dm is set before calling this.
    QSqlQuery q(dm->ADOCon());
    q.setForwardOnly(true);
    const QVariantMap byCode{{QStringLiteral(":sCode"), code}};
    if (!run(q, QStringLiteral("SELECT CusName, CusAddr, CusPhone FROM ZlCustom WHERE CusCode = :sCode"),
             byCode, error, failure))
        return false;
    // No row may also mean an error while fetching, which is checked before treating the code as
    // absent from the customer list.
    if (!q.next()) {
        if (q.lastError().isValid())
            return fail(error, failure, Failure::Database, DbError::text(q));
        // Releases the first result before the same query object runs the fallback.
        q.finish();
        // Limited to one row in the dialect's syntax: newest date first, ties broken by the
        // highest bill code.
        const QString latest = dm->dialect().limit(
            QStringLiteral("SELECT TheUnit, UnitAddr, UnitPhone FROM SXCH WHERE UnitCode = :sCode"
                           " ORDER BY dDate DESC, BillCode DESC"),
            1);
        if (!run(q, latest, byCode, error, failure))
            return false;
        if (!q.next()) {
            if (q.lastError().isValid())
                return fail(error, failure, Failure::Database, DbError::text(q));
            return fail(error, failure, Failure::UnknownCustomer,
                        QStringLiteral("往来单位编号“%1”不存在。").arg(code));
        }
    }
    // Both selects return name, address and phone in the same column order, so these reads serve
    // either source.
    s->customerName = q.value(0).toString().trimmed();
    s->address = q.value(1).toString().trimmed();
    s->phone = q.value(2).toString().trimmed();
    return true;
}

QVariant money(const Money &m)
{
    return QVariant::fromValue(m);
}

} // namespace

bool build(const QString &customerCode, const QDate &from, const QDate &to, Statement *out, QString *error,
           Failure *failure)
{
    // Reset first, so a success leaves None.
    if (failure)
        *failure = Failure::None;
    const QString code = customerCode.trimmed();
    // An invalid date also counts as a bad period; from equal to to is a one-day period.
    if (!from.isValid() || !to.isValid() || from > to)
        return fail(error, failure, Failure::Period, QStringLiteral("开始日期不能大于结束日期。"));
    if (code.isEmpty())
        return fail(error, failure, Failure::UnknownCustomer, QStringLiteral("请选择客户。"));
    if (!dm)
        return fail(error, failure, Failure::Database, QStringLiteral("没有连接到账套。"));

    Statement s;
    s.customerCode = code;
    s.from = from;
    s.to = to;
    if (!readCustomer(code, &s, error, failure))
        return false;

    const QString confirmed = QStringLiteral("IsSH = ") + dm->dialect().boolLiteral(true);
    QSqlQuery q(dm->ADOCon());
    q.setForwardOnly(true);
    // Opening balance: what is still owed on confirmed notes dated before the period's first day.
    if (!run(q,
             QStringLiteral("SELECT SUM(YsMoney - GetedMoney) FROM SXCH WHERE UnitCode = :sCode AND ") +
                 confirmed + QStringLiteral(" AND dDate < :dBegin"),
             {{QStringLiteral(":sCode"), code}, {QStringLiteral(":dBegin"), SqlDialect::dayStartParam(from)}},
             error, failure))
        return false;
    // With no earlier notes SUM gives NULL, which is passed to Money::fromVariant as it is.
    if (q.next())
        s.opening = Money::fromVariant(q.value(0));
    if (q.lastError().isValid())
        return fail(error, failure, Failure::Database, DbError::text(q));
    q.finish();

    // Every confirmed note of the period, paid or not: the statement shows
    // what was delivered as well as what is still owed.
    if (!run(q,
             QStringLiteral("SELECT dDate, BillCode, YsMoney, GetedMoney, SXMan, SxNote FROM SXCH"
                            " WHERE UnitCode = :sCode AND ") +
                 confirmed + QStringLiteral(" AND dDate BETWEEN :dBegin AND :dEnd ORDER BY dDate, BillCode"),
             {{QStringLiteral(":sCode"), code},
              {QStringLiteral(":dBegin"), SqlDialect::dayStartParam(from)},
              {QStringLiteral(":dEnd"), SqlDialect::dayEndParam(to)}},
             error, failure))
        return false;
    // The running balance starts from the opening one: opening 100, then a line due 50 with 20
    // received gives 130, then a line due 0 with 30 received gives 100.
    Money balance = s.opening;
    while (q.next()) {
        Line line;
        line.date = SqlDialect::toDateTime(q.value(0)).date();
        line.billCode = q.value(1).toString().trimmed();
        line.due = Money::fromVariant(q.value(2));
        line.received = Money::fromVariant(q.value(3));
        balance += line.due - line.received;
        line.balance = balance;
        line.handler = q.value(4).toString().trimmed();
        line.note = q.value(5).toString().trimmed();
        s.periodDue += line.due;
        s.periodReceived += line.received;
        s.lines.append(line);
    }
    if (q.lastError().isValid())
        return fail(error, failure, Failure::Database, DbError::text(q));
    // Equals the last line's balance, or the opening balance when the period has no notes.
    s.closing = s.opening + s.periodDue - s.periodReceived;
    *out = s;
    return true;
}

bool prepare(const Statement &s, Report &report, QString *error, Failure *failure)
{
    if (failure)
        *failure = Failure::None;
    // AppPath is joined as it is, so it must end with a path separator.
    const QString file = SysVar.AppPath + QStringLiteral("Reports/") + TemplateName + QStringLiteral(".json");
    if (!QFileInfo::exists(file))
        return fail(error, failure, Failure::Template, QStringLiteral("报表文件不存在，请联系软件开发商。"));
    QString why;
    if (!report.loadFromFile(file, &why))
        return fail(error, failure, Failure::Template, why);

    QVariantMap head;
    head.insert(QStringLiteral("CustomerCode"), s.customerCode);
    head.insert(QStringLiteral("CustomerName"), s.customerName);
    head.insert(QStringLiteral("CustomerAddr"), s.address);
    head.insert(QStringLiteral("CustomerPhone"), s.phone);
    head.insert(QStringLiteral("BeginDate"), s.from);
    head.insert(QStringLiteral("EndDate"), s.to);
    head.insert(QStringLiteral("OpeningBalance"), money(s.opening));
    head.insert(QStringLiteral("PeriodDue"), money(s.periodDue));
    head.insert(QStringLiteral("PeriodReceived"), money(s.periodReceived));
    head.insert(QStringLiteral("ClosingBalance"), money(s.closing));
    head.insert(QStringLiteral("ClosingInWords"), SmallToBig(s.closing));
    // A master table of one row holding the header fields and the totals.
    const DataTable master = DataTable::fromMaps({head});

    // Columns declared even without lines, so the totals of an empty period
    // still find their fields.
    DataTable lines({QStringLiteral("dDate"), QStringLiteral("BillCode"), QStringLiteral("YsMoney"),
                     QStringLiteral("GetedMoney"), QStringLiteral("Balance"), QStringLiteral("SXMan"),
                     QStringLiteral("SxNote")});
    // Each row's values follow the column order declared above.
    for (const Line &l : s.lines)
        lines.addRow(QVariantList{l.date, l.billCode, money(l.due), money(l.received), money(l.balance),
                                  l.handler, l.note});

    report.setMaster(master);
    report.setDetail(lines);
    // The period's bounds are passed as the start of each day.
    setContractVariables(report, PrintWindow::ReportOutput,
                         CompanyInfo{SysVar.CompanyName, SysVar.CompanyPhone, SysVar.CompanyFax,
                                     SysVar.CompanyMan, SysVar.CompanyEmail, SysVar.CompanyAddr},
                         s.from.startOfDay(), s.to.startOfDay());
    // Lays out the pages from the template and the bound tables; its error text is passed on as a
    // Template failure.
    if (!report.prepare(&why))
        return fail(error, failure, Failure::Template, why);
    return true;
}

bool writePdf(const Statement &s, const QString &file, QString *error, Failure *failure)
{
    Report report;
    if (!prepare(s, report, error, failure))
        return false;
    // Export errors come back as text only; failure stays None, as prepare left it.
    return report.exportPdf(file, error);
}

bool writePng(const Statement &s, const QString &prefix, QStringList *files, QString *error, Failure *failure)
{
    Report report;
    if (!prepare(s, report, error, failure))
        return false;
    QStringList written;
    const PreparedReport &pages = report.prepared();
    // One file per page, named prefix-1.png, prefix-2.png and so on; the first failing write stops
    // the loop, keeps files already written on disk and leaves *files unchanged.
    for (int i = 0; i < pages.pageCount(); ++i) {
        const QString name = prefix + QStringLiteral("-%1.png").arg(i + 1);
        if (!ReportPainter::renderPage(pages.pages.at(i), PngDpi).save(name, "PNG")) {
            if (error)
                *error = QStringLiteral("无法写入图片文件“%1”").arg(name);
            return false;
        }
        written << name;
    }
    // The list is handed back only when every page was written.
    if (files)
        *files = written;
    return true;
}

void preview(const Statement &s, QWidget *parent)
{
    Report report;
    QString error;
    // No Failure pointer is passed here; only the text is shown.
    if (!prepare(s, report, &error)) {
        ShowError(error, ErrorCaption);
        return;
    }
    // Printed output is shifted per printer by PrinterPanel::offsetFor.
    ReportActions::preview(report, parent, &PrinterPanel::offsetFor);
}

} // namespace CustomerStatement
