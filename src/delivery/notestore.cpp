/*
 * Reads and writes delivery notes, a header row in SXCH plus line rows in SXCH_2, on the data
 * module's connection with every value bound by name. Loads turn records into NoteHeader and
 * NoteLine values. Each single-note write runs in its own Transaction. All except insertNote first
 * re-read the stored header under a write lock through checkSeen, and return Changed when it no
 * longer equals the header the caller saw. Column lists and bound values are built from the same
 * Assignment lists, so their order always matches. Batch queues many notes into multi-row INSERTs
 * through Rows, one Rows per distinct header column set and one shared Rows for lines.
 */
#include "notestore.h"

#include "dberror.h"
#include "sqldialect.h"
#include "tdm.h"
#include "transaction.h"

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <cmath>
#include <memory>

namespace NoteStore {

namespace {

// Every failed prepare or exec in this file reports its message through this one wrapper.
QString errorOf(const QSqlQuery &q)
{
    return DbError::text(q);
}

// A column the record lacks yields an empty string rather than an error, so records from narrower
// SELECTs still convert; values are trimmed.
QString textOf(const QSqlRecord &r, const char *field)
{
    const int i = r.indexOf(QLatin1String(field));
    return i < 0 ? QString() : r.value(i).toString().trimmed();
}

// A missing column yields a default Money, mirroring textOf.
Money moneyOf(const QSqlRecord &r, const char *field)
{
    const int i = r.indexOf(QLatin1String(field));
    return i < 0 ? Money() : Money::fromVariant(r.value(i));
}

// String-typed columns are read by hand: after trimming and lower-casing, only "1", "true" and "t"
// count as true, so " T " is true and "yes" is false. Other types fall back to QVariant::toBool,
// and a missing column is false.
bool boolOf(const QSqlRecord &r, const char *field)
{
    const int i = r.indexOf(QLatin1String(field));
    if (i < 0)
        return false;
    const QVariant v = r.value(i);
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed().toLower();
        return s == QLatin1String("1") || s == QLatin1String("true") || s == QLatin1String("t");
    }
    return v.toBool();
}

// The header columns a save writes, in one order for the column list and
// the bound values.
struct Assignment {
    QString column;
    QVariant value;
};

// BillCode is not in this list; each caller puts it first itself. LastDate is always `now`,
// IsPrint is always false, and IsOver and IsFp are derived rather than taken from the header. For
// example, YsMoney 100.00 with GetedMoney 100.00 stores IsOver true, and a blank fpCode stores
// IsFp false. The base list has 19 columns.
QList<Assignment> headerAssignments(const NoteHeader &h, const QDateTime &now)
{
    QList<Assignment> a{
        {QStringLiteral("dDate"), SqlDialect::dateParam(h.dDate)},
        {QStringLiteral("SXMan"), h.sxMan.trimmed()},
        {QStringLiteral("UnitCode"), h.unitCode.trimmed()},
        {QStringLiteral("TheUnit"), h.theUnit.trimmed()},
        {QStringLiteral("DBillCode"), h.dBillCode.trimmed()},
        {QStringLiteral("BillMoney"), h.billMoney.toSqlText()},
        {QStringLiteral("BillQty"), h.billQty.toSqlText()},
        {QStringLiteral("YhMoney"), h.yhMoney.toSqlText()},
        {QStringLiteral("YsMoney"), h.ysMoney.toSqlText()},
        {QStringLiteral("GetedMoney"), h.getedMoney.toSqlText()},
        {QStringLiteral("SxNote"), h.sxNote.trimmed()},
        {QStringLiteral("OperMan"), h.operMan.trimmed()},
        {QStringLiteral("MoneyType"), h.moneyType.trimmed()},
        {QStringLiteral("ShType"), h.shType.trimmed()},
        {QStringLiteral("LastDate"), SqlDialect::dateTimeParam(now)},
        {QStringLiteral("IsPrint"), false},
        {QStringLiteral("IsOver"), isOver(h.ysMoney, h.getedMoney)},
        {QStringLiteral("IsFp"), !h.fpCode.trimmed().isEmpty()},
        {QStringLiteral("FpCode"), h.fpCode.trimmed()},
    };
    // With a panel flag clear, its columns are left out altogether. An UPDATE then keeps their
    // stored values, and an INSERT leaves them to whatever the table gives omitted columns.
    if (h.useContact) {
        a << Assignment{QStringLiteral("UnitAddr"), h.unitAddr.trimmed()}
          << Assignment{QStringLiteral("UnitPhone"), h.unitPhone.trimmed()}
          << Assignment{QStringLiteral("UnitMan"), h.unitMan.trimmed()};
    }
    if (h.useLogistics) {
        a << Assignment{QStringLiteral("WlUnit"), h.wlUnit.trimmed()}
          << Assignment{QStringLiteral("WLMan"), h.wlMan.trimmed()}
          << Assignment{QStringLiteral("WLPhone"), h.wlPhone.trimmed()}
          << Assignment{QStringLiteral("WLBillCode"), h.wlBillCode.trimmed()}
          << Assignment{QStringLiteral("WLMoney"), h.wlMoney.toSqlText()};
    }
    return a;
}

// The header columns of a new note: what every save writes, its time stamps
// and its confirmation.
QList<Assignment> newHeaderAssignments(const NoteHeader &h, const QDateTime &input, const QDateTime &last,
                                       bool confirmed, const QString &confirmedBy)
{
    // LastDate comes from `last`, while InputDate and the confirmation columns are added only
    // here. updateNote uses headerAssignments alone, so a rewrite never touches them.
    QList<Assignment> a = headerAssignments(h, last);
    a << Assignment{QStringLiteral("InputDate"), SqlDialect::dateTimeParam(input)}
      << Assignment{QStringLiteral("IsSH"), confirmed};
    // SHMan is written only for a confirmed note, so confirmed and unconfirmed notes produce
    // different column lists; Batch keys its header groups on that difference.
    if (confirmed)
        a << Assignment{QStringLiteral("SHMan"), confirmedBy.trimmed()};
    return a;
}

// The columns of a line, with the placeholders the statements below use,
// in one order.
const QStringList &lineColumns()
{
    // Built once. Index i here, in linePlaceholders and in lineValues must name the same column,
    // because bindLine pairs values with placeholders by position.
    static const QStringList columns{QStringLiteral("BillCode"), QStringLiteral("SH"),
                                     QStringLiteral("SpCode"),   QStringLiteral("SpName"),
                                     QStringLiteral("SpKg"),     QStringLiteral("SpDW"),
                                     QStringLiteral("SpQty"),    QStringLiteral("SpPrice"),
                                     QStringLiteral("SpMoney"),  QStringLiteral("SpNote")};
    return columns;
}

const QStringList &linePlaceholders()
{
    static const QStringList marks{
        QStringLiteral(":code"),  QStringLiteral(":sh"),  QStringLiteral(":sp"),  QStringLiteral(":name"),
        QStringLiteral(":kg"),    QStringLiteral(":dw"),  QStringLiteral(":qty"), QStringLiteral(":price"),
        QStringLiteral(":money"), QStringLiteral(":note")};
    return marks;
}

// Money as bound to a statement: its exact text. A batch of many notes meets
// the same quantities, prices and amounts thousands of times and, given a
// cache, formats each once.
QVariant moneyValue(const Money &m, QHash<qint64, QVariant> *cache)
{
    // Without a cache each amount is formatted every time; insertNote and updateNote take this
    // path through bindLine.
    if (!cache)
        return m.toSqlText();
    // The cache is keyed by units(), so Money values with the same units share one formatted text.
    const auto it = cache->constFind(m.units());
    if (it != cache->constEnd())
        return *it;
    // Past 400000 entries the whole cache is dropped rather than evicted piecemeal, which bounds
    // its memory; later lookups simply refill it.
    if (cache->size() > 400000)
        cache->clear();
    return *cache->insert(m.units(), m.toSqlText());
}

// What a line stores, in the order of lineColumns().
QVariantList lineValues(const QString &code, const NoteLine &l, QHash<qint64, QVariant> *moneyCache = nullptr)
{
    // Line texts are trimmed and the three amounts go through moneyValue; `code` is bound to
    // BillCode, so a line is always stored under the code the caller passes.
    return {code,
            l.sh,
            l.spCode.trimmed(),
            l.spName.trimmed(),
            l.spKg.trimmed(),
            l.spDw.trimmed(),
            moneyValue(l.qty, moneyCache),
            moneyValue(l.price, moneyCache),
            moneyValue(l.amount, moneyCache),
            l.note.trimmed()};
}

QString lineInsertSql()
{
    // Produces "INSERT INTO SXCH_2 (BillCode, SH, …) VALUES (:code, :sh, …)" with the ten columns
    // in lineColumns() order.
    return QStringLiteral("INSERT INTO SXCH_2 (%1) VALUES (%2)")
        .arg(lineColumns().join(QStringLiteral(", ")), linePlaceholders().join(QStringLiteral(", ")));
}

// Binds by placeholder name, so the same helper serves both the INSERT and updateNote's per-line
// UPDATE, which uses the same ten names.
void bindLine(QSqlQuery &q, const QString &code, const NoteLine &l)
{
    const QVariantList values = lineValues(code, l);
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(linePlaceholders().at(i), values.at(i));
}

// An empty list returns true without preparing anything. Otherwise the statement is prepared once
// and executed per line, stopping at the first failure; rows already inserted are left for the
// caller's transaction. `error` must not be null.
bool insertLines(const QSqlDatabase &db, const QString &code, const QList<NoteLine> &lines, QString *error)
{
    if (lines.isEmpty())
        return true;
    QSqlQuery q(db);
    if (!q.prepare(lineInsertSql())) {
        *error = errorOf(q);
        return false;
    }
    for (const NoteLine &l : lines) {
        bindLine(q, code, l);
        if (!q.exec()) {
            *error = errorOf(q);
            return false;
        }
    }
    return true;
}

// Tolerates a null `error`, unlike the direct assignments elsewhere in this file.
void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

} // namespace

