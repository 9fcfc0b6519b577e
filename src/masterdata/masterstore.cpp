/*
 * Writes goods, customer and employee master rows. masterTable maps each kind to its table and
 * columns. SQL is built with numbered placeholders and only splices in column names that
 * columnsKnown has checked, and withQuickCodes refreshes IMCodeAll whenever a name or IMCode is
 * written. Writes on an existing row open a Transaction on dm->ADOCon(), re-read the row through
 * checkSeen, and go on only when it returns Written.
 */
#include "masterstore.h"

#include "dataset.h"
#include "dberror.h"
#include "imcode.h"
#include "quickcodes.h"
#include "rowcheck.h"
#include "schema.h"
#include "tdm.h"
#include "transaction.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <QHash>

// Any kind the switch does not match, Employee included, falls through to the employee table, so
// every enum value yields a table. The tables are built once and live for the whole program, so a
// caller may keep the reference.
const MasterTable &masterTable(MasterKind kind)
{
    static const MasterTable goods{QStringLiteral("ZlSpInfo"), QStringLiteral("SpCode"),
                                   QStringLiteral("SpName"), QStringLiteral("S")};
    static const MasterTable customers{QStringLiteral("ZlCustom"), QStringLiteral("CusCode"),
                                       QStringLiteral("CusName"), QStringLiteral("K")};
    static const MasterTable employees{QStringLiteral("ZlEmployee"), QStringLiteral("EmpCode"),
                                       QStringLiteral("EmpName"), QStringLiteral("E")};
    switch (kind) {
    case MasterKind::Goods:
        return goods;
    case MasterKind::Customer:
        return customers;
    case MasterKind::Employee:
        break;
    }
    return employees;
}

namespace {

// Always returns false, so a caller can report and leave in one statement. The text is written
// only when the caller gave a place for it.
bool fail(const QSqlQuery &q, QString *error)
{
    if (error)
        *error = DbError::text(q.lastError());
    return false;
}

using MasterStore::WriteResult;

WriteResult failed(const QSqlQuery &q, QString *error)
{
    fail(q, error);
    return WriteResult::Failed;
}

// Reads the row again under the transaction's lock: Written when it is still
// as seen (the caller goes on), else what the caller returns.
WriteResult checkSeen(const MasterTable &t, const QString &code, const QSqlRecord &seen, QSqlRecord *stored,
                      QString *error)
{
    // A changed row and a vanished row both end as Stale. Only a failed read ends as Failed.
    switch (RowCheck::check(dm->ADOCon(), t.table, t.codeColumn, code, seen, error, stored)) {
    case RowCheck::Result::Same:
        return WriteResult::Written;
    case RowCheck::Result::Changed:
    case RowCheck::Result::Missing:
        return WriteResult::Stale;
    case RowCheck::Result::Failed:
        break;
    }
    return WriteResult::Failed;
}

WriteResult committed(Transaction &tx, QString *error)
{
    return tx.commit(error) ? WriteResult::Written : WriteResult::Failed;
}

bool columnsKnown(const QString &table, const QVariantMap &values, QString *error)
{
    // Checks keys in the map's key order, and the first unknown one stops the check with its name
    // in *error. An empty map passes.
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (!Schema::isKnownColumn(table, it.key())) {
            if (error)
                *error = QStringLiteral("未知的字段：") + it.key();
            return false;
        }
    }
    return true;
}

// Placeholders are numbered, since column names are not all plain words on
// every driver.
QString placeholder(int i)
{
    // placeholder(3) gives ":p3". Index 0 is kept for the code in insertRecord and updateRecord,
    // so values start at 1.
    return QStringLiteral(":p%1").arg(i);
}

// A value of the map by column name, whatever the letter case.
QVariantMap::const_iterator findColumn(const QVariantMap &values, const QString &column)
{
    // Linear search that returns the first key in map order equal to the column, ignoring case, so
    // "spname" finds SpName.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        if (it.key().compare(column, Qt::CaseInsensitive) == 0)
            return it;
    return values.cend();
}

