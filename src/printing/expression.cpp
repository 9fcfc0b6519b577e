/*
 * Compiles report expressions and bracketed text templates and evaluates them against master and
 * detail row sets. tokenize turns text into tokens ending in an End token, the recursive-descent
 * Parser builds an ExprNode tree, and bind writes column, variable and function lookups into the
 * nodes' mutable fields. eval then walks the tree with an EvalContext supplying tables, current
 * row, page numbers and variables. Built-in functions come from a fixed table checked at parse
 * time; other calls go through a FunctionRegistry at checkFunctions or bind. Before bind, fields
 * read column -1, and variables and user calls give null.
 */
#include "expression.h"

#include "datatable.h"
#include "displayformat.h"
#include "smalltobig.h"

#include <QSet>

// ---------------------------------------------------------------- registry

void FunctionRegistry::add(const QString &name, int minArgs, int maxArgs, ReportFunction fn)
{
    // Keys are lower case, so "SUM2" and "sum2" are one entry and adding again replaces it. The
    // original spelling is kept for error messages.
    m_entries.insert(name.toLower(), Entry{name, minArgs, maxArgs, std::move(fn)});
}

bool FunctionRegistry::contains(const QString &name) const
{
    return m_entries.contains(name.toLower());
}

const ReportFunction *FunctionRegistry::find(const QString &name, int argCount, QString *error) const
{
    auto it = m_entries.constFind(name.toLower());
    if (it == m_entries.cend()) {
        if (error)
            *error = QStringLiteral("未知函数：%1").arg(name);
        return nullptr;
    }
    // minArgs and maxArgs are both inclusive.
    if (argCount < it->minArgs || argCount > it->maxArgs) {
        if (error)
            *error = QStringLiteral("函数 %1 的参数个数不对").arg(it->name);
        return nullptr;
    }
    // bind stores this pointer in the call node, and eval calls through it.
    return &it->fn;
}

void FunctionRegistry::addSmallToBig()
{
    add(QStringLiteral("SmallToBig"), 1, 1, [](const QList<ReportValue> &args) {
        // Text (a variable, a numeric column read as text) is rounded from all its decimals.
        const ReportValue &amount = args.at(0);
        // Text is handed to SmallToBig as text, so rounding starts from all of its decimals rather
        // than from a Money conversion.
        return ReportValue(amount.isText() ? SmallToBig(amount.toText()) : SmallToBig(amount.toMoney()));
    });
}

namespace {

// None marks a call that is not built in and must be found in a FunctionRegistry.
enum class Builtin {
    None,
    IIf,
    Sum,
    Count,
    Avg,
    Min,
    Max,
    Round,
    Abs,
    Trim,
    Length,
    Copy,
    Upper,
    Lower,
    FormatFloat,
    FormatDateTime
};

struct BuiltinInfo {
    Builtin id;
    int minArgs;
    int maxArgs;
};

const QHash<QString, BuiltinInfo> &builtins()
{
    // Keys are lower case to match the lowered lookup. The argument ranges are enforced in
    // parsePrimary as soon as the closing parenthesis is read.
    static const QHash<QString, BuiltinInfo> table = {
        {QStringLiteral("iif"), {Builtin::IIf, 3, 3}},
        {QStringLiteral("sum"), {Builtin::Sum, 1, 1}},
        {QStringLiteral("count"), {Builtin::Count, 0, 1}},
        {QStringLiteral("avg"), {Builtin::Avg, 1, 1}},
        {QStringLiteral("min"), {Builtin::Min, 1, 1}},
        {QStringLiteral("max"), {Builtin::Max, 1, 1}},
        {QStringLiteral("round"), {Builtin::Round, 1, 2}},
        {QStringLiteral("abs"), {Builtin::Abs, 1, 1}},
        {QStringLiteral("trim"), {Builtin::Trim, 1, 1}},
        {QStringLiteral("length"), {Builtin::Length, 1, 1}},
        {QStringLiteral("copy"), {Builtin::Copy, 3, 3}},
        {QStringLiteral("uppercase"), {Builtin::Upper, 1, 1}},
        {QStringLiteral("lowercase"), {Builtin::Lower, 1, 1}},
        {QStringLiteral("formatfloat"), {Builtin::FormatFloat, 2, 2}},
        {QStringLiteral("formatdatetime"), {Builtin::FormatDateTime, 2, 2}},
    };
    return table;
}

// Names such as "Page#" can be written unquoted because isIdentChar accepts '#'.
enum class System { None, Line, Page, TotalPages, Date, Time };

System systemValue(const QString &name)
{
    const QString n = name.toLower();
    if (n == QLatin1String("line#"))
        return System::Line;
    if (n == QLatin1String("page#"))
        return System::Page;
    if (n == QLatin1String("totalpages#"))
        return System::TotalPages;
    if (n == QLatin1String("date"))
        return System::Date;
    if (n == QLatin1String("time"))
        return System::Time;
    return System::None;
}

} // namespace