// The product is rounded once with std::round, which rounds halves away from zero. With qty 3,
// price 0.125 and two pattern decimals, the product 0.375 becomes 37.5 after scaling, rounds to
// 38, and is widened to 3800 units, that is 0.38.
Money lineAmount(const Money &qty, const Money &price, const QString &pricePattern)
{
    // The clamp means a pattern asking for more than four decimals still rounds to four, and a
    // negative count rounds to whole numbers.
    const int decimals = qBound(0, Money::decimalsOfPattern(pricePattern), 4);
    const double product = qty.toDouble() * price.toDouble();
    // Rounded once, from the product itself, to the pattern's decimals.
    double scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    const double rounded = std::round(product * scale);
    qint64 units = qint64(rounded);
    // Widens the rounded value back to the four-decimal units Money::fromUnits takes; with zero
    // decimals it multiplies by 10000.
    for (int i = decimals; i < 4; ++i)
        units *= 10;
    return Money::fromUnits(units);
}

// The panel flags useContact and useLogistics stay false, because they are not stored. Missing
// text or money columns give empty or zero values through the helpers above.
NoteHeader headerFromRecord(const QSqlRecord &r)
{
    NoteHeader hd;
    NoteHeader *h = &hd;
    h->billCode = textOf(r, "BillCode");
    // Only the date part of dDate is kept, while InputDate and LastDate below keep the full
    // date-time that sameStoredHeader compares.
    h->dDate = SqlDialect::toDateTime(r.value(r.indexOf(QStringLiteral("dDate")))).date();
    h->sxMan = textOf(r, "SXMan");
    h->unitCode = textOf(r, "UnitCode");
    h->theUnit = textOf(r, "TheUnit");
    h->dBillCode = textOf(r, "DBillCode");
    h->billQty = moneyOf(r, "BillQty");
    h->billMoney = moneyOf(r, "BillMoney");
    h->yhMoney = moneyOf(r, "YhMoney");
    h->ysMoney = moneyOf(r, "YsMoney");
    h->getedMoney = moneyOf(r, "GetedMoney");
    h->sxNote = textOf(r, "SxNote");
    h->operMan = textOf(r, "OperMan");
    h->moneyType = textOf(r, "MoneyType");
    h->shType = textOf(r, "ShType");
    h->fpCode = textOf(r, "FpCode");
    h->unitAddr = textOf(r, "UnitAddr");
    h->unitPhone = textOf(r, "UnitPhone");
    h->unitMan = textOf(r, "UnitMan");
    h->wlUnit = textOf(r, "WlUnit");
    h->wlMan = textOf(r, "WLMan");
    h->wlPhone = textOf(r, "WLPhone");
    h->wlBillCode = textOf(r, "WLBillCode");
    h->wlMoney = moneyOf(r, "WLMoney");
    h->isOver = boolOf(r, "IsOver");
    h->isSH = boolOf(r, "IsSH");
    h->shMan = textOf(r, "SHMan");
    h->isFp = boolOf(r, "IsFp");
    h->isPrint = boolOf(r, "IsPrint");
    h->inputDate = SqlDialect::toDateTime(r.value(r.indexOf(QStringLiteral("InputDate"))));
    h->lastDate = SqlDialect::toDateTime(r.value(r.indexOf(QStringLiteral("LastDate"))));
    return hd;
}

