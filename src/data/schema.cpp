/*
 * Describes the tables and indexes of an account set and of the account-set catalogue as data, and
 * turns that description into database work: creating a fresh set and upgrading an older one in
 * place. The table lists are built once into function-local statics; lookups by name fold case and
 * search only the account set, which also decides which names may be written into SQL text.
 * Creation issues each listed table's CREATE TABLE and CREATE INDEX statements in one transaction,
 * plus, on PostgreSQL, a statement trigger on SXCH that announces note changes. Upgrading inspects
 * the set first and returns at once when nothing is lacking. Otherwise it takes a transaction and
 * serialises with other workstations, adds missing columns, fills IMCodeAll through the function
 * given to setQuickCodesFunction, then creates missing indexes and the trigger, each under a
 * savepoint so that a refusal becomes a message for the operator.
 */
#include "schema.h"

#include "dberror.h"
#include "sqldialect.h"
#include "transaction.h"

#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

// Case-insensitive linear scan that returns the first match, or null. The pointer refers into
// `columns`, so it stays valid while this TableDef lives; for the static schema lists that is the
// whole run.
const ColumnDef *TableDef::column(const QString &n) const
{
    for (const ColumnDef &c : columns)
        if (c.name.compare(n, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

namespace {

// Width given to text columns when none is stated.
constexpr int Wide = 255;

ColumnDef text(const char *name, int width = Wide)
{
    return {QString::fromLatin1(name), ColType::Text, width};
}
// A Text column whose fourth field, `exact`, is set.
ColumnDef key(const char *name, int width)
{
    return {QString::fromLatin1(name), ColType::Text, width, true};
}
ColumnDef code(const char *name, int width)
{
    return {QString::fromLatin1(name), ColType::Code, width};
}
ColumnDef money(const char *name)
{
    return {QString::fromLatin1(name), ColType::Money};
}
ColumnDef integer(const char *name)
{
    return {QString::fromLatin1(name), ColType::Integer};
}
ColumnDef autoNumber(const char *name)
{
    return {QString::fromLatin1(name), ColType::AutoNumber};
}
ColumnDef dateTime(const char *name)
{
    return {QString::fromLatin1(name), ColType::DateTime};
}
ColumnDef yesNo(const char *name)
{
    return {QString::fromLatin1(name), ColType::YesNo};
}
// Every quick code of the name: at most 64 codes of 20 letters and the
// blanks between them.
ColumnDef quickCodes()
{
    // The width is 64 codes of 20 letters plus the 63 blanks between them: 64 × 21 − 1 = 1280 + 63
    // = 1343.
    ColumnDef c{Schema::QuickCodesColumn, ColType::Code, 64 * 21 - 1};
    // Marked so that upgrade adds it to sets made without it; missingColumns only queries tables
    // that have such a column.
    c.addedLater = true;
    return c;
}
IndexDef unique(std::initializer_list<const char *> cols)
{
    IndexDef d;
    for (const char *c : cols)
        d.columns << QString::fromLatin1(c);
    d.unique = true;
    return d;
}
// Built through unique() so the column list is filled the same way, then the flag is cleared.
IndexDef index(std::initializer_list<const char *> cols)
{
    IndexDef d = unique(cols);
    d.unique = false;
    return d;
}
// Beside the code's own unique index, which exact look-ups use.
IndexDef uniqueIgnoringCase(const char *column)
{
    // Single column on purpose: ignoresCase and upgrade read only the first column of such an
    // index.
    IndexDef d = unique({column});
    d.ignoreCase = true;
    return d;
}

// The open receivables: confirmed notes not paid in full, with every
// column the overview's age bands and debtors read, so those figures read
// this index alone instead of every note.
IndexDef openNotes()
{
    IndexDef d = index({"UnitCode", "dDate", "YsMoney", "GetedMoney", "TheUnit", "IsSH"});
    // The condition text must match, word for word, the WHERE of the queries meant to use this
    // index; taking it from Schema::OpenNotesCondition keeps both on one string.
    d.where = Schema::OpenNotesCondition;
    // With a name set, indexName gives "ix_SXCH_open" instead of a name built from all six
    // columns.
    d.name = QStringLiteral("open");
    return d;
}

// A lookup list: one text column of 50 characters with a unique index on it.
TableDef namedList(const char *table, const char *column)
{
    return {QString::fromLatin1(table), {text(column, 50)}, {unique({column})}};
}

// The order of this list is the order in which create() issues the CREATE statements.
QList<TableDef> buildAccountSet()
{
    QList<TableDef> t;
    t << TableDef{QStringLiteral("ZlCompany"),
                  {text("CompanyName"), text("CompanyAddr"), text("CompanyMan"), text("CompanyPhone"),
                   text("CompanyFax"), text("CompanyEmail"), text("CompanyYB"), text("CompanyUrl"),
                   text("CompanyNote")},
                  {}};
    t << TableDef{QStringLiteral("ZlCustom"),
                  {key("CusCode", 50),   text("CusName", 50),  text("CusMan", 50),    text("CusAddr", 50),
                   text("CusPhone", 50), text("CusEmail", 50), text("CusUrl", 50),    text("CusFax", 50),
                   text("CusNote", 50),  text("CusBank"),      text("CusAccNo"),      text("CusTaxNo"),
                   text("CusType", 50),  text("CusState"),     dateTime("InputDate"), dateTime("LastModDate"),
                   text("OperMan"),      money("YsMoney"),     money("YfMoney"),      money("CusPrice"),
                   code("IMCode", 20),   quickCodes()},
                  {unique({"CusCode"}), uniqueIgnoringCase("CusCode"), index({"CusName"})}};
    t << TableDef{QStringLiteral("ZlEmployee"),
                  {key("EmpCode", 50), text("EmpName", 50), text("EmpSex", 50), text("EmpPhone", 50),
                   text("EmpAddr", 50), dateTime("EmpInDate"), text("EmpNote", 50), text("EmpState"),
                   text("OperMan"), dateTime("InputDate"), dateTime("LastModDate"), yesNo("IfDefault"),
                   code("IMCode", 20), quickCodes()},
                  {unique({"EmpCode"}), uniqueIgnoringCase("EmpCode"), index({"EmpName"})}};
    t << TableDef{QStringLiteral("ZlSpInfo"),
                  {key("SpCode", 50),  text("SpName", 50),    text("SpPinPai", 50),    text("SpColor", 50),
                   text("SpKg", 50),   text("SpSn", 50),      integer("SpClass"),      text("SpDw"),
                   money("SpPrice"),   money("SpOutPrice"),   text("SpNote"),          money("SpCount"),
                   text("SpState"),    money("SpCosPrice"),   money("SpCosQty"),       money("SpLow"),
                   money("SpHi"),      dateTime("InputDate"), dateTime("LastModDate"), text("OperMan"),
                   code("IMCode", 20), quickCodes()},
                  {unique({"SpCode"}), uniqueIgnoringCase("SpCode"), index({"SpClass"}), index({"SpSn"}),
                   index({"SpName"})}};
    t << TableDef{QStringLiteral("ZlSpClass"),
                  {autoNumber("MainID"), integer("ParentID"), text("ClsName", 50), text("OperMan"),
                   dateTime("InputDate"), dateTime("LastModDate")},
                  {index({"ParentID"})}};
    t << TableDef{
        QStringLiteral("SXCH"),
        {key("BillCode", Wide),  dateTime("dDate"),     text("SXMan"),         key("UnitCode", Wide),
         text("TheUnit"),        text("UnitAddr"),      text("UnitPhone"),     text("UnitMan"),
         text("DBillCode"),      money("BillQty"),      money("BillMoney"),    money("YhMoney"),
         money("YsMoney"),       money("GetedMoney"),   text("SxNote"),        yesNo("IsOver"),
         yesNo("IsSH"),          text("SHMan", 50),     yesNo("IsPrint"),      yesNo("IsFp"),
         text("FpCode", 50),     text("WlUnit", 50),    text("WLMan", 50),     text("WLPhone", 50),
         text("WLBillCode", 50), money("WLMoney"),      text("MoneyType", 50), text("ShType", 50),
         text("OperMan"),        dateTime("InputDate"), dateTime("LastDate")},
        // dDate with IsSH and YsMoney: the deliveries per month read the
        // index alone.
        {unique({"BillCode"}), uniqueIgnoringCase("BillCode"), index({"dDate"}), index({"UnitCode", "dDate"}),
         index({"SXMan"}), index({"dDate", "IsSH", "YsMoney"}), openNotes()}};
    t << TableDef{QStringLiteral("SXCH_2"),
                  {autoNumber("ID"), key("BillCode", Wide), integer("SH"), key("SpCode", Wide),
                   text("SpName"), text("SpKg"), text("SpDW"), text("SpColor", 50), money("SpQty"),
                   money("SpPrice"), integer("JK"), money("JKPrice"), money("SpMoney"), text("SpNote")},
                  {unique({"BillCode", "SH"}), index({"SpCode"})}};
    t << TableDef{QStringLiteral("ZlUserInfo"),
                  {key("UserCode", 10), text("UserName", 20), text("UserPassWord", Wide), text("UserNote"),
                   integer("UseState"), text("UserWenTi", 50), text("UserDaan", Wide)},
                  {unique({"UserCode"})}};
    t << TableDef{QStringLiteral("ZlFunModule"),
                  {integer("MainKey"), integer("UpKey"), text("ModuleEnName", 50), text("ModuleChName", 50),
                   integer("IfForm")},
                  {unique({"MainKey"})}};
    t << TableDef{QStringLiteral("ZlUserModule"),
                  {key("UserCode", 10), integer("MainKey"), integer("UpKey"), text("ModuleEnName", 50),
                   text("ModuleChName", 50), integer("IfForm"), integer("CanPop")},
                  {unique({"UserCode", "MainKey"})}};
    t << TableDef{QStringLiteral("ZlReport"),
                  {autoNumber("ID"), text("ReportName", 100), text("ReportNote")},
                  {unique({"ReportName"})}};
    t << namedList("ZlSpColor", "SpColor");
    t << namedList("ZlSpPinPai", "SpPinPai");
    t << namedList("ZlKg", "SpKg");
    t << namedList("ZlInOutType", "ClassName");
    t << namedList("ZlDW", "DWName");
    t << namedList("ZlMoneyType", "MoneyType");
    t << namedList("ZlShType", "ShType");
    return t;
}

QList<TableDef> buildCatalogue()
{
    QList<TableDef> t;
    // findTable, isKnownColumn and caseTwins search only the account set, so neither catalogue
    // table, including this list's own ZlCustom with its different columns, is ever found by them.
    t << TableDef{QStringLiteral("MultiDBTable"),
                  {text("DBName", 100), text("DBData", 50), text("DBPwd"), text("DBNote"), integer("UID")},
                  {unique({"DBName"})}};
    // Customers of the hosted server; only iID and UKEY are used.
    t << TableDef{QStringLiteral("ZlCustom"),
                  {autoNumber("iID"), text("UKEY", 100), text("CusName", 100)},
                  {unique({"UKEY"})}};
    return t;
}

} // namespace

const QList<TableDef> &Schema::accountSetTables()
{
    // Function-local static, built on the first call. Its elements never move afterwards, which
    // keeps the pointers handed out by findTable, TableDef::column and missingIndexes valid.
    static const QList<TableDef> tables = buildAccountSet();
    return tables;
}

const QList<TableDef> &Schema::catalogueTables()
{
    static const QList<TableDef> tables = buildCatalogue();
    return tables;
}

const TableDef *Schema::findTable(const QString &name)
{
    for (const TableDef &t : accountSetTables())
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

bool Schema::isKnownColumn(const QString &table, const QString &column)
{
    // Both names are trimmed first, so " ZlCustom " is known. A catalogue-only table such as
    // MultiDBTable is not known, so caseTwins refuses it.
    const TableDef *t = findTable(table.trimmed());
    return t && t->column(column.trimmed());
}

bool Schema::ignoresCase(const QString &table, const QString &column)
{
    const TableDef *t = findTable(table.trimmed());
    if (!t)
        return false;
    // Example: ("ZlCustom", "cuscode") is true through the CusCode case-folding index;
    // ("ZlCustom", "CusName") is false because its index does not fold case.
    for (const IndexDef &ix : t->indexes)
        if (ix.ignoreCase && ix.columns.first().compare(column.trimmed(), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString Schema::indexName(const TableDef &table, const IndexDef &index)
{
    // A named, partial index: openNotes on SXCH gives "ix_SXCH_open".
    if (!index.name.isEmpty())
        return QStringLiteral("ix_%1_%2").arg(table.name, index.name);
    // Examples: the case-folding CusCode index of ZlCustom gives "ux_ZlCustom_CusCode_nocase";
    // index({"UnitCode","dDate"}) on SXCH gives "ix_SXCH_UnitCode_dDate". upgrade compares these
    // names, lower-cased, with the ones the database lists, so changing this pattern would make
    // every existing index look missing.
    return QStringLiteral("%1_%2_%3%4")
        .arg(index.unique ? QStringLiteral("ux") : QStringLiteral("ix"), table.name,
             index.columns.join(QLatin1Char('_')), index.ignoreCase ? QStringLiteral("_nocase") : QString());
}

namespace {

// Every open register of the network edition shows what other workstations
// write to the notes: the server announces each transaction that wrote note
// headers (a save, a confirmation, a settlement, a deletion, emptying the
// table) on Schema::NotesChannel at its commit. One announcement per
// statement, and the server sends one of the same text per transaction, so
// a batch of thousands of notes costs one; the registers read their list
// again, whatever the notes were.
const QString NotesTriggerName = QStringLiteral("mvsale_sxch_changed");

QStringList notesTriggerSql()
{
    // PERFORM discards pg_notify's result, and the return value of an AFTER statement trigger is
    // ignored, hence RETURN NULL. CREATE OR REPLACE lets this run again on a set that already has
    // the function but lacks the trigger.
    return {QStringLiteral("CREATE OR REPLACE FUNCTION mvsale_notes_changed() RETURNS trigger "
                           "LANGUAGE plpgsql AS $$ BEGIN PERFORM pg_notify('%1', ''); RETURN NULL; END $$")
                .arg(Schema::NotesChannel),
            QStringLiteral("CREATE TRIGGER %1 AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON SXCH "
                           "FOR EACH STATEMENT EXECUTE FUNCTION mvsale_notes_changed()")
                .arg(NotesTriggerName)};
}

bool announcesNotes(const SqlDialect &dialect)
{
    // Only the PostgreSQL backend gets the trigger and its notification channel.
    return dialect.backend() == SqlDialect::Backend::PostgreSQL;
}

// Case-insensitive. It lets create() skip the trigger for lists without SXCH, such as the
// catalogue.
bool hasNotesTable(const QList<TableDef> &tables)
{
    for (const TableDef &t : tables)
        if (t.name.compare(QLatin1String("SXCH"), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Whether the note table of a server account set lacks the trigger.
bool notesTriggerMissing(QSqlDatabase &db, bool *missing, QString *error)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // PostgreSQL stores the unquoted SXCH as sxch, hence the lower case. to_regclass gives NULL
    // when no such table exists, so no row matches and the trigger counts as missing.
    q.prepare(
        QStringLiteral("SELECT 1 FROM pg_trigger WHERE tgname = :name AND tgrelid = to_regclass('sxch')"));
    q.bindValue(QStringLiteral(":name"), NotesTriggerName);
    if (!q.exec()) {
        if (error)
            *error = DbError::text(q);
        return false;
    }
    *missing = !q.next();
    return true;
}

} // namespace

bool Schema::create(QSqlDatabase &db, const SqlDialect &dialect, const QList<TableDef> &tables,
                    QString *error)
{
    // Each failure below returns before tx.commit, so a statement that fails partway never leads
    // to a commit.
    Transaction tx(db);
    if (!tx.begin(error))
        return false;
    QSqlQuery q(db);
    for (const TableDef &t : tables) {
        QStringList statements;
        // Each table is followed directly by its own indexes, so no index is created before its
        // table.
        statements << dialect.createTableSql(t);
        for (const IndexDef &ix : t.indexes)
            statements << dialect.createIndexSql(t, ix);
        for (const QString &sql : statements) {
            if (!q.exec(sql)) {
                if (error)
                    *error = DbError::text(q);
                return false;
            }
        }
    }
    // Issued after all tables have been created, since the trigger needs SXCH to exist.
    if (announcesNotes(dialect) && hasNotesTable(tables)) {
        for (const QString &sql : notesTriggerSql()) {
            if (!q.exec(sql)) {
                if (error)
                    *error = DbError::text(q);
                return false;
            }
        }
    }
    return tx.commit(error);
}

namespace {

// The indexes of the account set, by name in lower case (PostgreSQL folds
// the names it was given).
bool existingIndexes(QSqlDatabase &db, const SqlDialect &dialect, QSet<QString> *names, QString *error)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(dialect.indexNamesSql())) {
        if (error)
            *error = DbError::text(q);
        return false;
    }
    names->clear();
    while (q.next())
        names->insert(q.value(0).toString().toLower());
    return true;
}

struct MissingIndex {
    const TableDef *table;
    const IndexDef *index;
};

// Walks every index of every account-set table in schema order. The pointers refer into the static
// lists, so they stay valid after return.
QList<MissingIndex> missingIndexes(const QSet<QString> &have)
{
    QList<MissingIndex> missing;
    for (const TableDef &t : Schema::accountSetTables())
        for (const IndexDef &ix : t.indexes)
            if (!have.contains(Schema::indexName(t, ix).toLower()))
                missing.append({&t, &ix});
    return missing;
}

// What the operator calls the codes of a column.
QString codeLabel(const QString &table, const QString &column)
{
    // Operator-facing labels for the four case-folded code columns. Both names are matched without
    // regard to case, and the label is UTF-16, hence fromUtf16.
    static const struct {
        const char *table;
        const char *column;
        const char16_t *label;
    } labels[] = {
        {"ZlSpInfo", "SpCode", u"货品编码"},
        {"ZlCustom", "CusCode", u"客户编码"},
        {"ZlEmployee", "EmpCode", u"职员工号"},
        {"SXCH", "BillCode", u"单据编号"},
    };
    for (const auto &l : labels)
        if (table.compare(QLatin1String(l.table), Qt::CaseInsensitive) == 0 &&
            column.compare(QLatin1String(l.column), Qt::CaseInsensitive) == 0)
            return QString::fromUtf16(l.label);
    // Unlisted columns fall back to the plain name, for example "ZlSpClass.ClsName".
    return table + QLatin1Char('.') + column;
}

// Shown groups of twins; the rest are counted.
constexpr int ShownTwinGroups = 20;

QString twinsText(const QString &table, const QString &column, const QList<QStringList> &groups)
{
    QStringList shown;
    // Only the first 20 groups are listed. Within a group the values are joined with an
    // ideographic enumeration comma; groups are joined with a full-width semicolon.
    for (const QStringList &g : groups.mid(0, ShownTwinGroups))
        shown << g.join(QStringLiteral("、"));
    QString list = shown.join(QStringLiteral("；"));
    // Example: with 25 groups, 20 are listed, followed by an ellipsis and the total 25, not the 5
    // that were left out.
    if (groups.size() > ShownTwinGroups)
        list += QStringLiteral("……（共 %1 组）").arg(groups.size());
    const QString label = codeLabel(table, column);
    return QStringLiteral(
               "%1中有只是字母大小写不同的重复：%2。程序把它们看作同一个%1，请修改其中一个，使它们各不"
               "相同；修改之前，只是大小写不同的新%1不会被拦住。下次进入程序时会再次检查。")
        .arg(label, list);
}

} // namespace

bool Schema::caseTwins(QSqlDatabase &db, const QString &table, const QString &column,
                       QList<QStringList> *groups, QString *error)
{
    groups->clear();
    // The names go into the SQL text unquoted, so only names of the account-set schema are
    // accepted; anything else fails before a query runs.
    if (!isKnownColumn(table, column)) {
        if (error)
            *error = QStringLiteral("未知的表或字段：%1.%2").arg(table, column);
        return false;
    }
    // The inner query finds folded values held by more than one non-NULL row. The outer query
    // returns every row with such a value, sorted so that twins arrive next to each other.
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // lower() folds only A-Z on both editions, as the index does.
    if (!q.exec(QStringLiteral("SELECT lower(%1), %1 FROM %2 WHERE lower(%1) IN "
                               "(SELECT lower(%1) FROM %2 WHERE %1 IS NOT NULL GROUP BY lower(%1) "
                               "HAVING COUNT(*) > 1) ORDER BY lower(%1), %1")
                    .arg(column, table))) {
        if (error)
            *error = DbError::text(q);
        return false;
    }
    QString folded;
    while (q.next()) {
        // A group opens at the first row and whenever the folded text changes. The isEmpty test
        // opens the first group even when the first folded text equals the initial empty `folded`.
        // Example: ("s00050","S00050"), ("s00050","s00050"), ("x1","X1"), ("x1","x1") give two
        // groups.
        if (groups->isEmpty() || q.value(0).toString() != folded) {
            folded = q.value(0).toString();
            groups->append(QStringList());
        }
        groups->last() << q.value(1).toString();
    }
    return true;
}

namespace {

// Null until setQuickCodesFunction is called; upgrade reads it once at its start.
Schema::QuickCodesFunction registeredQuickCodes = nullptr;

// The tables whose rows carry IMCodeAll, with the columns it is made from.
struct QuickCodeTable {
    const char *table;
    const char *code;
    const char *name;
};
// Each entry holds a table, its code column (the row's key in the UPDATE), and the name column
// that is passed to the function along with IMCode.
constexpr QuickCodeTable QuickCodeTables[] = {
    {"ZlSpInfo", "SpCode", "SpName"},
    {"ZlCustom", "CusCode", "CusName"},
    {"ZlEmployee", "EmpCode", "EmpName"},
};

bool failWith(const QSqlQuery &q, QString *error)
{
    if (error)
        *error = DbError::text(q);
    return false;
}

// The columns of the schema a table of the set lacks.
bool missingColumns(QSqlDatabase &db, QList<QPair<const TableDef *, const ColumnDef *>> *missing,
                    QString *error)
{
    missing->clear();
    // Tables without any addedLater column are skipped, so only tables that gained columns cost a
    // query.
    for (const TableDef &t : Schema::accountSetTables()) {
        bool later = false;
        for (const ColumnDef &c : t.columns)
            later = later || c.addedLater;
        if (!later)
            continue;
        // Both editions answer the columns of an empty result.
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("SELECT * FROM %1 WHERE 1=0").arg(t.name)))
            return failWith(q, error);
        const QSqlRecord have = q.record();
        for (const ColumnDef &c : t.columns)
            if (c.addedLater && have.indexOf(c.name) < 0)
                missing->append({&t, &c});
    }
    return true;
}

// Whether some row of the quick-code tables has no IMCodeAll yet.
bool quickCodesMissing(QSqlDatabase &db, const SqlDialect &dialect, bool *missing, QString *error)
{
    *missing = false;
    // Stops at the first table that has a NULL IMCodeAll. The dialect's limit of 1 keeps each test
    // to a single row.
    for (const QuickCodeTable &t : QuickCodeTables) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.exec(dialect.limit(QStringLiteral("SELECT 1 FROM %1 WHERE %2 IS NULL")
                                      .arg(QLatin1String(t.table), Schema::QuickCodesColumn),
                                  1)))
            return failWith(q, error);
        if (q.next()) {
            *missing = true;
            return true;
        }
    }
    return true;
}

// Rows to a statement when IMCodeAll is filled: few round trips to a
// server, few enough bound values for either edition.
constexpr int FillBatch = 250;

// Writes IMCodeAll of every row that has none, from its name and IMCode.
bool fillQuickCodes(QSqlDatabase &db, Schema::QuickCodesFunction function, QString *error)
{
    // The rows lacking IMCodeAll are read into memory first; the inner scope ends the SELECT
    // before any UPDATE runs on the same connection.
    for (const QuickCodeTable &t : QuickCodeTables) {
        const QString table = QLatin1String(t.table);
        const QString code = QLatin1String(t.code);
        QList<QPair<QString, QString>> rows;
        {
            QSqlQuery q(db);
            q.setForwardOnly(true);
            if (!q.exec(QStringLiteral("SELECT %1, %2, IMCode FROM %3 WHERE %4 IS NULL")
                            .arg(code, QLatin1String(t.name), table, Schema::QuickCodesColumn)))
                return failWith(q, error);
            while (q.next())
                rows.append({q.value(0).toString(), function(q.value(1).toString(), q.value(2).toString())});
        }
        // One statement writes a batch: UPDATE ... FROM a list of (code, text)
        // pairs, understood alike by SQLite and PostgreSQL.
        auto statement = [&](qsizetype count) {
            QStringList pairs;
            for (qsizetype i = 0; i < count; ++i)
                pairs << QStringLiteral("(?, ?)");
            // With a count of 2 the list reads "VALUES (?, ?),(?, ?)". column1 and column2 are the
            // names both SQLite and PostgreSQL give the columns of a VALUES list.
            return QStringLiteral(
                       "UPDATE %1 SET %2 = v.column2 FROM (VALUES %3) AS v WHERE %1.%4 = v.column1")
                .arg(table, Schema::QuickCodesColumn, pairs.join(QLatin1Char(',')), code);
        };
        QSqlQuery full(db);
        // The full-size statement is prepared once and reused for every batch of 250. It is
        // prepared only when at least one full batch exists.
        if (rows.size() >= FillBatch && !full.prepare(statement(FillBatch)))
            return failWith(full, error);
        for (qsizetype from = 0; from < rows.size(); from += FillBatch) {
            // Example: with 600 rows, the batches starting at 0 and 250 take 250 rows each on
            // `full`; the batch starting at 500 takes 100 rows on `rest`, freshly prepared for 100
            // pairs. With no rows the loop does not run.
            const qsizetype count = qMin<qsizetype>(FillBatch, rows.size() - from);
            QSqlQuery rest(db);
            QSqlQuery &q = count == FillBatch ? full : rest;
            if (count != FillBatch && !q.prepare(statement(count)))
                return failWith(q, error);
            // Two values per row, in placeholder order: the code, then IMCodeAll. A batch of 250
            // rows binds 500 values.
            for (qsizetype i = from; i < from + count; ++i) {
                q.addBindValue(rows.at(i).first);
                q.addBindValue(rows.at(i).second);
            }
            if (!q.exec())
                return failWith(q, error);
        }
    }
    return true;
}

} // namespace

void Schema::setQuickCodesFunction(QuickCodesFunction function)
{
    registeredQuickCodes = function;
}

Schema::QuickCodesFunction Schema::quickCodesFunction()
{
    return registeredQuickCodes;
}

bool Schema::upgrade(QSqlDatabase &db, const SqlDialect &dialect, QStringList *problems, QString *error)
{
    QSet<QString> have;
    // The checks up to the early return run before any transaction or serialisation, so an
    // up-to-date set costs only reads and never waits for other workstations.
    if (!existingIndexes(db, dialect, &have, error))
        return false;
    QList<QPair<const TableDef *, const ColumnDef *>> columns;
    if (!missingColumns(db, &columns, error))
        return false;
    const QuickCodesFunction fill = registeredQuickCodes;
    bool unfilled = false;
    // Checked only when no column is missing, since the NULL test would fail on a table lacking
    // IMCodeAll. Adding the column leaves every row NULL, and the fill below runs anyway whenever
    // a function is registered.
    if (columns.isEmpty() && fill && !quickCodesMissing(db, dialect, &unfilled, error))
        return false;
    bool noTrigger = false;
    if (announcesNotes(dialect) && !notesTriggerMissing(db, &noTrigger, error))
        return false;
    // When nothing is lacking, returns true without touching *problems.
    if (missingIndexes(have).isEmpty() && columns.isEmpty() && !unfilled && !noTrigger)
        return true;

    Transaction tx(db);
    if (!tx.begin(error))
        return false;
    // Workstations starting together upgrade one after the other; the later
    // ones find the work done.
    for (const QString &sql : dialect.serialiseSql(QStringLiteral("schema"))) {
        QSqlQuery q(db);
        if (!q.exec(sql)) {
            if (error)
                *error = DbError::text(q);
            return false;
        }
    }
    // Columns first: an index may need one.
    if (!missingColumns(db, &columns, error))
        return false;
    // The column list was read again after serialising: a workstation that upgraded while this one
    // waited has already added the columns, and adding one twice would fail.
    for (const auto &[table, column] : std::as_const(columns)) {
        QSqlQuery q(db);
        if (!q.exec(
                QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(table->name, dialect.columnSql(*column))))
            return failWith(q, error);
    }
    // Runs whenever a function is registered, not only when `unfilled` was seen. It touches only
    // rows whose IMCodeAll is NULL, so a complete set gets no updates.
    if (fill && !fillQuickCodes(db, fill, error))
        return false;
    // The index list is re-read under the lock for the same reason as the columns.
    if (!existingIndexes(db, dialect, &have, error))
        return false;
    for (const MissingIndex &m : missingIndexes(have)) {
        // Stored twins would make a case-folding unique index fail, so the twins are looked for
        // first and reported instead.
        if (m.index->ignoreCase) {
            const QString column = m.index->columns.first();
            QList<QStringList> twins;
            if (!caseTwins(db, m.table->name, column, &twins, error))
                return false;
            if (!twins.isEmpty()) {
                if (problems)
                    *problems << twinsText(m.table->name, column, twins);
                // The index is left out; the next start finds it missing and checks the twins
                // again.
                continue;
            }
        }
        // One index refused (a table of another version) does not undo the
        // others.
        Savepoint sp(db, QStringLiteral("schema_upgrade"));
        QSqlQuery q(db);
        if (q.exec(dialect.createIndexSql(*m.table, *m.index))) {
            sp.release();
            continue;
        }
        if (problems)
            *problems << QStringLiteral("账套升级时未能建立数据表 %1 的索引 %2：%3")
                             .arg(m.table->name, indexName(*m.table, *m.index), DbError::text(q));
        // Rolling back to the savepoint keeps the transaction usable; on PostgreSQL a failed
        // statement otherwise aborts the whole transaction, and the commit would lose the other
        // work.
        sp.rollback();
    }
    // A set made before the registers followed other workstations: they
    // show its notes as they stood until read by hand.
    if (announcesNotes(dialect) && !notesTriggerMissing(db, &noTrigger, error))
        return false;
    if (noTrigger) {
        Savepoint sp(db, QStringLiteral("schema_upgrade"));
        QSqlQuery q(db);
        bool done = true;
        for (const QString &sql : notesTriggerSql())
            done = done && q.exec(sql);
        if (done) {
            sp.release();
        } else {
            if (problems)
                *problems << QStringLiteral("账套升级时未能建立数据表 SXCH 的触发器 %1：%2")
                                 .arg(NotesTriggerName, DbError::text(q));
            sp.rollback();
        }
    }
    return tx.commit(error);
}