// The values with IMCodeAll made from the name and IMCode they write (or,
// for a column they leave, the stored one), when they write either.
QVariantMap withQuickCodes(const MasterTable &t, const QVariantMap &values, const QSqlRecord &stored)
{
    const auto name = findColumn(values, t.nameColumn);
    const auto code = findColumn(values, QStringLiteral("IMCode"));
    if (name == values.cend() && code == values.cend())
        return values;
    QVariantMap out = values;
    // Any IMCodeAll the caller passed, in any letter case, is dropped so that the column is
    // written once, with the computed text.
    for (auto it = out.begin(); it != out.end();)
        it = it.key().compare(Schema::QuickCodesColumn, Qt::CaseInsensitive) == 0 ? out.erase(it) : ++it;
    // Example: an update writing only SpName = "红茶" on a row with stored IMCode "HC" gets
    // columnText("红茶", "HC"). On insert `stored` is an empty record, so a column not written
    // counts as an empty string.
    out.insert(Schema::QuickCodesColumn,
               QuickCodes::columnText(
                   name != values.cend() ? name.value().toString() : stored.value(t.nameColumn).toString(),
                   code != values.cend() ? code.value().toString()
                                         : stored.value(QStringLiteral("IMCode")).toString()));
    return out;
}

} // namespace