bool loadHeader(Tdm &data, const QString &code, NoteHeader *h, QString *error)
{
    // A null `error` is redirected to a local, so the function can always write to it.
    QString dummy;
    if (!error)
        error = &dummy;
    // Cleared first, so a false return with an empty *error means the note does not exist, while a
    // database failure fills it.
    error->clear();
    QSqlQuery q(data.ADOCon());
    q.setForwardOnly(true);
    // A read: after a lost connection it is run again on the new one.
    if (!data.exec(q, data.dialect().limit(QStringLiteral("SELECT * FROM SXCH WHERE BillCode=:sCode"), 1),
                   {{QStringLiteral(":sCode"), code.trimmed()}}, error))
        return false;
    // No row means no such note: false is returned with *error still empty.
    if (!q.next())
        return false;
    *h = headerFromRecord(q.record());
    return true;
}

bool loadLines(Tdm &data, const QString &code, QList<NoteLine> *lines, QString *error)
{
    // Cleared first, so a failed query leaves the list empty rather than stale.
    lines->clear();
    QSqlQuery q(data.ADOCon());
    q.setForwardOnly(true);
    // A local receives the message because `error` may be null; setError copies it only when it is
    // not.
    QString why;
    if (!data.exec(
            q,
            QStringLiteral("SELECT SH, SpCode, SpName, SpKg, SpDW, SpQty, SpPrice, SpMoney, SpNote FROM "
                           "SXCH_2 WHERE BillCode=:sCode ORDER BY SH ASC"),
            {{QStringLiteral(":sCode"), code.trimmed()}}, &why)) {
        setError(error, why);
        return false;
    }
    while (q.next()) {
        NoteLine l;
        // Values are read by position, in the order of the SELECT list above; rows arrive in
        // ascending SH order.
        l.sh = q.value(0).toInt();
        l.spCode = q.value(1).toString().trimmed();
        l.spName = q.value(2).toString().trimmed();
        l.spKg = q.value(3).toString().trimmed();
        l.spDw = q.value(4).toString().trimmed();
        l.qty = Money::fromVariant(q.value(5));
        l.price = Money::fromVariant(q.value(6));
        l.amount = Money::fromVariant(q.value(7));
        l.note = q.value(8).toString();
        lines->append(l);
    }
    return true;
}