bool FunctionRegistry::isBuiltin(const QString &name)
{
    return builtins().contains(name.toLower());
}

// ---------------------------------------------------------------- tree

enum class Op { Add, Sub, Mul, Div, IntDiv, Mod, Concat, Eq, Ne, Lt, Le, Gt, Ge, And, Or };

// One node type serves every kind, and only the fields for its kind are used: literal for Literal,
// dataset and name for Field, op for Binary, and builtin, name and children for Call.
struct ExprNode {
    enum class Kind { Literal, Field, Variable, System, Negate, Not, Binary, Call };
    Kind kind = Kind::Literal;
    ReportValue literal;
    QString name;    // field, variable or function name
    QString dataset; // 主表 / 从表 for fields
    Op op = Op::Add;
    System system = System::None;
    Builtin builtin = Builtin::None;
    QList<std::shared_ptr<ExprNode>> children;
    // Resolved by bind().
    mutable bool detailField = false;
    mutable int column = -1;
    mutable int variable = -1;
    mutable const ReportFunction *function = nullptr;
};

namespace {

bool isMasterName(const QString &n)
{
    return n == QStringLiteral("主表") || n.compare(QLatin1String("master"), Qt::CaseInsensitive) == 0;
}

bool isDetailName(const QString &n)
{
    return n == QStringLiteral("从表") || n.compare(QLatin1String("detail"), Qt::CaseInsensitive) == 0;
}

// ---------------------------------------------------------------- lexer

struct Token {
    enum class Type { End, Number, String, QuotedName, Ident, Symbol };
    Type type = Type::End;
    QString text;
    int pos = 0;
};

bool isIdentStart(QChar c)
{
    // Code points above 0x2E80 start identifiers, so CJK names such as 主表 can be written without
    // quotes.
    return c.isLetter() || c == QLatin1Char('_') || c.unicode() > 0x2E80;
}

bool isIdentChar(QChar c)
{
    return isIdentStart(c) || c.isDigit() || c == QLatin1Char('#');
}

bool tokenize(const QString &s, QList<Token> *out, QString *error)
{
    int i = 0;
    const int n = int(s.size());
    while (i < n) {
        const QChar c = s.at(i);
        if (c.isSpace()) {
            ++i;
            continue;
        }
        Token t;
        t.pos = i;
        if (c.isDigit()) {
            int j = i;
            // Digits and dots are taken greedily, so "1.2.3" becomes one token that parsePrimary
            // then rejects.
            while (j < n && (s.at(j).isDigit() || s.at(j) == QLatin1Char('.')))
                ++j;
            t.type = Token::Type::Number;
            t.text = s.mid(i, j - i);
            i = j;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            int j = i + 1;
            QString text;
            bool closed = false;
            while (j < n) {
                if (s.at(j) == c) {
                    // A doubled quote inside the string is one literal quote: 'it''s' reads as
                    // it's.
                    if (j + 1 < n && s.at(j + 1) == c) {
                        text += c;
                        j += 2;
                        continue;
                    }
                    closed = true;
                    ++j;
                    break;
                }
                text += s.at(j++);
            }
            if (!closed) {
                *error = QStringLiteral("第 %1 个字符处的引号没有结束").arg(i + 1);
                return false;
            }
            // Double quotes give a QuotedName, used as a field name after a dot and as plain text
            // anywhere else.
            t.type = c == QLatin1Char('"') ? Token::Type::QuotedName : Token::Type::String;
            t.text = text;
            i = j;
        } else if (isIdentStart(c)) {
            int j = i;
            while (j < n && isIdentChar(s.at(j)))
                ++j;
            t.type = Token::Type::Ident;
            t.text = s.mid(i, j - i);
            i = j;
        } else {
            static const QStringList twoChar = {QStringLiteral("<>"), QStringLiteral("<="),
                                                QStringLiteral(">="), QStringLiteral("!="),
                                                QStringLiteral("==")};
            const QString two = s.mid(i, 2);
            // Two-character operators are tried first, so "<=" is not split into "<" and "=".
            if (twoChar.contains(two)) {
                t.text = two;
                i += 2;
            } else if (QStringLiteral("+-*/()[],.=<>&").contains(c)) {
                t.text = c;
                ++i;
            } else {
                *error = QStringLiteral("第 %1 个字符“%2”无法识别").arg(i + 1).arg(c);
                return false;
            }
            t.type = Token::Type::Symbol;
        }
        out->append(t);
    }
    // The End token means peek() never runs past the list, and its pos points one past the text.
    Token end;
    end.pos = n;
    out->append(end);
    return true;
}

// ---------------------------------------------------------------- parser

class Parser {
public:
    // The parser keeps a reference, so the token list must outlive it.
    Parser(const QList<Token> &tokens) : m_t(tokens) {}

