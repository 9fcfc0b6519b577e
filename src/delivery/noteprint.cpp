#include "noteprint.h"

#include "report.h"
#include "sysvar.h"
#include "tdm.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>

namespace {

bool loadRows(const QString &sql, const QString &billCode, DataTable *rows, QString *error)
{
    QSqlQuery q(dm->ADOCon());
    q.prepare(sql);
    q.bindValue(QStringLiteral(":sCode"), billCode.trimmed());
    if (!q.exec()) {
        if (error)
            *error = q.lastError().text();
        return false;
    }
    QSqlQueryModel model;
    model.setQuery(std::move(q));
    while (model.canFetchMore())
        model.fetchMore();
    *rows = DataTable::fromModel(model);
    return true;
}

} // namespace

QString NotePrint::defaultTemplate(QString *error)
{
    QSqlQuery q(dm->ADOCon());
    if (!q.exec(QStringLiteral("SELECT ReportName FROM ZlReport ORDER BY ID"))) {
        if (error)
            *error = q.lastError().text();
        return QString();
    }
    return q.next() ? q.value(0).toString().trimmed() : QString();
}

bool NotePrint::prepare(Report &report, const QString &billCode, const QString &templateName, QString *error)
{
    const QString file = SysVar.AppPath + QStringLiteral("Reports/") + templateName.trimmed() + QStringLiteral(".json");
    if (!QFileInfo::exists(file)) {
        if (error)
            *error = QStringLiteral("报表模板文件不存在：") + file;
        return false;
    }
    DataTable master, detail;
    if (!loadRows(QStringLiteral("SELECT *,(YsMoney-GetedMoney) AS NoGet FROM SXCH WHERE BillCode=:sCode"), billCode,
                  &master, error))
        return false;
    if (master.rowCount() == 0) {
        if (error)
            *error = QStringLiteral("送货单“%1”不存在。").arg(billCode.trimmed());
        return false;
    }
    if (!loadRows(QStringLiteral("SELECT a.SpCode AS 商品编码,a.SpName AS 商品名称,a.SpKg AS 规格型号,a.SpDW AS 单位,"
                                 "a.SPColor AS 颜色,a.SpPrice AS 单价,a.SpQty AS 数量,a.JK AS 折扣,a.JKPrice AS 折后价,"
                                 "a.SpMoney AS 金额,a.SpNote AS 备注, b.spsn as 条码,a.SH AS 序号 "
                                 "FROM SXCH_2 a, zlspinfo b WHERE a.spcode=b.spcode and BillCode=:sCode "
                                 "ORDER BY SH ASC"),
                  billCode, &detail, error))
        return false;
    if (!report.loadFromFile(file, error))
        return false;
    report.setMaster(master);
    report.setDetail(detail);
    setContractVariables(report, PrintWindow::DeliveryNote,
                         CompanyInfo{SysVar.CompanyName, SysVar.CompanyPhone, SysVar.CompanyFax, SysVar.CompanyMan,
                                     SysVar.CompanyEmail, SysVar.CompanyAddr});
    return report.prepare(error);
}

bool NotePrint::writePdf(const QString &billCode, const QString &templateName, const QString &pdfFile, QString *error)
{
    QString name = templateName.trimmed();
    if (name.isEmpty()) {
        name = defaultTemplate(error);
        if (name.isEmpty()) {
            if (error && error->isEmpty())
                *error = QStringLiteral("没有可用的送货单模板。");
            return false;
        }
    }
    Report report;
    return prepare(report, billCode, name, error) && report.exportPdf(pdfFile, error);
}