// Lines are read only when the header exists; when it does not, note->lines is left as it was.
bool load(Tdm &data, const QString &code, Note *note, QString *error)
{
    if (!loadHeader(data, code, &note->header, error))
        return false;
    return loadLines(data, code, &note->lines, error);
}

namespace {

// Missing is kept apart from Failed so that checkSeen can report a note deleted meanwhile as
// Changed rather than as a database error.
enum class Stored { Found, Missing, Failed };

// The stored header, read with a write lock inside the running transaction.
Stored lockedHeader(Tdm &data, const QString &code, NoteHeader *h, QString *error)
{
    QSqlQuery q(data.ADOCon());
    q.setForwardOnly(true);
    // The dialect adds its row-locking clause, so the row stays locked until the running
    // transaction ends, and a concurrent writer of the same note waits. Unlike loadHeader, this
    // query is run directly rather than through data.exec.
    if (!q.prepare(data.dialect().forUpdate(QStringLiteral("SELECT * FROM SXCH WHERE BillCode=:sCode")))) {
        *error = errorOf(q);
        return Stored::Failed;
    }
    q.bindValue(QStringLiteral(":sCode"), code.trimmed());
    if (!q.exec()) {
        *error = errorOf(q);
        return Stored::Failed;
    }
    // On Missing, neither *h nor *error is touched.
    if (!q.next())
        return Stored::Missing;
    *h = headerFromRecord(q.record());
    return Stored::Found;
}

// Done when the stored note is still the one seen.
WriteResult checkSeen(Tdm &data, const NoteHeader &seen, NoteHeader *stored, QString *error)
{
    // The stored row is found by the seen header's code, so a note renamed elsewhere also reads as
    // Missing.
    switch (lockedHeader(data, seen.billCode, stored, error)) {
    case Stored::Failed:
        return WriteResult::Failed;
    case Stored::Missing:
        *error = changedElsewhereText();
        return WriteResult::Changed;
    case Stored::Found:
        break;
    }
    // Every stored column is compared, LastDate included. Any save made elsewhere rewrites
    // LastDate, so it is caught even when no other value changed.
    if (!sameStoredHeader(seen, *stored)) {
        *error = changedElsewhereText();
        return WriteResult::Changed;
    }
    return WriteResult::Done;
}

// Prepares, binds every map entry by its key and executes; `error` must not be null.
bool runUpdate(const QSqlDatabase &db, const QString &sql, const QVariantMap &values, QString *error)
{
    QSqlQuery q(db);
    if (!q.prepare(sql)) {
        *error = errorOf(q);
        return false;
    }
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        q.bindValue(it.key(), it.value());
    if (!q.exec()) {
        *error = errorOf(q);
        return false;
    }
    return true;
}

// Reads back what a write stored, before its commit.
bool readBack(Tdm &data, const QString &code, NoteHeader *stored, QString *error)
{
    // With no destination the read-back is skipped entirely.
    if (!stored)
        return true;
    // The read runs inside the same transaction, so it sees the write that is not yet committed,
    // and the lock taken here holds until commit.
    if (lockedHeader(data, code, stored, error) == Stored::Found)
        return true;
    // Missing leaves *error empty, so a fixed message naming the code is supplied; a Failed read
    // keeps the database's own message.
    if (error->isEmpty())
        *error = QStringLiteral("单据“%1”已不存在。").arg(code.trimmed());
    return false;
}

// Used for rule refusals: the message is set and the function returns before any commit.
WriteResult failed(QString *error, const QString &text)
{
    *error = text;
    return WriteResult::Failed;
}

} // namespace

QString changedElsewhereText()
{
    return QStringLiteral("该单据已被其他工作站修改，请刷新后再操作。");
}

// Compares only columns that headerFromRecord fills, so the panel flags never make two headers
// differ.
bool sameStoredHeader(const NoteHeader &a, const NoteHeader &b)
{
    return a.billCode == b.billCode && a.dDate == b.dDate && a.sxMan == b.sxMan && a.unitCode == b.unitCode &&
           a.theUnit == b.theUnit && a.dBillCode == b.dBillCode && a.billQty == b.billQty &&
           a.billMoney == b.billMoney && a.yhMoney == b.yhMoney && a.ysMoney == b.ysMoney &&
           a.getedMoney == b.getedMoney && a.sxNote == b.sxNote && a.operMan == b.operMan &&
           a.moneyType == b.moneyType && a.shType == b.shType && a.fpCode == b.fpCode &&
           a.unitAddr == b.unitAddr && a.unitPhone == b.unitPhone && a.unitMan == b.unitMan &&
           a.wlUnit == b.wlUnit && a.wlMan == b.wlMan && a.wlPhone == b.wlPhone &&
           a.wlBillCode == b.wlBillCode && a.wlMoney == b.wlMoney && a.isOver == b.isOver &&
           a.isSH == b.isSH && a.shMan == b.shMan && a.isFp == b.isFp && a.isPrint == b.isPrint &&
           a.inputDate == b.inputDate && a.lastDate == b.lastDate;
}