    std::shared_ptr<ExprNode> parseAll(QString *error)
    {
        auto node = parseOr();
        // Leftover tokens are an error: "1 2" fails at the 2.
        if (node && peek().type != Token::Type::End)
            fail(QStringLiteral("第 %1 个字符处多出“%2”").arg(peek().pos + 1).arg(peek().text));
        if (!m_error.isEmpty()) {
            *error = m_error;
            return nullptr;
        }
        return node;
    }

private:
    // Caps bracket nesting at 100.
    static constexpr int MaxDepth = 100;
    const QList<Token> &m_t;
    int m_i = 0;
    int m_depth = 0;
    QString m_error;

    const Token &peek() const { return m_t.at(m_i); }
    bool isSymbol(const char *s) const
    {
        return peek().type == Token::Type::Symbol && peek().text == QLatin1String(s);
    }
    bool isKeyword(const char *s) const
    {
        return peek().type == Token::Type::Ident &&
               peek().text.compare(QLatin1String(s), Qt::CaseInsensitive) == 0;
    }
    void fail(const QString &msg)
    {
        // Only the first message is kept, because each failing level returns null and outer levels
        // may fail again on the way out.
        if (m_error.isEmpty())
            m_error = msg;
    }
    bool expect(const char *s)
    {
        if (isSymbol(s)) {
            ++m_i;
            return true;
        }
        if (peek().type == Token::Type::End)
            fail(QStringLiteral("表达式不完整，缺少“%1”").arg(QLatin1String(s)));
        else
            fail(QStringLiteral("第 %1 个字符处应为“%2”").arg(peek().pos + 1).arg(QLatin1String(s)));
        return false;
    }

    static std::shared_ptr<ExprNode> binary(Op op, std::shared_ptr<ExprNode> a, std::shared_ptr<ExprNode> b)
    {
        auto n = std::make_shared<ExprNode>();
        n->kind = ExprNode::Kind::Binary;
        n->op = op;
        n->children = {std::move(a), std::move(b)};
        return n;
    }

