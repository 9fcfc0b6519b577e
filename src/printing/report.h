#pragma once

#include "datatable.h"
#include "preparedreport.h"
#include "reportlayout.h"
#include "reporttemplate.h"

#include <QPointF>

// One report run as the print windows drive it: load a template, hand over
// 主表 (one row) and 从表 (a row set), replace the variables, register
// SmallToBig, prepare, then preview, print, export or design.
//
//     Report report;
//     if (!report.loadFromFile(reportsDir + name + ".json", &error)) ...
//     report.setMaster(noteHeader);          // DataTable or QVariantMap
//     report.setDetail(noteLines);
//     report.clearVariables();
//     report.addVariable("SumRow", 10, "用户变量");
//     report.addVariable("CompanyName", SysVar.CompanyName, "公司信息");
//     report.registerSmallToBig();
//     if (!report.prepare(&error)) ...
//     ReportPreview::show(report, parent);   // or printReport / the designer
class Report;

// The company profile the print windows hand over as variables.
struct CompanyInfo {
    QString name;
    QString phone;
    QString fax;
    QString man;
    QString email;
    QString address;
};

enum class PrintWindow {
    DeliveryNote, // categories 用户变量 and 公司信息
    ReportOutput  // categories Movanta软件变量 and 企业信息, with the report period
};

// Replaces all variables the way the print windows do: SumRow 10, RecordCount
// (rows of 从表, so set 从表 first), the company profile and, for the report
// output window, mvBeginDate and mvEndDate; then registers SmallToBig.
void setContractVariables(Report &report, PrintWindow window, const CompanyInfo &company,
                          const QDateTime &beginDate = {}, const QDateTime &endDate = {});

class Report {
public:
    Report();
    ~Report();

    bool loadFromFile(const QString &fileName, QString *error);
    void setTemplate(const ReportTemplate &tpl, const QString &fileName = {});
    const ReportTemplate &reportTemplate() const { return m_template; }
    ReportTemplate &reportTemplate() { return m_template; }
    QString fileName() const { return m_fileName; }
    // Saves the template back to its file (after the designer changed it).
    // Variables the file itself declares are written back even after
    // clearVariables(), so a redesigned file keeps its sample values.
    bool save(QString *error);
    bool saveTemplate(const ReportTemplate &tpl, QString *error);
    const QList<ReportVariable> &fileVariables() const { return m_fileVariables; }

    // 主表 exposes only its first row; 从表 all rows.
    void setMaster(const DataTable &rows);
    void setMaster(const QVariantMap &row);
    void setDetail(const DataTable &rows);
    void setDetail(const QList<QVariantMap> &rows);
    const DataTable &master() const { return m_data.master; }
    const DataTable &detail() const { return m_data.detail; }

    // Removes every variable, the template's own included.
    void clearVariables();
    // Adds or replaces a variable. Values are plain values, not expressions.
    void addVariable(const QString &name, const QVariant &value, const QString &category);
    QList<ReportVariableValue> variables() const;

    void registerFunction(const QString &name, int minArgs, int maxArgs, ReportFunction fn);
    void registerSmallToBig();
    const FunctionRegistry &functions() const { return m_data.functions; }

    // Lays the template out. The error names the object whose expression
    // cannot be evaluated against the data.
    bool prepare(QString *error);
    const PreparedReport &prepared() const { return m_prepared; }

    bool exportPdf(const QString &fileName, QString *error) const;
    bool exportPng(const QString &fileName, QString *error, QStringList *files = nullptr,
                   double dpi = 150) const;
    bool exportHtml(const QString &fileName, QString *error) const;
    bool exportXlsx(const QString &fileName, QString *error) const;

private:
    ReportTemplate m_template;
    QString m_fileName;
    QList<ReportVariable> m_fileVariables;
    ReportData m_data;
    bool m_variablesReplaced = false;
    QList<ReportVariableValue> m_variables;
    PreparedReport m_prepared;
    ReportLayout m_layout;
};