bool insertNote(Tdm &data, const Note &note, const QDateTime &now, QString *code, QString *error,
                const CodeDraw &customDraw, NoteHeader *storedHeader)
{
    QString dummy;
    if (!error)
        error = &dummy;
    QSqlDatabase db = data.ADOCon();
    // The header, the lines and the read-back all happen inside this transaction; every early
    // return below leaves it uncommitted.
    Transaction tx(db);
    if (!tx.begin(error))
        return false;

    // Both time stamps are `now`, and the note is unconfirmed, so IsSH is false and SHMan is
    // omitted.
    const QList<Assignment> a = newHeaderAssignments(note.header, now, now, false, QString());
    QStringList columns{QStringLiteral("BillCode")};
    // Placeholders are the column names with a colon, for example ":dDate", matching the bindValue
    // calls in insertHeader.
    QStringList marks{QStringLiteral(":BillCode")};
    for (const Assignment &x : a) {
        columns << x.column;
        marks << QLatin1Char(':') + x.column;
    }
    const QString sql = QStringLiteral("INSERT INTO SXCH (%1) VALUES (%2)")
                            .arg(columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));

    // The default generator draws the next SXCH.BillCode number from the data module; tests pass
    // their own `customDraw`.
    const CodeDraw draw = customDraw ? customDraw : [&data](QString *why) {
        return data.GetBillCode(QStringLiteral("SXCH"), QStringLiteral("BillCode"), QStringLiteral("No."),
                                why);
    };
    // Prepared and bound anew for each candidate number. A failed attempt returns false without
    // setting *error, so insertWithFreshCode can decide whether to draw again.
    const auto insertHeader = [&](QSqlQuery &q, const QString &candidate) {
        if (!q.prepare(sql))
            return false;
        q.bindValue(QStringLiteral(":BillCode"), candidate);
        for (const Assignment &x : a)
            q.bindValue(QLatin1Char(':') + x.column, x.value);
        return q.exec();
    };
    QString stored;
    // `stored` receives the number the header row actually went in under. The lines and the
    // read-back use that number, never note.header.billCode.
    if (!data.insertWithFreshCode(draw, insertHeader, &stored, error))
        return false;
    if (!insertLines(db, stored, note.lines, error))
        return false;
    if (!readBack(data, stored, storedHeader, error))
        return false;
    if (!tx.commit(error))
        return false;
    // *code is set only after a successful commit, so the caller never sees a number whose row was
    // rolled back.
    if (code)
        *code = stored;
    return true;
}