    // Precedence from loosest to tightest is or, and, not, comparison, additive, multiplicative,
    // unary sign, primary. Keywords are matched case-insensitively.
    std::shared_ptr<ExprNode> parseOr()
    {
        auto left = parseAnd();
        while (left && isKeyword("or")) {
            ++m_i;
            auto right = parseAnd();
            if (!right)
                return nullptr;
            left = binary(Op::Or, left, right);
        }
        return left;
    }
    std::shared_ptr<ExprNode> parseAnd()
    {
        auto left = parseNot();
        while (left && isKeyword("and")) {
            ++m_i;
            auto right = parseNot();
            if (!right)
                return nullptr;
            left = binary(Op::And, left, right);
        }
        return left;
    }
    std::shared_ptr<ExprNode> parseNot()
    {
        if (isKeyword("not")) {
            ++m_i;
            auto operand = parseNot();
            if (!operand)
                return nullptr;
            auto n = std::make_shared<ExprNode>();
            n->kind = ExprNode::Kind::Not;
            n->children = {operand};
            return n;
        }
        return parseComparison();
    }
    // At most one comparison is taken, so "a < b < c" leaves the second "<" for parseAll to
    // report.
    std::shared_ptr<ExprNode> parseComparison()
    {
        auto left = parseAdditive();
        if (!left)
            return nullptr;
        static const QList<QPair<QString, Op>> ops = {
            {QStringLiteral("="), Op::Eq},  {QStringLiteral("=="), Op::Eq}, {QStringLiteral("<>"), Op::Ne},
            {QStringLiteral("!="), Op::Ne}, {QStringLiteral("<"), Op::Lt},  {QStringLiteral("<="), Op::Le},
            {QStringLiteral(">"), Op::Gt},  {QStringLiteral(">="), Op::Ge}};
        if (peek().type == Token::Type::Symbol) {
            for (const auto &[text, op] : ops) {
                if (peek().text == text) {
                    ++m_i;
                    auto right = parseAdditive();
                    if (!right)
                        return nullptr;
                    return binary(op, left, right);
                }
            }
        }
        return left;
    }
    // "&" sits at the same level as "+" and "-", so "1 + 2 & 3" joins "3" and "3".
    std::shared_ptr<ExprNode> parseAdditive()
    {
        auto left = parseTerm();
        while (left) {
            Op op;
            if (isSymbol("+"))
                op = Op::Add;
            else if (isSymbol("-"))
                op = Op::Sub;
            else if (isSymbol("&"))
                op = Op::Concat;
            else
                break;
            ++m_i;
            auto right = parseTerm();
            if (!right)
                return nullptr;
            left = binary(op, left, right);
        }
        return left;
    }
    std::shared_ptr<ExprNode> parseTerm()
    {
        auto left = parseUnary();
        while (left) {
            Op op;
            if (isSymbol("*"))
                op = Op::Mul;
            else if (isSymbol("/"))
                op = Op::Div;
            else if (isKeyword("div"))
                op = Op::IntDiv;
            else if (isKeyword("mod"))
                op = Op::Mod;
            else
                break;
            ++m_i;
            auto right = parseUnary();
            if (!right)
                return nullptr;
            left = binary(op, left, right);
        }
        return left;
    }
    std::shared_ptr<ExprNode> parseUnary()
    {
        // A unary plus is dropped, while "--3" becomes two Negate nodes.
        if (isSymbol("-") || isSymbol("+")) {
            const bool negate = isSymbol("-");
            ++m_i;
            auto operand = parseUnary();
            if (!operand || !negate)
                return operand;
            auto n = std::make_shared<ExprNode>();
            n->kind = ExprNode::Kind::Negate;
            n->children = {operand};
            return n;
        }
        return parsePrimary();
    }
    std::shared_ptr<ExprNode> parsePrimary()
    {
        const Token t = peek();
        switch (t.type) {
        case Token::Type::End:
            fail(QStringLiteral("表达式不完整"));
            return nullptr;
        case Token::Type::Number: {
            ++m_i;
            bool ok = false;
            const Money m = Money::parse(t.text, &ok);
            // Money::parse accepting the text is not enough on its own: any extra dot rejects the
            // number.
            if (!ok || t.text.count(QLatin1Char('.')) > 1) {
                fail(QStringLiteral("第 %1 个字符处的数字“%2”有误").arg(t.pos + 1).arg(t.text));
                return nullptr;
            }
            auto n = std::make_shared<ExprNode>();
            n->literal = ReportValue(m);
            return n;
        }
        case Token::Type::String:
        case Token::Type::QuotedName: {
            ++m_i;
            auto n = std::make_shared<ExprNode>();
            n->literal = ReportValue(t.text);
            return n;
        }
        case Token::Type::Symbol:
            // Square brackets group like parentheses, but each must close with its own kind: "(1]"
            // fails.
            if (t.text == QLatin1String("(") || t.text == QLatin1String("[")) {
                ++m_i;
                if (++m_depth > MaxDepth) {
                    fail(QStringLiteral("括号嵌套太深"));
                    return nullptr;
                }
                auto inner = parseOr();
                --m_depth;
                if (!inner || !expect(t.text == QLatin1String("(") ? ")" : "]"))
                    return nullptr;
                return inner;
            }
            fail(QStringLiteral("第 %1 个字符处不应出现“%2”").arg(t.pos + 1).arg(t.text));
            return nullptr;
        case Token::Type::Ident:
            break;
        }
        ++m_i;
        // true and false are keywords only when not followed by a dot or parenthesis check, since
        // they are tested first: "true(1)" is the literal true followed by leftover tokens.
        if (t.text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
            t.text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
            auto n = std::make_shared<ExprNode>();
            n->literal = ReportValue(t.text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0);
            return n;
        }
        // A dataset name followed by a dot reads a field, as in 主表.金额 or 从表."单价". The dataset is
        // checked in bindNode, not here.
        if (isSymbol(".")) {
            ++m_i;
            const Token f = peek();
            if (f.type != Token::Type::QuotedName && f.type != Token::Type::Ident) {
                fail(QStringLiteral("第 %1 个字符处应为字段名").arg(f.pos + 1));
                return nullptr;
            }
            ++m_i;
            auto n = std::make_shared<ExprNode>();
            n->kind = ExprNode::Kind::Field;
            n->dataset = t.text;
            n->name = f.text;
            return n;
        }
        if (isSymbol("(")) {
            ++m_i;
            auto n = std::make_shared<ExprNode>();
            n->kind = ExprNode::Kind::Call;
            n->name = t.text;
            // Unknown names leave builtin as None and are resolved later through the registry.
            auto b = builtins().constFind(t.text.toLower());
            if (b != builtins().cend())
                n->builtin = b->id;
            if (!isSymbol(")")) {
                for (;;) {
                    auto arg = parseOr();
                    if (!arg)
                        return nullptr;
                    n->children.append(arg);
                    if (isSymbol(",")) {
                        ++m_i;
                        continue;
                    }
                    break;
                }
            }
            if (!expect(")"))
                return nullptr;
            // Only built-in arity is checked here. User functions are checked by
            // FunctionRegistry::find.
            if (b != builtins().cend() &&
                (n->children.size() < b->minArgs || n->children.size() > b->maxArgs)) {
                fail(QStringLiteral("函数 %1 的参数个数不对").arg(t.text));
                return nullptr;
            }
            return n;
        }
        // Any other bare name is a system value, such as Line#, Page#, TotalPages#, Date or Time,
        // or else a variable to be bound later.
        auto n = std::make_shared<ExprNode>();
        n->system = systemValue(t.text);
        n->kind = n->system == System::None ? ExprNode::Kind::Variable : ExprNode::Kind::System;
        n->name = t.text;
        return n;
    }
};

// ---------------------------------------------------------------- evaluation

ReportValue eval(const ExprNode &n, const EvalContext &ctx);

// The aggregate covers detail rows starting at aggregateFirst, for aggregateCount rows, or to the
// end when that count is negative. With 10 rows, first 8 and count 5, rows 8 and 9 are used.
ReportValue aggregate(const ExprNode &n, const EvalContext &ctx)
{
    const int all = ctx.detail ? ctx.detail->rowCount() : 0;
    const int first = qBound(0, ctx.aggregateFirst, all);
    const int end = ctx.aggregateCount < 0 ? all : qMin(all, first + ctx.aggregateCount);
    // Count() without an argument counts rows in range, nulls included.
    if (n.builtin == Builtin::Count && n.children.isEmpty())
        return ReportValue::fromInt(end - first);
    EvalContext row = ctx;
    Money total;
    Money best;
    int count = 0;
    for (int r = first; r < end; ++r) {
        // The argument is evaluated once per row, with detailRow and a 1-based line number set for
        // that row.
        row.detailRow = r;
        row.line = r + 1;
        const ReportValue v = eval(*n.children.at(0), row);
        // Null values are skipped by Sum, Avg, Min, Max and Count(x) alike.
        if (v.isNull())
            continue;
        const Money m = v.toMoney();
        if (count == 0 || (n.builtin == Builtin::Min && m < best) || (n.builtin == Builtin::Max && m > best))
            best = m;
        total += m;
        ++count;
    }
    switch (n.builtin) {
    case Builtin::Sum:
        return ReportValue(total);
    case Builtin::Count:
        return ReportValue::fromInt(count);
    case Builtin::Avg:
        if (count == 0)
            return ReportValue(Money());
        // The average is taken over non-null values only and passes through double. With no
        // values, Avg gives zero, while Min and Max give null.
        return ReportValue(Money::fromDouble(total.toDouble() / count));
    default:
        return count == 0 ? ReportValue() : ReportValue(best);
    }
}

int compareValues(const ReportValue &a, const ReportValue &b)
{
    // The checks run in order: datetimes, then text when neither side is a number, null against
    // text, numbers, bools, and finally text. Text "10" against the number 9 compares numerically
    // as greater, while texts "10" and "9" compare as text, so "10" is less.
    const bool textual = (a.isText() || b.isText()) && !(a.isNumber() || b.isNumber());
    if (a.isDateTime() || b.isDateTime()) {
        const QDateTime x = a.toDateTime();
        const QDateTime y = b.toDateTime();
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    if (textual || (a.isNull() && b.isText()) || (a.isText() && b.isNull()))
        return a.toText().compare(b.toText());
    if (a.isNumber() || b.isNumber()) {
        bool okA = true;
        bool okB = true;
        const Money x = a.toMoney(&okA);
        const Money y = b.toMoney(&okB);
        // Text that does not parse as a number falls back to comparing texts.
        if (!okA || !okB)
            return a.toText().compare(b.toText());
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    if (a.type() == ReportValue::Type::Bool || b.type() == ReportValue::Type::Bool)
        return int(a.toBool()) - int(b.toBool());
    return a.toText().compare(b.toText());
}

ReportValue binaryOp(Op op, const ReportValue &a, const ReportValue &b)
{
    switch (op) {
    case Op::Concat:
        return ReportValue(a.toText() + b.toText());
    case Op::Add:
        // 'a' + 1 gives "a1", '5' + 1 gives 6, and '5' + '1' gives "51".
        if ((a.isText() || b.isText()) && !(a.isNumber() && b.isNumber())) {
            bool okA = true;
            bool okB = true;
            const Money x = a.toMoney(&okA);
            const Money y = b.toMoney(&okB);
            // Numeric text from a database column still adds as a number when
            // the other side is a number; otherwise + joins texts.
            if (okA && okB && (a.isNumber() || b.isNumber()))
                return ReportValue(x + y);
            return ReportValue(a.toText() + b.toText());
        }
        return ReportValue(a.toMoney() + b.toMoney());
    case Op::Sub:
        return ReportValue(a.toMoney() - b.toMoney());
    case Op::Mul:
        return ReportValue(a.toMoney() * b.toMoney());
    case Op::Div: {
        const Money d = b.toMoney();
        // Division by zero gives null.
        if (d.isZero())
            return {};
        // The dividend is scaled to Money units in 128 bits so that multiplying by Scale cannot
        // overflow before the division.
        const __int128 num = __int128(a.toMoney().units()) * Money::Scale;
        __int128 q = num / d.units();
        const __int128 r = num % d.units();
        // Round half away from zero.
        if (r != 0) {
            const __int128 twice = (r < 0 ? -r : r) * 2;
            const __int128 den = d.units() < 0 ? -__int128(d.units()) : __int128(d.units());
            // In units, 5 / 2 gives q 2 and r 1, doubled 2 >= 2, so q becomes 3. -5 / 2 truncates
            // to -2 with r -1, and the signs differ, so q becomes -3.
            if (twice >= den)
                q += ((num < 0) != (d.units() < 0)) ? -1 : 1;
        }
        return ReportValue(Money::fromUnits(qint64(q)));
    }
    case Op::IntDiv:
    case Op::Mod: {
        // Both sides are truncated to whole numbers first: 7.9 div 2 is 3, and 7 mod 2.5 is 7 mod
        // 2, which is 1. A zero divisor gives null.
        const qint64 x = a.toMoney().units() / Money::Scale;
        const qint64 y = b.toMoney().units() / Money::Scale;
        if (y == 0)
            return {};
        return ReportValue::fromInt(op == Op::IntDiv ? x / y : x % y);
    }
    case Op::Eq:
        return ReportValue(compareValues(a, b) == 0);
    case Op::Ne:
        return ReportValue(compareValues(a, b) != 0);
    case Op::Lt:
        return ReportValue(compareValues(a, b) < 0);
    case Op::Le:
        return ReportValue(compareValues(a, b) <= 0);
    case Op::Gt:
        return ReportValue(compareValues(a, b) > 0);
    case Op::Ge:
        return ReportValue(compareValues(a, b) >= 0);
    case Op::And:
    case Op::Or:
        // And and Or never reach here, because eval handles them so that the right side is
        // evaluated only when needed.
        break;
    }
    return {};
}

ReportValue callBuiltin(const ExprNode &n, const EvalContext &ctx)
{
    switch (n.builtin) {
    case Builtin::IIf:
        // IIf evaluates only the chosen branch, and aggregates evaluate their argument per detail
        // row, so neither may have its arguments evaluated up front.
        return eval(*n.children.at(eval(*n.children.at(0), ctx).toBool() ? 1 : 2), ctx);
    case Builtin::Sum:
    case Builtin::Count:
    case Builtin::Avg:
    case Builtin::Min:
    case Builtin::Max:
        return aggregate(n, ctx);
    default:
        break;
    }
    QList<ReportValue> args;
    for (const auto &c : n.children)
        args.append(eval(*c, ctx));
    switch (n.builtin) {
    case Builtin::Round: {
        // The decimals argument is truncated to a whole number. Without it, the value rounds to an
        // integer.
        const int decimals = args.size() > 1 ? int(args.at(1).toMoney().units() / Money::Scale) : 0;
        return ReportValue(args.at(0).toMoney().rounded(decimals));
    }
    case Builtin::Abs: {
        const Money m = args.at(0).toMoney();
        return ReportValue(m.units() < 0 ? -m : m);
    }
    case Builtin::Trim:
        return ReportValue(args.at(0).toText().trimmed());
    case Builtin::Length:
        return ReportValue::fromInt(args.at(0).toText().size());
    case Builtin::Copy: {
        const qint64 from = args.at(1).toMoney().units() / Money::Scale;
        const qint64 count = args.at(2).toMoney().units() / Money::Scale;
        // from is 1-based and clamped to the start: Copy('abcdef', 2, 3) gives "bcd". A negative
        // count gives an empty string.
        return ReportValue(args.at(0).toText().mid(qMax<qint64>(from - 1, 0), qMax<qint64>(count, 0)));
    }
    case Builtin::Upper:
        return ReportValue(args.at(0).toText().toUpper());
    case Builtin::Lower:
        return ReportValue(args.at(0).toText().toLower());
    case Builtin::FormatFloat:
        // The pattern comes first and the value second, matching FormatFloat('0.00', x).
        // FormatDateTime uses the same order.
        return ReportValue(DisplayFormat::formatNumber(args.at(1).toMoney(), args.at(0).toText()));
    case Builtin::FormatDateTime:
        return ReportValue(args.at(1).toDateTime().toString(args.at(0).toText()));
    default:
        return {};
    }
}

ReportValue eval(const ExprNode &n, const EvalContext &ctx)
{
    switch (n.kind) {
    case ExprNode::Kind::Literal:
        return n.literal;
    case ExprNode::Kind::Field:
        if (n.detailField) {
            // Detail fields need a current detail row. Outside one, such as in a header, they read
            // null.
            if (!ctx.detail || ctx.detailRow < 0)
                return {};
            return ReportValue::fromVariant(ctx.detail->value(ctx.detailRow, n.column));
        }
        // Master fields always read row 0.
        return ctx.master ? ReportValue::fromVariant(ctx.master->value(0, n.column)) : ReportValue();
    case ExprNode::Kind::Variable:
        if (!ctx.variables || n.variable < 0 || n.variable >= ctx.variables->size())
            return {};
        return ctx.variables->at(n.variable);
    case ExprNode::Kind::System:
        switch (n.system) {
        case System::Line:
            return ReportValue::fromInt(ctx.line);
        case System::Page:
            return ReportValue::fromInt(ctx.page);
        case System::TotalPages:
            return ReportValue::fromInt(ctx.totalPages);
        case System::Date:
            // Date gives midnight of ctx.now, and Time gives text, not a datetime.
            return ReportValue(QDateTime(ctx.now.date(), QTime(0, 0)));
        case System::Time:
            return ReportValue(ctx.now.time().toString(QStringLiteral("HH:mm:ss")));
        case System::None:
            break;
        }
        return {};
    case ExprNode::Kind::Negate:
        return ReportValue(-eval(*n.children.at(0), ctx).toMoney());
    case ExprNode::Kind::Not:
        return ReportValue(!eval(*n.children.at(0), ctx).toBool());
    case ExprNode::Kind::Binary:
        if (n.op == Op::And)
            return ReportValue(eval(*n.children.at(0), ctx).toBool() &&
                               eval(*n.children.at(1), ctx).toBool());
        if (n.op == Op::Or)
            return ReportValue(eval(*n.children.at(0), ctx).toBool() ||
                               eval(*n.children.at(1), ctx).toBool());
        return binaryOp(n.op, eval(*n.children.at(0), ctx), eval(*n.children.at(1), ctx));
    case ExprNode::Kind::Call:
        if (n.builtin != Builtin::None)
            return callBuiltin(n, ctx);
        if (n.function) {
            QList<ReportValue> args;
            for (const auto &c : n.children)
                args.append(eval(*c, ctx));
            return (*n.function)(args);
        }
        // A user call left unbound evaluates to null.
        return {};
    }
    return {};
}

// Verifies user function names and arities without touching fields or variables, so it can run
// before any data is known.
bool checkFunctionsIn(const ExprNode &n, const FunctionRegistry &functions, QString *error)
{
    if (n.kind == ExprNode::Kind::Call && n.builtin == Builtin::None &&
        !functions.find(n.name, int(n.children.size()), error))
        return false;
    for (const auto &c : n.children)
        if (!checkFunctionsIn(*c, functions, error))
            return false;
    return true;
}

QString fieldText(const ExprNode &n)
{
    return QStringLiteral("%1.\"%2\"").arg(n.dataset, n.name);
}

bool bindNode(const ExprNode &n, const ExpressionScope &scope, QString *error)
{
    switch (n.kind) {
    case ExprNode::Kind::Field: {
        const DataTable *table = nullptr;
        // The dataset must be one of the master or detail names. A null table for a known dataset
        // binds column -1 without error.
        if (isMasterName(n.dataset)) {
            table = scope.master;
            n.detailField = false;
        } else if (isDetailName(n.dataset)) {
            table = scope.detail;
            n.detailField = true;
        } else {
            *error = QStringLiteral("未知数据集：%1").arg(n.dataset);
            return false;
        }
        n.column = table ? table->columnIndex(n.name) : -1;
        // A row set handed over without any column (no lines, built from an
        // empty list) cannot tell a wrong name from a right one: its fields
        // read as empty.
        if (n.column < 0 && table && table->columnCount() > 0) {
            *error = QStringLiteral("未知字段：%1").arg(fieldText(n));
            return false;
        }
        break;
    }
    case ExprNode::Kind::Variable:
        // Variable keys in the scope are looked up in lower case, so they must be stored that way.
        n.variable = scope.variables.value(n.name.toLower(), -1);
        if (n.variable < 0) {
            *error = QStringLiteral("未知变量：%1").arg(n.name);
            return false;
        }
        break;
    case ExprNode::Kind::Call:
        if (n.builtin == Builtin::None) {
            n.function =
                scope.functions ? scope.functions->find(n.name, int(n.children.size()), error) : nullptr;
            // find already sets the message when a registry exists. Only a missing registry needs
            // its own text here.
            if (!n.function) {
                if (!scope.functions)
                    *error = QStringLiteral("未知函数：%1").arg(n.name);
                return false;
            }
        }
        break;
    default:
        break;
    }
    for (const auto &c : n.children)
        if (!bindNode(*c, scope, error))
            return false;
    return true;
}

// Depth-first search that stops at the first node matching pred.
bool anyNode(const ExprNode &n, const std::function<bool(const ExprNode &)> &pred)
{
    if (pred(n))
        return true;
    for (const auto &c : n.children)
        if (anyNode(*c, pred))
            return true;
    return false;
}

} // namespace

// ---------------------------------------------------------------- Expression

Expression::Expression() = default;
Expression::~Expression() = default;
Expression::Expression(const Expression &) = default;
Expression &Expression::operator=(const Expression &) = default;

Expression Expression::parse(const QString &text, QString *error)
{
    Expression e;
    e.m_text = text;
    QString err;
    QList<Token> tokens;
    // Even a failed parse returns an Expression, with its text kept and no root, so bind can still
    // report which expression failed.
    if (text.trimmed().isEmpty()) {
        err = QStringLiteral("表达式为空");
    } else if (tokenize(text, &tokens, &err)) {
        Parser parser(tokens);
        e.m_root = parser.parseAll(&err);
    }
    // The low-level message is wrapped with the whole text, so the user sees which expression
    // failed and why.
    if (!e.m_root && error)
        *error = QStringLiteral("表达式“%1”有误：%2").arg(text, err);
    return e;
}

bool Expression::checkFunctions(const FunctionRegistry &functions, QString *error) const
{
    return !m_root || checkFunctionsIn(*m_root, functions, error);
}

bool Expression::bind(const ExpressionScope &scope, QString *error) const
{
    if (!m_root) {
        if (error)
            *error = QStringLiteral("表达式“%1”有误").arg(m_text);
        return false;
    }
    QString err;
    // bindNode writes into a local string so that error is left untouched on success.
    if (!bindNode(*m_root, scope, &err)) {
        if (error)
            *error = err;
        return false;
    }
    return true;
}

ReportValue Expression::evaluate(const EvalContext &ctx) const
{
    return m_root ? eval(*m_root, ctx) : ReportValue();
}

bool Expression::usesTotalPages() const
{
    return m_root && anyNode(*m_root, [](const ExprNode &n) {
               return n.kind == ExprNode::Kind::System && n.system == System::TotalPages;
           });
}

bool Expression::usesDetail() const
{
    return m_root && anyNode(*m_root, [](const ExprNode &n) {
               // Checks the dataset name, not bound state, so this works before bind.
               return n.kind == ExprNode::Kind::Field && isDetailName(n.dataset);
           });
}

// ---------------------------------------------------------------- TextTemplate

TextTemplate TextTemplate::parse(const QString &text, QString *error)
{
    // Text outside brackets is kept literally, and each [...] block becomes an expression.
    // "合计[Sum(从表.金额)]元" gives "合计", the Sum expression and "元". A lone "]" outside a block stays
    // as text.
    TextTemplate t;
    QString literal;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('[')) {
            literal += c;
            ++i;
            continue;
        }
        // Find the matching bracket, skipping quoted parts and nested blocks.
        int depth = 0;
        QChar quote;
        qsizetype j = i;
        for (; j < n; ++j) {
            const QChar d = text.at(j);
            // Brackets inside quotes do not count, so "['a]']" ends at the last bracket. Nested
            // pairs, as in "[[1]+2]", are kept inside one block.
            if (!quote.isNull()) {
                if (d == quote)
                    quote = QChar();
                continue;
            }
            if (d == QLatin1Char('\'') || d == QLatin1Char('"'))
                quote = d;
            else if (d == QLatin1Char('['))
                ++depth;
            else if (d == QLatin1Char(']') && --depth == 0)
                break;
        }
        if (j >= n) {
            if (error)
                *error = QStringLiteral("“%1”中的 [ 没有对应的 ]").arg(text);
            // On any error the whole template is discarded and an empty one is returned.
            return {};
        }
        if (!literal.isEmpty()) {
            t.m_segments.append(Segment{literal, {}, false});
            literal.clear();
        }
        QString err;
        Expression e = Expression::parse(text.mid(i + 1, j - i - 1), &err);
        if (!e.isValid()) {
            if (error)
                *error = err;
            return {};
        }
        // Whether the segment reads detail fields is decided once here, for evaluate's blankDetail
        // check.
        t.m_segments.append(Segment{{}, e, e.usesDetail()});
        i = j + 1;
    }
    if (!literal.isEmpty())
        t.m_segments.append(Segment{literal, {}, false});
    return t;
}

