/*
 * Builds delivery-note reports from the SXCH header table and the SXCH_2 lines joined with
 * zlspinfo, using a JSON template from the Reports folder under SysVar.AppPath. prepare loads one
 * note through two parameterised queries, each read whole into a DataTable; writePdf exports that
 * note, and writeCalibrationPdf lays the template out with sample rows instead. prepareNotes
 * handles a date range with one header read and one line read, walks both in BillCode order to
 * pair each note with its lines, and gathers every note's pages into one PreparedReport. Each
 * function fails by returning false with a message in *error, which may be null.
 */
#include "noteprint.h"

#include "calibration.h"
#include "dberror.h"
#include "report.h"
#include "reportpainter.h"
#include "reportsamples.h"
#include "sqldialect.h"
#include "sysvar.h"
#include "tdm.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>

namespace {

// The columns of 从表 a template sees, as the print windows have always
// named them.
const QString LineColumns =
    QStringLiteral("a.SpCode AS 商品编码,a.SpName AS 商品名称,a.SpKg AS 规格型号,a.SpDW AS 单位,"
                   "a.SPColor AS 颜色,a.SpPrice AS 单价,a.SpQty AS 数量,a.JK AS 折扣,a.JKPrice AS 折后价,"
                   "a.SpMoney AS 金额,a.SpNote AS 备注, b.spsn as 条码,a.SH AS 序号");

// The name is trimmed, and nothing is inserted between AppPath and "Reports/".
QString templateFileOf(const QString &name)
{
    return SysVar.AppPath + QStringLiteral("Reports/") + name.trimmed() + QStringLiteral(".json");
}

// Read from SysVar on every call, so each report gets the profile as it stands then.
CompanyInfo company()
{
    return CompanyInfo{SysVar.CompanyName, SysVar.CompanyPhone, SysVar.CompanyFax,
                       SysVar.CompanyMan,  SysVar.CompanyEmail, SysVar.CompanyAddr};
}

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// The SQL must name its parameter :sCode, which gets the trimmed code. QSqlQueryModel fetches in
// batches, so the fetchMore loop is needed for the DataTable to receive every row.
bool loadRows(const QString &sql, const QString &billCode, DataTable *rows, QString *error)
{
    QSqlQuery q(dm->ADOCon());
    q.prepare(sql);
    q.bindValue(QStringLiteral(":sCode"), billCode.trimmed());
    if (!q.exec()) {
        if (error)
            *error = DbError::text(q);
        return false;
    }
    QSqlQueryModel model;
    model.setQuery(std::move(q));
    while (model.canFetchMore())
        model.fetchMore();
    *rows = DataTable::fromModel(model);
    return true;
}

// The named template, or without a name the first one listed in ZlReport;
// empty with the reason in *error when there is none.
QString templateOrDefault(const QString &templateName, QString *error)
{
    const QString name = templateName.trimmed();
    if (!name.isEmpty())
        return name;
    // A failed ZlReport query has already filled *error; the "no template" text only goes into an
    // error that is still empty.
    const QString first = NotePrint::defaultTemplate(error);
    if (first.isEmpty() && error && error->isEmpty())
        *error = QStringLiteral("没有可用的送货单模板。");
    return first;
}

} // namespace

QString NotePrint::defaultTemplate(QString *error)
{
    QSqlQuery q(dm->ADOCon());
    // The lowest ID counts as first; only that row is read, and a blank name comes back empty, as
    // if there were none.
    if (!q.exec(QStringLiteral("SELECT ReportName FROM ZlReport ORDER BY ID"))) {
        if (error)
            *error = DbError::text(q);
        return QString();
    }
    return q.next() ? q.value(0).toString().trimmed() : QString();
}

bool NotePrint::prepare(Report &report, const QString &billCode, const QString &templateName, QString *error)
{
    const QString file = templateFileOf(templateName);
    // The file is checked before any database read, so a missing template fails without querying.
    if (!QFileInfo::exists(file)) {
        if (error)
            *error = QStringLiteral("报表模板文件不存在：") + file;
        return false;
    }
    DataTable master, detail;
    // NoGet is computed here as YsMoney minus GetedMoney, so the template can print what is still
    // owed.
    if (!loadRows(QStringLiteral("SELECT *,(YsMoney-GetedMoney) AS NoGet FROM SXCH WHERE BillCode=:sCode"),
                  billCode, &master, error))
        return false;
    // A code with no header row fails here, so a report is never prepared with an empty master.
    if (master.rowCount() == 0) {
        if (error)
            *error = QStringLiteral("送货单“%1”不存在。").arg(billCode.trimmed());
        return false;
    }
    // The inner join with zlspinfo leaves out any line whose code has no goods record; lines come
    // in SH order.
    if (!loadRows(QStringLiteral("SELECT ") + LineColumns +
                      QStringLiteral(" FROM SXCH_2 a, zlspinfo b WHERE a.spcode=b.spcode and BillCode=:sCode "
                                     "ORDER BY SH ASC"),
                  billCode, &detail, error))
        return false;
    if (!report.loadFromFile(file, error))
        return false;
    report.setMaster(master);
    report.setDetail(detail);
    // Called after setMaster and setDetail, in the same order as writeCalibrationPdf, whose
    // comment says the variables count the lines.
    setContractVariables(report, PrintWindow::DeliveryNote, company());
    return report.prepare(error);
}