WriteResult updateNote(Tdm &data, const NoteHeader &seen, const Note &note, const QDateTime &now,
                       QString *error, NoteHeader *storedHeader)
{
    QString dummy;
    if (!error)
        error = &dummy;
    error->clear();
    QSqlDatabase db = data.ADOCon();
    Transaction tx(db);
    if (!tx.begin(error))
        return WriteResult::Failed;

    NoteHeader current;
    // After this check the stored row is locked and equal to `seen`, so nothing can change it
    // before the commit.
    if (const WriteResult r = checkSeen(data, seen, &current, error); r != WriteResult::Done)
        return r;
    if (current.isSH)
        return failed(error, QStringLiteral("已审核的单据不能修改，请去审后再修改。"));

    const QString originalCode = seen.billCode.trimmed();
    // An empty code in the edited header keeps the old one. With seen "A1", an edited code of ""
    // stays "A1", while "A2" renames the note in the same UPDATE.
    const QString newCode =
        note.header.billCode.trimmed().isEmpty() ? originalCode : note.header.billCode.trimmed();
    const QList<Assignment> a = headerAssignments(note.header, now);
    // BillCode is set first, and the WHERE clause matches the old code, so renaming and rewriting
    // take one statement.
    QStringList sets{QStringLiteral("BillCode=:BillCode")};
    for (const Assignment &x : a)
        sets << x.column + QStringLiteral("=:") + x.column;
    QSqlQuery h(db);
    if (!h.prepare(
            QStringLiteral("UPDATE SXCH SET %1 WHERE BillCode=:sOld").arg(sets.join(QStringLiteral(", "))))) {
        *error = errorOf(h);
        return WriteResult::Failed;
    }
    h.bindValue(QStringLiteral(":BillCode"), newCode);
    for (const Assignment &x : a)
        h.bindValue(QLatin1Char(':') + x.column, x.value);
    h.bindValue(QStringLiteral(":sOld"), originalCode);
    if (!h.exec()) {
        *error = errorOf(h);
        return WriteResult::Failed;
    }
    // Lines are moved to the new code only on a rename. The delete, update and insert below all
    // match newCode, so without this move the old lines would stay under the old code.
    if (newCode != originalCode &&
        !runUpdate(db, QStringLiteral("UPDATE SXCH_2 SET BillCode=:sNew WHERE BillCode=:sOld"),
                   {{QStringLiteral(":sNew"), newCode}, {QStringLiteral(":sOld"), originalCode}}, error))
        return WriteResult::Failed;

    // The stored lines become exactly the lines given: lines no longer there
    // go, the others are rewritten in place (their ids stay), new ones are
    // added.
    QStringList keep;
    // One placeholder per given line, named :k0, :k1 and so on, holding that line's SH.
    for (int i = 0; i < note.lines.size(); ++i)
        keep << QStringLiteral(":k%1").arg(i);
    QSqlQuery d(db);
    const QString del = keep.isEmpty()
                            ? QStringLiteral("DELETE FROM SXCH_2 WHERE BillCode=:sCode")
                            : QStringLiteral("DELETE FROM SXCH_2 WHERE BillCode=:sCode AND SH NOT IN (%1)")
                                  .arg(keep.join(QLatin1Char(',')));
    if (!d.prepare(del)) {
        *error = errorOf(d);
        return WriteResult::Failed;
    }
    d.bindValue(QStringLiteral(":sCode"), newCode);
    for (int i = 0; i < note.lines.size(); ++i)
        d.bindValue(QStringLiteral(":k%1").arg(i), note.lines.at(i).sh);
    if (!d.exec()) {
        *error = errorOf(d);
        return WriteResult::Failed;
    }

    QSqlQuery u(db);
    if (!u.prepare(
            QStringLiteral("UPDATE SXCH_2 SET SpCode=:sp, SpName=:name, SpKg=:kg, SpDW=:dw, SpQty=:qty, "
                           "SpPrice=:price, SpMoney=:money, SpNote=:note WHERE BillCode=:code AND SH=:sh"))) {
        *error = errorOf(u);
        return WriteResult::Failed;
    }
    // The insert is prepared up front alongside the update, so the loop only binds and executes.
    QSqlQuery ins(db);
    if (!ins.prepare(lineInsertSql())) {
        *error = errorOf(ins);
        return WriteResult::Failed;
    }
    for (const NoteLine &l : note.lines) {
        bindLine(u, newCode, l);
        if (!u.exec()) {
            *error = errorOf(u);
            return WriteResult::Failed;
        }
        // A row affected means a line with this SH already existed and has been rewritten;
        // otherwise the line is new and is inserted.
        if (u.numRowsAffected() > 0)
            continue;
        bindLine(ins, newCode, l);
        if (!ins.exec()) {
            *error = errorOf(ins);
            return WriteResult::Failed;
        }
    }
    // The header is read back under newCode, since after a rename the old code no longer exists.
    if (!readBack(data, newCode, storedHeader, error))
        return WriteResult::Failed;
    return tx.commit(error) ? WriteResult::Done : WriteResult::Failed;
}

WriteResult setConfirmed(Tdm &data, const NoteHeader &seen, bool confirmed, const QString &operatorName,
                         QString *error, NoteHeader *storedHeader)
{
    QString dummy;
    if (!error)
        error = &dummy;
    error->clear();
    Transaction tx(data.ADOCon());
    if (!tx.begin(error))
        return WriteResult::Failed;
    NoteHeader current;
    if (const WriteResult r = checkSeen(data, seen, &current, error); r != WriteResult::Done)
        return r;
    // Asking for the state the note already has is refused with a message, so no pointless write
    // happens.
    if (current.isSH == confirmed)
        return failed(error, confirmed ? QStringLiteral("单据已经处于审核状态，不需执行此操作。")
                                       : QStringLiteral("单据已经处于未审核状态，不需执行此操作。"));
    // SHMan takes `operatorName` both when confirming and when withdrawing the confirmation.
    if (!runUpdate(data.ADOCon(),
                   QStringLiteral("UPDATE SXCH SET IsSH=:sh, SHMan=:man WHERE BillCode=:sCode"),
                   {{QStringLiteral(":sh"), confirmed},
                    {QStringLiteral(":man"), operatorName.trimmed()},
                    {QStringLiteral(":sCode"), current.billCode}},
                   error))
        return WriteResult::Failed;
    if (!readBack(data, current.billCode, storedHeader, error))
        return WriteResult::Failed;
    return tx.commit(error) ? WriteResult::Done : WriteResult::Failed;
}

WriteResult deleteNote(Tdm &data, const NoteHeader &seen, QString *error)
{
    QString dummy;
    if (!error)
        error = &dummy;
    error->clear();
    Transaction tx(data.ADOCon());
    if (!tx.begin(error))
        return WriteResult::Failed;
    NoteHeader current;
    if (const WriteResult r = checkSeen(data, seen, &current, error); r != WriteResult::Done)
        return r;
    if (current.isSH)
        return failed(error, QStringLiteral("单据已审核不能删除，请去审后再删除。"));
    // Header and lines go together or not at all.
    for (const QString &sql : {QStringLiteral("DELETE FROM SXCH_2 WHERE BillCode = :code"),
                               QStringLiteral("DELETE FROM SXCH WHERE BillCode = :code")})
        if (!runUpdate(data.ADOCon(), sql, {{QStringLiteral(":code"), current.billCode}}, error))
            return WriteResult::Failed;
    return tx.commit(error) ? WriteResult::Done : WriteResult::Failed;
}

