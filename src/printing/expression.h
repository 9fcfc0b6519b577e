#pragma once

#include "reportvalue.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class DataTable;

using ReportFunction = std::function<ReportValue(const QList<ReportValue> &args)>;

// Functions a template may call besides the built-in ones (IIF, SUM, COUNT,
// AVG, MIN, MAX, ROUND, ABS, TRIM, LENGTH, COPY, UPPERCASE, LOWERCASE,
// FORMATFLOAT, FORMATDATETIME). Names are matched without regard to case.
class FunctionRegistry {
public:
    void add(const QString &name, int minArgs, int maxArgs, ReportFunction fn);
    bool contains(const QString &name) const;
    const ReportFunction *find(const QString &name, int argCount, QString *error) const;
    // The user function every report window registers: the amount in capitals.
    void addSmallToBig();

    static bool isBuiltin(const QString &name);

private:
    struct Entry {
        QString name;
        int minArgs = 0;
        int maxArgs = 0;
        ReportFunction fn;
    };
    QHash<QString, Entry> m_entries;
};

// What names mean while an expression is bound: the columns of 主表 and 从表,
// the variables (by position) and the functions.
struct ExpressionScope {
    const DataTable *master = nullptr;
    const DataTable *detail = nullptr;
    QHash<QString, int> variables; // lower-case name → index into EvalContext::variables
    const FunctionRegistry *functions = nullptr;
};

// The state one evaluation sees: which detail row is current (-1 on padding
// rows and outside the detail band), the numbering, the variable values.
struct EvalContext {
    const DataTable *master = nullptr;
    const DataTable *detail = nullptr;
    int detailRow = -1;
    int line = 0;
    int page = 1;
    int totalPages = 1;
    // The 从表 rows SUM, COUNT, AVG, MIN and MAX run over: all of them, or
    // in a group header or footer the group's rows (rowCount -1: to the end).
    int aggregateFirst = 0;
    int aggregateCount = -1;
    const QList<ReportValue> *variables = nullptr;
    const FunctionRegistry *functions = nullptr;
    QDateTime now;
};

struct ExprNode;

// One parsed expression. Parsing happens once when the template is loaded;
// bind() resolves fields, variables and functions against the data of one
// run; evaluate() then runs per row without looking anything up by name.
class Expression {
public:
    Expression();
    ~Expression();
    Expression(const Expression &);
    Expression &operator=(const Expression &);

    static Expression parse(const QString &text, QString *error);
    bool isValid() const { return bool(m_root); }
    const QString &text() const { return m_text; }

    // Function names are checked here; error names what is unknown.
    bool checkFunctions(const FunctionRegistry &functions, QString *error) const;
    bool bind(const ExpressionScope &scope, QString *error) const;
    ReportValue evaluate(const EvalContext &ctx) const;
    bool usesTotalPages() const;
    bool usesDetail() const;

private:
    QString m_text;
    std::shared_ptr<ExprNode> m_root;
};

// Text of a report object: literal text with [expression] blocks.
class TextTemplate {
public:
    struct Segment {
        QString literal;
        Expression expression; // invalid for literal segments
        bool usesDetail = false;
    };

    static TextTemplate parse(const QString &text, QString *error);
    const QList<Segment> &segments() const { return m_segments; }
    bool isConstant() const;
    bool checkFunctions(const FunctionRegistry &functions, QString *error) const;
    bool bind(const ExpressionScope &scope, QString *error) const;
    bool usesTotalPages() const;
    // Each expression's value goes through the display format. On padding
    // rows (blankDetail) blocks that read 从表 print nothing, so a numbered
    // empty row shows no zero amounts.
    QString evaluate(const EvalContext &ctx, const QString &format, bool blankDetail = false) const;

private:
    QList<Segment> m_segments;
};
