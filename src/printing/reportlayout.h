#pragma once

#include "datatable.h"
#include "preparedreport.h"
#include "reporttemplate.h"

#include <QDateTime>

class TextMeasurer;

struct ReportVariableValue {
    QString name;
    QString category;
    ReportValue value;
};

// What one run of a template is given: 主表 (its first row is the current
// row), 从表 (all rows), the variables and the functions.
struct ReportData {
    DataTable master;
    DataTable detail;
    QList<ReportVariableValue> variables;
    FunctionRegistry functions;
    QDateTime now;
};

// Lays a template out on pages. Order on the page: report title (first page),
// page header, master band (once), column header (again on every page the
// detail continues on), detail rows and padding rows, detail footer, summary,
// page footer at the bottom of every page.
class ReportLayout {
public:
    ReportLayout();
    ~ReportLayout();

    // Binds the template's expressions to the data; the error names the
    // object whose field, variable or function is unknown.
    bool run(const ReportTemplate &tpl, const ReportData &data, PreparedReport *out, QString *error);

private:
    std::unique_ptr<TextMeasurer> m_measurer;
};