namespace {

// Settles one note inside the running transaction; Done also for a note
// skipped (not confirmed or already settled) with *settled false.
WriteResult settleInTransaction(Tdm &data, const NoteHeader &seen, bool *settled, NoteHeader *stored,
                                QString *error)
{
    *settled = false;
    NoteHeader current;
    if (const WriteResult r = checkSeen(data, seen, &current, error); r != WriteResult::Done)
        return r;
    // A skipped note returns Done with *settled false and *stored untouched.
    if (!current.isSH || current.isOver)
        return WriteResult::Done;
    // What is due now, as stored: never an amount a screen showed earlier.
    if (!runUpdate(data.ADOCon(),
                   QStringLiteral("UPDATE SXCH SET GetedMoney=:geted, IsOver=:isOver WHERE BillCode=:sCode"),
                   {{QStringLiteral(":geted"), current.ysMoney.toSqlText()},
                    {QStringLiteral(":isOver"), true},
                    {QStringLiteral(":sCode"), current.billCode}},
                   error))
        return WriteResult::Failed;
    if (!readBack(data, current.billCode, stored, error))
        return WriteResult::Failed;
    *settled = true;
    return WriteResult::Done;
}

} // namespace

WriteResult settleNote(Tdm &data, const NoteHeader &seen, QString *error, NoteHeader *storedHeader)
{
    QString dummy;
    if (!error)
        error = &dummy;
    error->clear();
    Transaction tx(data.ADOCon());
    if (!tx.begin(error))
        return WriteResult::Failed;
    // The seen flags are checked first to give specific messages. checkSeen later rejects any
    // stored header that differs from these flags, so a Done from settleInTransaction here always
    // means the note was settled.
    if (!seen.isSH)
        return failed(error, QStringLiteral("当前单据未审核，请审核后再结算。"));
    if (seen.isOver)
        return failed(error, QStringLiteral("当前单据已经结算，不需要再执行此操作。"));
    bool settled = false;
    NoteHeader stored;
    if (const WriteResult r = settleInTransaction(data, seen, &settled, &stored, error);
        r != WriteResult::Done)
        return r;
    if (!tx.commit(error))
        return WriteResult::Failed;
    // The header is handed out only after the commit has succeeded.
    if (storedHeader)
        *storedHeader = stored;
    return WriteResult::Done;
}

WriteResult settleNotes(Tdm &data, const QList<NoteHeader> &seen, QList<NoteHeader> *settledNotes,
                        QString *error, const std::function<void(int done, int total)> &progress)
{
    QString dummy;
    if (!error)
        error = &dummy;
    error->clear();
    QList<NoteHeader> done;
    Transaction tx(data.ADOCon());
    if (!tx.begin(error))
        return WriteResult::Failed;
    WriteResult result = WriteResult::Done;
    int gone = 0;
    for (const NoteHeader &h : seen) {
        // Reported before each note, skipped ones included. The first call is (0, total) and the
        // last is (total − 1, total).
        if (progress)
            progress(gone++, int(seen.size()));
        // Skipped on the seen flags alone, without reading or locking the stored row.
        if (!h.isSH || h.isOver)
            continue;
        // Each note in a savepoint of its own, so that a note the database
        // refuses leaves the notes before it settled.
        Savepoint sp(data.ADOCon(), QStringLiteral("settle_note"));
        bool settled = false;
        NoteHeader stored;
        result = settleInTransaction(data, h, &settled, &stored, error);
        if (result != WriteResult::Done) {
            // Only this note's writes are undone, and the loop stops at the first note that is not
            // Done.
            sp.rollback();
            break;
        }
        sp.release();
        if (settled)
            done << stored;
    }
    // No commit happens, so notes settled earlier in the loop are not kept either.
    if (result == WriteResult::Changed)
        return result; // rolled back whole: the operator refreshes and settles again
    QString commitError;
    // A separate string receives the commit's message, so that on a successful commit *error still
    // holds the failing note's message.
    if (!tx.commit(&commitError)) {
        *error = commitError;
        return WriteResult::Failed;
    }
    // Filled on Failed as well, with the notes committed before the refusal.
    if (settledNotes)
        *settledNotes = done;
    return result;
}

// Rows of one table and one column list, many to an INSERT: one prepared
// statement reused for every full batch, the last shorter batch a statement
// of its own.
class Batch::Rows {
public:
    // Names :p0 to :pN−1 are made once for a full batch; with 10 columns and 90 rows that is 900
    // names. Every statement takes its names from the front of this list.
    Rows(const QSqlDatabase &db, const QString &table, const QStringList &columns, int rowsPerStatement)
        : m_db(db), m_table(table), m_columns(columns), m_rows(rowsPerStatement)
    {
        m_values.reserve(columns.size() * rowsPerStatement);
        for (int i = 0; i < columns.size() * rowsPerStatement; ++i)
            m_names << QStringLiteral(":p%1").arg(i);
    }

    // Rows are kept flat, one value per column in order; when the values reach columns × rows, the
    // batch is written.
    bool add(const QVariantList &row, QString *error)
    {
        Q_ASSERT(row.size() == m_columns.size());
        m_values += row;
        if (m_values.size() >= qsizetype(m_columns.size()) * m_rows)
            return flush(error);
        return true;
    }