bool TextTemplate::isConstant() const
{
    // Gives true when there are no bracket blocks, including for an empty template.
    for (const Segment &s : m_segments)
        if (s.expression.isValid())
            return false;
    return true;
}

bool TextTemplate::checkFunctions(const FunctionRegistry &functions, QString *error) const
{
    for (const Segment &s : m_segments)
        if (!s.expression.checkFunctions(functions, error))
            return false;
    return true;
}

bool TextTemplate::bind(const ExpressionScope &scope, QString *error) const
{
    for (const Segment &s : m_segments)
        if (s.expression.isValid() && !s.expression.bind(scope, error))
            return false;
    return true;
}

bool TextTemplate::usesTotalPages() const
{
    for (const Segment &s : m_segments)
        if (s.expression.usesTotalPages())
            return true;
    return false;
}

QString TextTemplate::evaluate(const EvalContext &ctx, const QString &format, bool blankDetail) const
{
    QString out;
    for (const Segment &s : m_segments) {
        // blankDetail drops only the expression segments that read detail fields, while the
        // literal text around them is still printed.
        if (blankDetail && s.usesDetail)
            continue;
        if (s.expression.isValid())
            out += DisplayFormat::apply(s.expression.evaluate(ctx), format);
        else
            out += s.literal;
    }
    return out;
}