namespace MasterStore {

QSqlRecord seenRow(DataSet *dataSet)
{
    // The record comes from the model at the current row, so it holds the values as the list last
    // read them.
    if (!dataSet || !dataSet->isOpen() || dataSet->currentRow() < 0)
        return QSqlRecord();
    return dataSet->model()->record(dataSet->currentRow());
}

QString staleText(MasterKind kind)
{
    switch (kind) {
    case MasterKind::Goods:
        return QStringLiteral("该货品资料已被其他工作站修改，请刷新后再操作。");
    case MasterKind::Customer:
        return QStringLiteral("该客户资料已被其他工作站修改，请刷新后再操作。");
    case MasterKind::Employee:
        break;
    }
    return QStringLiteral("该员工资料已被其他工作站修改，请刷新后再操作。");
}

bool codeExists(MasterKind kind, const QString &code, bool *found, QString *error, const QString &ownCode)
{
    const MasterTable &t = masterTable(kind);
    // Codes are the same code whatever their letter case (as the unique
    // index on the folded codes has it).
    QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE lower(%1)=lower(:c)").arg(t.codeColumn, t.table);
    // Example: with ownCode "S00050" and code "s00050", the query adds a condition that excludes
    // the own row, so a change of case is allowed. With code exactly equal to ownCode the own row
    // still counts.
    const bool skipOwn = !ownCode.isEmpty() && ownCode != code;
    if (skipOwn)
        sql += QStringLiteral(" AND %1<>:own").arg(t.codeColumn);
    QSqlQuery q(dm->ADOCon());
    q.prepare(dm->dialect().limit(sql, 1));
    q.bindValue(QStringLiteral(":c"), code);
    if (skipOwn)
        q.bindValue(QStringLiteral(":own"), ownCode);
    if (!q.exec())
        return fail(q, error);
    *found = q.next();
    return true;
}

bool insertRecord(MasterKind kind, const QVariantMap &values, bool autoCode, QString *code, QString *error)
{
    const MasterTable &t = masterTable(kind);
    if (!columnsKnown(t.table, values, error))
        return false;
    QVariantMap row = withQuickCodes(t, values, QSqlRecord());
    // The code is always the first column, bound as :p0. It is taken out of the map here; the
    // typed-code path reads it from the original values.
    row.remove(t.codeColumn);
    QStringList columns{t.codeColumn};
    QStringList marks{placeholder(0)};
    int n = 1;
    // Columns and placeholders come from the same iteration order of row as the bindings inside
    // insert, so the n-th column gets the n-th value.
    for (auto it = row.cbegin(); it != row.cend(); ++it, ++n) {
        columns << it.key();
        marks << placeholder(n);
    }
    const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                            .arg(t.table, columns.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    // Shared by both paths. The typed path calls it once with the given code; the auto-code path
    // hands it to insertWithFreshCode together with draw.
    auto insert = [&](QSqlQuery &q, const QString &candidate) {
        if (!q.prepare(sql))
            return false;
        q.bindValue(placeholder(0), candidate);
        int i = 1;
        for (auto it = row.cbegin(); it != row.cend(); ++it, ++i)
            q.bindValue(placeholder(i), it.value());
        return q.exec();
    };

    // Declared before the transaction, so that after a refused insert it is
    // freed once the transaction has rolled back: on the server a statement
    // freed inside the aborted transaction would stay in the session.
    QSqlQuery typed(dm->ADOCon());
    Transaction tx(dm->ADOCon());
    if (!tx.begin(error))
        return false;
    QString stored;
    if (autoCode) {
        auto draw = [&](QString *why) { return dm->GetAutoCode(t.table, t.codeColumn, t.prefix, why); };
        if (!dm->insertWithFreshCode(draw, insert, &stored, error))
            return false;
    } else {
        stored = values.value(t.codeColumn).toString();
        if (!insert(typed, stored))
            return fail(typed, error);
    }
    // *code is set only after a successful commit.
    if (!tx.commit(error))
        return false;
    if (code)
        *code = stored;
    return true;
}

WriteResult updateRecord(MasterKind kind, const QString &code, const QSqlRecord &seen,
                         const QVariantMap &values, QSqlRecord *stored, QString *error)
{
    const MasterTable &t = masterTable(kind);
    if (!columnsKnown(t.table, values, error))
        return WriteResult::Failed;

    Transaction tx(dm->ADOCon());
    if (!tx.begin(error))
        return WriteResult::Failed;
    // before is the row as read inside the transaction. Its name and IMCode fill in whatever
    // values does not write when the quick codes are rebuilt.
    QSqlRecord before;
    if (const WriteResult r = checkSeen(t, code, seen, &before, error); r != WriteResult::Written)
        return r;
    const QVariantMap written = withQuickCodes(t, values, before);
    QStringList sets;
    int n = 1;
    for (auto it = written.cbegin(); it != written.cend(); ++it, ++n)
        sets << it.key() + QLatin1Char('=') + placeholder(n);
    QSqlQuery q(dm->ADOCon());
    q.prepare(QStringLiteral("UPDATE %1 SET %2 WHERE %3=%4")
                  .arg(t.table, sets.join(QLatin1Char(',')), t.codeColumn, placeholder(0)));
    q.bindValue(placeholder(0), code);
    n = 1;
    for (auto it = written.cbegin(); it != written.cend(); ++it, ++n)
        q.bindValue(placeholder(n), it.value());
    if (!q.exec())
        return failed(q, error);
    // Reading back before the commit returns the row exactly as this transaction left it,
    // including the IMCodeAll computed here.
    if (stored) {
        bool found = false;
        if (!RowCheck::read(dm->ADOCon(), t.table, t.codeColumn, code, stored, &found, error))
            return WriteResult::Failed;
    }
    return committed(tx, error);
}

WriteResult changeCode(MasterKind kind, const QString &oldCode, const QString &newCode,
                       const QSqlRecord &seen, QString *error)
{
    const MasterTable &t = masterTable(kind);
    QStringList statements;
    // Note rows are rewritten before the master row, all with the same :n and :o bindings.
    // Employees get only the last statement.
    if (kind == MasterKind::Goods)
        statements << QStringLiteral("UPDATE SXCH_2 SET SpCode=:n WHERE SpCode=:o");
    else if (kind == MasterKind::Customer)
        statements << QStringLiteral("UPDATE SXCH SET UnitCode=:n WHERE UnitCode=:o");
    statements << QStringLiteral("UPDATE %1 SET %2=:n WHERE %2=:o").arg(t.table, t.codeColumn);

    // Outlives the transaction (a new code refused as taken aborts it; see
    // insertRecord).
    QSqlQuery q(dm->ADOCon());
    Transaction tx(dm->ADOCon());
    if (!tx.begin(error))
        return WriteResult::Failed;
    if (const WriteResult r = checkSeen(t, oldCode, seen, nullptr, error); r != WriteResult::Written)
        return r;
    for (const QString &sql : statements) {
        // One query object is prepared again for each statement. The first failure returns Failed
        // before any commit.
        q.prepare(sql);
        q.bindValue(QStringLiteral(":n"), newCode);
        q.bindValue(QStringLiteral(":o"), oldCode);
        if (!q.exec())
            return failed(q, error);
    }
    return committed(tx, error);
}

bool isUsedByNotes(MasterKind kind, const QString &key, bool *used, QString *error)
{
    QString sql;
    // Goods are looked for on lines; customers and employees are looked for on notes. Only whether
    // one row exists is read.
    switch (kind) {
    case MasterKind::Goods:
        sql = QStringLiteral("SELECT SpCode FROM SXCH_2 WHERE SpCode=:k");
        break;
    case MasterKind::Customer:
        sql = QStringLiteral("SELECT UnitCode FROM SXCH WHERE UnitCode=:k");
        break;
    case MasterKind::Employee:
        sql = QStringLiteral("SELECT SXMan FROM SXCH WHERE SXMan=:k");
        break;
    }
    QSqlQuery q(dm->ADOCon());
    q.prepare(dm->dialect().limit(sql, 1));
    q.bindValue(QStringLiteral(":k"), key);
    if (!q.exec())
        return fail(q, error);
    *used = q.next();
    return true;
}

WriteResult deleteRecord(MasterKind kind, const QString &code, const QSqlRecord &seen, QString *error)
{
    const MasterTable &t = masterTable(kind);
    Transaction tx(dm->ADOCon());
    if (!tx.begin(error))
        return WriteResult::Failed;
    QSqlRecord stored;
    if (const WriteResult r = checkSeen(t, code, seen, &stored, error); r != WriteResult::Written)
        return r;
    // A note may have been stored with the record since the list looked.
    // Notes name their handler, so an employee is looked for by name.
    const QString key = kind == MasterKind::Employee ? stored.value(t.nameColumn).toString().trimmed() : code;
    bool used = false;
    if (!isUsedByNotes(kind, key, &used, error))
        return WriteResult::Failed;
    // InUse is returned before anything is deleted, and the transaction is never committed.
    if (used)
        return WriteResult::InUse;
    QSqlQuery q(dm->ADOCon());
    q.prepare(QStringLiteral("DELETE FROM %1 WHERE %2=:c").arg(t.table, t.codeColumn));
    q.bindValue(QStringLiteral(":c"), code);
    if (!q.exec())
        return failed(q, error);
    return committed(tx, error);
}

bool regenerateQuickCodes(MasterKind kind, const QStringList &codes, int *count, QString *error)
{
    const MasterTable &t = masterTable(kind);
    // The names are read in one pass; the list may hold many thousand rows.
    QHash<QString, QString> names;
    {
        QSqlQuery q(dm->ADOCon());
        q.setForwardOnly(true);
        // Forward-only, since each row is read once into the hash. This read happens before the
        // transaction begins.
        if (!q.exec(QStringLiteral("SELECT %1, %2 FROM %3").arg(t.codeColumn, t.nameColumn, t.table)))
            return fail(q, error);
        while (q.next())
            names.insert(q.value(0).toString(), q.value(1).toString());
    }
    Transaction tx(dm->ADOCon());
    if (!tx.begin(error))
        return false;
    QSqlQuery q(dm->ADOCon());
    if (!q.prepare(QStringLiteral("UPDATE %1 SET IMCode=:m, %3=:a WHERE %2=:c")
                       .arg(t.table, t.codeColumn, Schema::QuickCodesColumn)))
        return fail(q, error);
    int written = 0;
    for (const QString &code : codes) {
        // A code with no stored row is skipped and not counted, so *count can be less than
        // codes.size().
        const auto it = names.constFind(code);
        if (it == names.constEnd())
            continue;
        // IMCode is rebuilt from the stored name, and IMCodeAll from the same name with that new
        // code, in one statement.
        const QString quickCode = QuickCodeOf(it.value());
        q.bindValue(QStringLiteral(":m"), quickCode);
        q.bindValue(QStringLiteral(":a"), QuickCodes::columnText(it.value(), quickCode));
        q.bindValue(QStringLiteral(":c"), code);
        if (!q.exec())
            return fail(q, error);
        ++written;
    }
    if (!tx.commit(error))
        return false;
    if (count)
        *count = written;
    return true;
}

void showSavedRow(DataSet *dataSet, const QString &codeColumn, const QString &code)
{
    if (!dataSet || !dataSet->isOpen())
        return;
    // Example: the set was on row 9, and after reopening with 8 rows the code is not found, so the
    // set goes to row 7. With no rows, or no current row before, it stays where open() left it.
    const int row = dataSet->currentRow();
    if (!dataSet->open())
        return;
    if (!dataSet->locate(codeColumn, code) && row >= 0 && dataSet->recordCount() > 0)
        dataSet->setCurrentRow(qMin(row, dataSet->recordCount() - 1));
}

} // namespace MasterStore