    bool flush(QString *error)
    {
        if (m_values.isEmpty())
            return true;
        // The number of queued rows, for example 2 when 20 values are queued for 10 columns.
        const int rows = int(m_values.size() / m_columns.size());
        const bool full = rows == m_rows;
        // Full batches always reuse m_full, which is prepared once. Only the shorter last batch
        // goes through m_partial.
        std::unique_ptr<QSqlQuery> &q = full ? m_full : m_partial;
        // The statement is prepared again only when none exists yet or the row count differs from
        // the one it was prepared for.
        if (!q || m_preparedRows[full ? 0 : 1] != rows) {
            if (!q)
                q = std::make_unique<QSqlQuery>(m_db);
            // Preparing again frees the statement prepared before.
            if (!q->prepare(sql(rows))) {
                setError(error, errorOf(*q));
                return false;
            }
            m_preparedRows[full ? 0 : 1] = rows;
        }
        // Bound by name: binding by position formats a name for every value
        // inside Qt, which costs more than the insert itself.
        for (int i = 0; i < m_values.size(); ++i)
            q->bindValue(m_names.at(i), m_values.at(i));
        if (!q->exec()) {
            setError(error, errorOf(*q));
            return false;
        }
        // Values are cleared only on success, so after a failure they stay queued.
        m_values.clear();
        return true;
    }

private:
    // With columns a and b and 2 rows this gives "INSERT INTO T (a,b) VALUES (:p0,:p1),(:p2,:p3)".
    QString sql(int rows) const
    {
        QStringList all;
        all.reserve(rows);
        int n = 0;
        for (int r = 0; r < rows; ++r) {
            QStringList one;
            for (int c = 0; c < m_columns.size(); ++c)
                one << m_names.at(n++);
            all << QLatin1Char('(') + one.join(QLatin1Char(',')) + QLatin1Char(')');
        }
        return QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
            .arg(m_table, m_columns.join(QLatin1Char(',')), all.join(QLatin1Char(',')));
    }

    QSqlDatabase m_db;
    QString m_table;
    QStringList m_columns;
    int m_rows;
    QVariantList m_values;
    QStringList m_names;
    std::unique_ptr<QSqlQuery> m_full, m_partial;
    // Index 0 belongs to m_full and index 1 to m_partial; 0 means nothing is prepared yet.
    int m_preparedRows[2] = {0, 0};
};

namespace {

// Rows to a statement: a few hundred values each, well within what both
// databases take and enough that a statement's own cost no longer counts.
constexpr int HeadersPerStatement = 30;
// Lines have 10 columns, giving 900 values per statement. Headers have at most 31 columns
// (BillCode, the 19 common ones, InputDate, IsSH, SHMan and the 8 panel columns), giving at most
// 930.
constexpr int LinesPerStatement = 90;

} // namespace

// The line Rows exists from the start because every note shares its fixed column list; header Rows
// are made on demand in add().
Batch::Batch(Tdm &data)
    : m_data(data),
      m_lines(new Rows(data.ADOCon(), QStringLiteral("SXCH_2"), lineColumns(), LinesPerStatement))
{
}

// Deletes every Rows this Batch owns; anything still queued is dropped unwritten, so finish() must
// come first.
Batch::~Batch()
{
    qDeleteAll(m_headers);
    delete m_lines;
}

bool Batch::add(const Note &note, QString *error)
{
    const NoteHeader &h = note.header;
    const QString code = h.billCode.trimmed();
    // Refused before anything is queued, since a batch does not draw numbers.
    if (code.isEmpty()) {
        setError(error, QStringLiteral("送货单没有单据编号。"));
        return false;
    }
    // Unlike insertNote, the note's own time stamps and confirmation are stored.
    const QList<Assignment> a = newHeaderAssignments(h, h.inputDate, h.lastDate, h.isSH, h.shMan);
    QStringList columns{QStringLiteral("BillCode")};
    QVariantList values{code};
    for (const Assignment &x : a) {
        columns << x.column;
        values << x.value;
    }
    // One multi-row INSERT needs a single column list, so notes are grouped by their joined column
    // names. A confirmed note, which adds SHMan, or one using a panel lands in another group.
    const QString key = columns.join(QLatin1Char(','));
    // The reference points into the map, so a group seen for the first time gets its new Rows
    // stored in place.
    Rows *&headers = m_headers[key];
    if (!headers)
        headers = new Rows(m_data.ADOCon(), QStringLiteral("SXCH"), columns, HeadersPerStatement);
    if (!headers->add(values, error))
        return false;
    // Lines format their amounts through the shared cache; a failure here may leave this note's
    // header already queued or written, which the caller's rollback removes.
    for (const NoteLine &l : note.lines)
        if (!m_lines->add(lineValues(code, l, &m_moneyTexts), error))
            return false;
    return true;
}

bool Batch::finish(QString *error)
{
    // Header groups are flushed in key order before the lines, and the first failure stops the
    // rest.
    for (Rows *headers : std::as_const(m_headers))
        if (!headers->flush(error))
            return false;
    return m_lines->flush(error);
}

} // namespace NoteStore
