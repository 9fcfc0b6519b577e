#include "notestore.h"

#include "sqldialect.h"
#include "tdm.h"
#include "transaction.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <cmath>

namespace NoteStore {

namespace {

QString errorOf(const QSqlQuery &q)
{
    return q.lastError().text();
}

QString textOf(const QSqlRecord &r, const char *field)
{
    const int i = r.indexOf(QLatin1String(field));
    return i < 0 ? QString() : r.value(i).toString().trimmed();
}

Money moneyOf(const QSqlRecord &r, const char *field)
{
    const int i = r.indexOf(QLatin1String(field));
    return i < 0 ? Money() : Money::fromVariant(r.value(i));
}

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

QString lineInsertSql()
{
    return QStringLiteral("INSERT INTO SXCH_2 (BillCode, SH, SpCode, SpName, SpKg, SpDW, SpQty, SpPrice, "
                          "SpMoney, SpNote) VALUES (:code, :sh, :sp, :name, :kg, :dw, :qty, :price, :money, "
                          ":note)");
}

void bindLine(QSqlQuery &q, const QString &code, const NoteLine &l)
{
    q.bindValue(QStringLiteral(":code"), code);
    q.bindValue(QStringLiteral(":sh"), l.sh);
    q.bindValue(QStringLiteral(":sp"), l.spCode.trimmed());
    q.bindValue(QStringLiteral(":name"), l.spName.trimmed());
    q.bindValue(QStringLiteral(":kg"), l.spKg.trimmed());
    q.bindValue(QStringLiteral(":dw"), l.spDw.trimmed());
    q.bindValue(QStringLiteral(":qty"), l.qty.toSqlText());
    q.bindValue(QStringLiteral(":price"), l.price.toSqlText());
    q.bindValue(QStringLiteral(":money"), l.amount.toSqlText());
    q.bindValue(QStringLiteral(":note"), l.note.trimmed());
}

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

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

} // namespace

Money lineAmount(const Money &qty, const Money &price, const QString &pricePattern)
{
    const int decimals = qBound(0, Money::decimalsOfPattern(pricePattern), 4);
    const double product = qty.toDouble() * price.toDouble();
    // Rounded once, from the product itself, to the pattern's decimals.
    double scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    const double rounded = std::round(product * scale);
    qint64 units = qint64(rounded);
    for (int i = decimals; i < 4; ++i)
        units *= 10;
    return Money::fromUnits(units);
}

NoteHeader headerFromRecord(const QSqlRecord &r)
{
    NoteHeader hd;
    NoteHeader *h = &hd;
    h->billCode = textOf(r, "BillCode");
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
    QString dummy;
    if (!error)
        error = &dummy;
    error->clear();
    QSqlQuery q(data.ADOCon());
    q.setForwardOnly(true);
    if (!q.prepare(data.dialect().limit(QStringLiteral("SELECT * FROM SXCH WHERE BillCode=:sCode"), 1))) {
        *error = errorOf(q);
        return false;
    }
    q.bindValue(QStringLiteral(":sCode"), code.trimmed());
    if (!q.exec()) {
        *error = errorOf(q);
        return false;
    }
    if (!q.next())
        return false;
    *h = headerFromRecord(q.record());
    return true;
}

bool loadLines(Tdm &data, const QString &code, QList<NoteLine> *lines, QString *error)
{
    lines->clear();
    QSqlQuery q(data.ADOCon());
    q.setForwardOnly(true);
    if (!q.prepare(
            QStringLiteral("SELECT SH, SpCode, SpName, SpKg, SpDW, SpQty, SpPrice, SpMoney, SpNote FROM "
                           "SXCH_2 WHERE BillCode=:sCode ORDER BY SH ASC"))) {
        setError(error, errorOf(q));
        return false;
    }
    q.bindValue(QStringLiteral(":sCode"), code.trimmed());
    if (!q.exec()) {
        setError(error, errorOf(q));
        return false;
    }
    while (q.next()) {
        NoteLine l;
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

bool load(Tdm &data, const QString &code, Note *note, QString *error)
{
    if (!loadHeader(data, code, &note->header, error))
        return false;
    return loadLines(data, code, &note->lines, error);
}

bool insertNote(Tdm &data, const Note &note, const QDateTime &now, QString *code, QString *error,
                const CodeDraw &customDraw)
{
    QString dummy;
    if (!error)
        error = &dummy;
    QSqlDatabase db = data.ADOCon();
    Transaction tx(db);
    if (!tx.begin(error))
        return false;

    QList<Assignment> a = headerAssignments(note.header, now);
    a << Assignment{QStringLiteral("InputDate"), SqlDialect::dateTimeParam(now)}
      << Assignment{QStringLiteral("IsSH"), false};
    QStringList columns{QStringLiteral("BillCode")};
    QStringList marks{QStringLiteral(":BillCode")};
    for (const Assignment &x : a) {
        columns << x.column;
        marks << QLatin1Char(':') + x.column;
    }
    const QString sql = QStringLiteral("INSERT INTO SXCH (%1) VALUES (%2)")
                            .arg(columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));

    const CodeDraw draw = customDraw ? customDraw : [&data](QString *why) {
        return data.GetBillCode(QStringLiteral("SXCH"), QStringLiteral("BillCode"), QStringLiteral("No."),
                                why);
    };
    const auto insertHeader = [&](const QString &candidate, QSqlError *sqlError) {
        QSqlQuery q(db);
        if (!q.prepare(sql)) {
            *sqlError = q.lastError();
            return false;
        }
        q.bindValue(QStringLiteral(":BillCode"), candidate);
        for (const Assignment &x : a)
            q.bindValue(QLatin1Char(':') + x.column, x.value);
        if (!q.exec()) {
            *sqlError = q.lastError();
            return false;
        }
        return true;
    };
    QString stored;
    if (!data.insertWithFreshCode(draw, insertHeader, &stored, error))
        return false;
    if (!insertLines(db, stored, note.lines, error))
        return false;
    if (!tx.commit(error))
        return false;
    if (code)
        *code = stored;
    return true;
}

bool updateNote(Tdm &data, const QString &originalCode, const Note &note, const QDateTime &now,
                QString *error)
{
    QString dummy;
    if (!error)
        error = &dummy;
    QSqlDatabase db = data.ADOCon();
    Transaction tx(db);
    if (!tx.begin(error))
        return false;

    const QString newCode =
        note.header.billCode.trimmed().isEmpty() ? originalCode.trimmed() : note.header.billCode.trimmed();
    const QList<Assignment> a = headerAssignments(note.header, now);
    QStringList sets{QStringLiteral("BillCode=:BillCode")};
    for (const Assignment &x : a)
        sets << x.column + QStringLiteral("=:") + x.column;
    QSqlQuery h(db);
    if (!h.prepare(
            QStringLiteral("UPDATE SXCH SET %1 WHERE BillCode=:sOld").arg(sets.join(QStringLiteral(", "))))) {
        *error = errorOf(h);
        return false;
    }
    h.bindValue(QStringLiteral(":BillCode"), newCode);
    for (const Assignment &x : a)
        h.bindValue(QLatin1Char(':') + x.column, x.value);
    h.bindValue(QStringLiteral(":sOld"), originalCode.trimmed());
    if (!h.exec()) {
        *error = errorOf(h);
        return false;
    }
    if (h.numRowsAffected() == 0) {
        *error = QStringLiteral("单据“%1”已不存在。").arg(originalCode.trimmed());
        return false;
    }
    if (newCode != originalCode.trimmed()) {
        QSqlQuery m(db);
        m.prepare(QStringLiteral("UPDATE SXCH_2 SET BillCode=:sNew WHERE BillCode=:sOld"));
        m.bindValue(QStringLiteral(":sNew"), newCode);
        m.bindValue(QStringLiteral(":sOld"), originalCode.trimmed());
        if (!m.exec()) {
            *error = errorOf(m);
            return false;
        }
    }

    // The stored lines become exactly the lines given: lines no longer there
    // go, the others are rewritten in place (their ids stay), new ones are
    // added.
    QStringList keep;
    for (int i = 0; i < note.lines.size(); ++i)
        keep << QStringLiteral(":k%1").arg(i);
    QSqlQuery d(db);
    const QString del = keep.isEmpty()
                            ? QStringLiteral("DELETE FROM SXCH_2 WHERE BillCode=:sCode")
                            : QStringLiteral("DELETE FROM SXCH_2 WHERE BillCode=:sCode AND SH NOT IN (%1)")
                                  .arg(keep.join(QLatin1Char(',')));
    if (!d.prepare(del)) {
        *error = errorOf(d);
        return false;
    }
    d.bindValue(QStringLiteral(":sCode"), newCode);
    for (int i = 0; i < note.lines.size(); ++i)
        d.bindValue(QStringLiteral(":k%1").arg(i), note.lines.at(i).sh);
    if (!d.exec()) {
        *error = errorOf(d);
        return false;
    }

    QSqlQuery u(db);
    if (!u.prepare(
            QStringLiteral("UPDATE SXCH_2 SET SpCode=:sp, SpName=:name, SpKg=:kg, SpDW=:dw, SpQty=:qty, "
                           "SpPrice=:price, SpMoney=:money, SpNote=:note WHERE BillCode=:code AND SH=:sh"))) {
        *error = errorOf(u);
        return false;
    }
    QSqlQuery ins(db);
    if (!ins.prepare(lineInsertSql())) {
        *error = errorOf(ins);
        return false;
    }
    for (const NoteLine &l : note.lines) {
        bindLine(u, newCode, l);
        if (!u.exec()) {
            *error = errorOf(u);
            return false;
        }
        if (u.numRowsAffected() > 0)
            continue;
        bindLine(ins, newCode, l);
        if (!ins.exec()) {
            *error = errorOf(ins);
            return false;
        }
    }
    return tx.commit(error);
}

bool confirmNote(Tdm &data, const QString &code, const QString &operatorName, QString *error)
{
    QString dummy;
    if (!error)
        error = &dummy;
    error->clear();
    QSqlQuery q(data.ADOCon());
    if (!q.prepare(QStringLiteral("UPDATE SXCH SET IsSH=:sh, SHMan=:man WHERE BillCode=:sCode"))) {
        *error = errorOf(q);
        return false;
    }
    q.bindValue(QStringLiteral(":sh"), true);
    q.bindValue(QStringLiteral(":man"), operatorName.trimmed());
    q.bindValue(QStringLiteral(":sCode"), code.trimmed());
    if (!q.exec()) {
        *error = errorOf(q);
        return false;
    }
    return q.numRowsAffected() > 0;
}

} // namespace NoteStore