bool NotePrint::writePdf(const QString &billCode, const QString &templateName, const QString &pdfFile,
                         QString *error)
{
    // A blank name falls back to the default template; the && means exportPdf runs only after a
    // successful prepare.
    const QString name = templateOrDefault(templateName, error);
    if (name.isEmpty())
        return false;
    Report report;
    return prepare(report, billCode, name, error) && report.exportPdf(pdfFile, error);
}

bool NotePrint::writeCalibrationPdf(const QString &templateName, const QString &pdfFile, QString *error)
{
    const QString name = templateName.trimmed();
    const QString file = templateFileOf(name);
    // A blank name is rejected outright, even though it would still form a file path.
    if (name.isEmpty() || !QFileInfo::exists(file)) {
        setError(error, QStringLiteral("报表模板“%1”不存在（找不到文件 %2）。").arg(name, file));
        return false;
    }
    Report report;
    if (!report.loadFromFile(file, error))
        return false;
    // Sample rows first: the variables count the lines.
    report.setMaster(ReportSamples::rowsFor(report.reportTemplate(), QStringLiteral("主表"), 1));
    report.setDetail(ReportSamples::rowsFor(report.reportTemplate(), QStringLiteral("从表"), 3));
    setContractVariables(report, PrintWindow::DeliveryNote, company());
    PreparedReport page;
    return Calibration::page(report, &page, error) &&
           ReportPainter::writePdf(page, pdfFile, error, QStringLiteral("校准页 - ") + name);
}

bool NotePrint::writeNotesPdf(const QDate &from, const QDate &to, const QString &customerCode,
                              const QString &templateName, const QString &pdfFile, QString *error,
                              BatchSummary *summary)
{
    PreparedReport pages;
    BatchSummary done;
    if (!prepareNotes(from, to, customerCode, templateName, &pages, error, &done))
        return false;
    // The name is resolved again with no error pointer, so a blank template name queries ZlReport
    // a second time.
    if (!ReportPainter::writePdf(pages, pdfFile, error, templateOrDefault(templateName, nullptr)))
        return false;
    // The summary is only filled in after the PDF is written, so a failure leaves the caller's
    // summary unchanged.
    if (summary)
        *summary = done;
    return true;
}

