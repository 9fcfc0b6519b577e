/*
 * Holds one report run: the template, its file name, the variables the file itself declares, the
 * run data (master, detail, functions), the caller's variables and the last prepared output. Data
 * flows from loadFromFile or setTemplate and the setters into prepare, which copies the run data,
 * adds the merged variables and the current time, and hands all of it to the layout engine. The
 * export methods only draw m_prepared, so they must follow a successful prepare.
 * setContractVariables fills the variable set the print windows use through the public methods.
 */
#include "report.h"

#include "clock.h"
#include "reportexport.h"
#include "reportpainter.h"

Report::Report()
{
    // loadFromFile hands m_data.functions to the template loader, so SmallToBig is registered here
    // before any template is loaded.
    registerSmallToBig();
}

Report::~Report() = default;

bool Report::loadFromFile(const QString &fileName, QString *error)
{
    ReportTemplate tpl;
    // On failure the current template, file name and prepared output stay as they were.
    if (!tpl.load(fileName, m_data.functions, error))
        return false;
    setTemplate(tpl, fileName);
    return true;
}

void Report::setTemplate(const ReportTemplate &tpl, const QString &fileName)
{
    m_template = tpl;
    // Setting the same file again with an empty variable list keeps the file's variables, so a
    // template whose variables were cleared does not wipe them.
    if (!tpl.variables.isEmpty() || fileName != m_fileName)
        m_fileVariables = tpl.variables;
    m_fileName = fileName;
    // Prepared pages belong to the old template and are dropped; prepare must run again.
    m_prepared = PreparedReport();
    // After clearVariables the flag stays set, so every later template also loses its own
    // variables.
    if (m_variablesReplaced)
        m_template.variables.clear();
}

bool Report::save(QString *error)
{
    return saveTemplate(m_template, error);
}

bool Report::saveTemplate(const ReportTemplate &tpl, QString *error)
{
    if (m_fileName.isEmpty()) {
        *error = QStringLiteral("报表模板没有文件名");
        return false;
    }
    ReportTemplate out = tpl;
    // An empty variable list falls back to the file's variables, so saving after clearVariables
    // still writes them.
    if (out.variables.isEmpty())
        out.variables = m_fileVariables;
    if (!out.save(m_fileName, error))
        return false;
    // Passes tpl rather than out; with the same file name and empty variables m_fileVariables
    // stays unchanged.
    setTemplate(tpl, m_fileName);
    return true;
}

void Report::setMaster(const DataTable &rows)
{
    m_data.master = rows;
}

void Report::setMaster(const QVariantMap &row)
{
    // A single map becomes a one-row table.
    m_data.master = DataTable::fromMaps({row});
}

void Report::setDetail(const DataTable &rows)
{
    m_data.detail = rows;
}

void Report::setDetail(const QList<QVariantMap> &rows)
{
    m_data.detail = DataTable::fromMaps(rows);
}

void Report::clearVariables()
{
    m_variablesReplaced = true;
    m_template.variables.clear();
    m_variables.clear();
}

void Report::addVariable(const QString &name, const QVariant &value, const QString &category)
{
    ReportVariableValue v{name, category, ReportValue::fromVariant(value)};
    for (ReportVariableValue &existing : m_variables) {
        // Names match case-insensitively; the replaced entry keeps its position but takes the new
        // category and value.
        if (existing.name.compare(name, Qt::CaseInsensitive) == 0) {
            existing = v;
            return;
        }
    }
    m_variables.append(v);
}

QList<ReportVariableValue> Report::variables() const
{
    // The template's own variables (while not cleared) come first; values
    // handed over by the caller win over them.
    QList<ReportVariableValue> out;
    for (const ReportVariable &tv : m_template.variables) {
        bool replaced = false;
        for (const ReportVariableValue &v : m_variables)
            replaced = replaced || v.name.compare(tv.name, Qt::CaseInsensitive) == 0;
        if (replaced)
            continue;
        ReportValue value;
        // The scope carries only functions, so an expression naming a field or variable fails to
        // bind and, like a parse error, leaves the value empty.
        if (!tv.expression.trimmed().isEmpty()) {
            QString err;
            const Expression e = Expression::parse(tv.expression, &err);
            ExpressionScope scope;
            scope.functions = &m_data.functions;
            if (e.isValid() && e.bind(scope, &err)) {
                EvalContext ctx;
                ctx.functions = &m_data.functions;
                ctx.now = Clock::now();
                value = e.evaluate(ctx);
            }
        }
        out.append(ReportVariableValue{tv.name, tv.category, value});
    }
    // Caller values follow in the order they were first added.
    out.append(m_variables);
    return out;
}

void Report::registerFunction(const QString &name, int minArgs, int maxArgs, ReportFunction fn)
{
    m_data.functions.add(name, minArgs, maxArgs, std::move(fn));
}

void Report::registerSmallToBig()
{
    m_data.functions.addSmallToBig();
}

bool Report::prepare(QString *error)
{
    // Works on a copy so the variables and timestamp of this run do not stay in m_data.
    ReportData data = m_data;
    data.variables = variables();
    data.now = Clock::now();
    PreparedReport result;
    QString err;
    // On failure m_prepared keeps the previous result.
    if (!m_layout.run(m_template, data, &result, &err)) {
        if (error)
            *error = QStringLiteral("报表“%1”：%2").arg(m_template.name, err);
        return false;
    }
    m_prepared = result;
    return true;
}

bool Report::exportPdf(const QString &fileName, QString *error) const
{
    return ReportPainter::writePdf(m_prepared, fileName, error, m_template.name);
}

bool Report::exportPng(const QString &fileName, QString *error, QStringList *files, double dpi) const
{
    // Output arguments are reordered for writePng; dpi defaults to 150 in the declaration.
    return ReportPainter::writePng(m_prepared, fileName, dpi, files, error);
}

bool Report::exportHtml(const QString &fileName, QString *error) const
{
    return ReportExport::writeHtml(m_prepared, fileName, m_template.name, error);
}

bool Report::exportXlsx(const QString &fileName, QString *error) const
{
    return ReportExport::writeXlsx(m_prepared, fileName, m_template.name, error);
}

void setContractVariables(Report &report, PrintWindow window, const CompanyInfo &company,
                          const QDateTime &beginDate, const QDateTime &endDate)
{
    const bool note = window == PrintWindow::DeliveryNote;
    const QString own = note ? QStringLiteral("用户变量") : QStringLiteral("Movanta软件变量");
    const QString firm = note ? QStringLiteral("公司信息") : QStringLiteral("企业信息");
    // Also drops the template's own variables, so only the values set below exist.
    report.clearVariables();
    report.addVariable(QStringLiteral("SumRow"), 10, own);
    // Reads the detail row count at call time.
    report.addVariable(QStringLiteral("RecordCount"), report.detail().rowCount(), own);
    if (!note) {
        report.addVariable(QStringLiteral("mvBeginDate"), beginDate, own);
        report.addVariable(QStringLiteral("mvEndDate"), endDate, own);
    }
    report.addVariable(QStringLiteral("CompanyName"), company.name, firm);
    report.addVariable(QStringLiteral("CompanyPhone"), company.phone, firm);
    report.addVariable(QStringLiteral("CompanyFax"), company.fax, firm);
    report.addVariable(QStringLiteral("CompanyMan"), company.man, firm);
    report.addVariable(QStringLiteral("CompanyEmail"), company.email, firm);
    report.addVariable(QStringLiteral("CompanyAddress"), company.address, firm);
    report.registerSmallToBig();
}