bool NotePrint::prepareNotes(const QDate &from, const QDate &to, const QString &customerCode,
                             const QString &templateName, PreparedReport *pages, QString *error,
                             BatchSummary *summary)
{
    const QString name = templateOrDefault(templateName, error);
    if (name.isEmpty())
        return false;
    const QString file = templateFileOf(name);
    if (!QFileInfo::exists(file)) {
        setError(error, QStringLiteral("报表模板“%1”不存在（找不到文件 %2）。").arg(name, file));
        return false;
    }
    const QString customer = customerCode.trimmed();
    // Found goes on; NotFound gets its own message; Failed passes on the lookup's reason.
    if (!customer.isEmpty()) {
        QString why;
        switch (dm->HaveValue(QStringLiteral("ZlCustom"), QStringLiteral("CusCode"), customer, &why)) {
        case Tdm::Lookup::Found:
            break;
        case Tdm::Lookup::NotFound:
            setError(error, QStringLiteral("往来单位编号“%1”不存在。").arg(customer));
            return false;
        case Tdm::Lookup::Failed:
            setError(error, why);
            return false;
        }
    }

    // Two reads for the whole period, headers and lines, both in note-number
    // order, so the lines of each note are met right after the ones before.
    QString where = QStringLiteral("s.dDate BETWEEN :dFrom AND :dTo");
    // Both queries use this same condition, so they select the same notes, which the pairing loop
    // below relies on.
    if (!customer.isEmpty())
        where += QStringLiteral(" AND s.UnitCode=:sCus");
    const auto bindAll = [&](QSqlQuery &q) {
        // These turn from and to into whole days.
        q.bindValue(QStringLiteral(":dFrom"), SqlDialect::dayStartParam(from));
        q.bindValue(QStringLiteral(":dTo"), SqlDialect::dayEndParam(to));
        if (!customer.isEmpty())
            q.bindValue(QStringLiteral(":sCus"), customer);
    };
    // Both results are read whole: the PostgreSQL driver cannot stream two
    // forward-only results on one connection.
    QSqlQuery heads(dm->ADOCon());
    heads.prepare(QStringLiteral("SELECT s.*,(s.YsMoney-s.GetedMoney) AS NoGet FROM SXCH s WHERE ") + where +
                  QStringLiteral(" ORDER BY s.BillCode"));
    bindAll(heads);
    if (!heads.exec()) {
        setError(error, DbError::text(heads));
        return false;
    }
    QSqlQuery lines(dm->ADOCon());
    // NoteCode comes first so the loop can match lines to notes; it is dropped from the detail
    // columns.
    lines.prepare(
        QStringLiteral("SELECT a.BillCode AS NoteCode,") + LineColumns +
        QStringLiteral(" FROM SXCH_2 a, zlspinfo b, SXCH s WHERE a.spcode=b.spcode AND a.BillCode=s.BillCode"
                       " AND ") +
        where + QStringLiteral(" ORDER BY a.BillCode, a.SH"));
    bindAll(lines);
    if (!lines.exec()) {
        setError(error, DbError::text(lines));
        return false;
    }

    Report report;
    if (!report.loadFromFile(file, error))
        return false;

    const QSqlRecord headRecord = heads.record();
    QStringList headColumns;
    for (int i = 0; i < headRecord.count(); ++i)
        headColumns << headRecord.fieldName(i);
    const QSqlRecord lineRecord = lines.record();
    QStringList lineColumns;
    // Starting at 1 skips NoteCode.
    for (int i = 1; i < lineRecord.count(); ++i)
        lineColumns << lineRecord.fieldName(i);
    // The driver may report the name in lower case, so the exact name is tried first, then lower
    // case.
    const int codeColumn = headRecord.indexOf(QStringLiteral("BillCode")) >= 0
                               ? headRecord.indexOf(QStringLiteral("BillCode"))
                               : headRecord.indexOf(QStringLiteral("billcode"));

    PreparedReport &all = *pages;
    all.pages.clear();
    int notes = 0;
    // One line is always read ahead: haveLine says whether lines holds a row not yet used. With
    // notes A, B, C and lines A1, A2, C1, A takes A1 and A2 and stops at C1; B gets no lines; C
    // takes C1.
    bool haveLine = lines.next();
    while (heads.next()) {
        const QString code = heads.value(codeColumn).toString();
        DataTable master(headColumns);
        QVariantList headValues;
        headValues.reserve(headColumns.size());
        for (int i = 0; i < headColumns.size(); ++i)
            headValues << heads.value(i);
        // The master always has exactly one row, this note's header.
        master.addRow(headValues);

        DataTable detail(lineColumns);
        // Both reads share the condition and the order, so the next lines
        // read are this note's, if it has any.
        while (haveLine && lines.value(0).toString() == code) {
            QVariantList values;
            values.reserve(lineColumns.size());
            for (int i = 1; i <= lineColumns.size(); ++i)
                values << lines.value(i);
            detail.addRow(values);
            haveLine = lines.next();
        }

        // The one Report loaded from the file serves every note, given this note's master and
        // detail before prepare.
        report.setMaster(master);
        report.setDetail(detail);
        setContractVariables(report, PrintWindow::DeliveryNote, company());
        if (!report.prepare(error)) {
            // The note's code is put in front of the message so the failing note can be found.
            if (error)
                *error = QStringLiteral("送货单“%1”：").arg(code) + *error;
            return false;
        }
        all.append(report.prepared());
        ++notes;
    }
    // next() returning false may mean an error rather than the end, so the line read is checked
    // once the loop is done.
    if (lines.lastError().isValid()) {
        setError(error, DbError::text(lines));
        return false;
    }
    // notes counts headers, so a note without lines is still laid out and counted.
    if (notes == 0) {
        // A single day is shown as one date, a longer period as both dates joined by 至.
        const QString period = from == to
                                   ? from.toString(QStringLiteral("yyyy-MM-dd"))
                                   : from.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 至 ") +
                                         to.toString(QStringLiteral("yyyy-MM-dd"));
        setError(error, customer.isEmpty()
                            ? QStringLiteral("%1 没有送货单。").arg(period)
                            : QStringLiteral("往来单位“%1”在 %2 没有送货单。").arg(customer, period));
        return false;
    }
    if (summary) {
        summary->notes = notes;
        // The page count covers every note appended above.
        summary->pages = all.pageCount();
    }
    return true;
}
