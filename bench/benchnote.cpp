/*
 * Writes and removes benchmark notes through the global data module dm, and quiets Qt's log. write
 * reads the first customer and the first 30 goods (both ordered by code), builds a note whose line
 * amounts and header totals it computes itself, and stores it with NoteStore::insertNote, handing
 * back the new bill code. remove deletes given bill codes from the line and header tables inside
 * one transaction. quietMessages installs a handler that drops debug output and the offscreen
 * platform's size-hint notes.
 */
#include "benchnote.h"

#include "clock.h"
#include "money.h"
#include "notestore.h"
#include "sqldialect.h"
#include "sysvar.h"
#include "tdm.h"
#include "transaction.h"

#include <QSqlError>
#include <QSqlQuery>

#include <cstdio>

namespace {

// The offscreen platform's note on every dialog shown is noise in the table.
void quietHandler(QtMsgType type, const QMessageLogContext &, const QString &msg)
{
    // Debug messages and any text mentioning propagateSizeHints are dropped; everything else goes
    // to stderr, one message per line.
    if (type != QtDebugMsg && !msg.contains(QLatin1String("propagateSizeHints")))
        std::fprintf(stderr, "%s\n", msg.toUtf8().constData());
}

} // namespace

void BenchNote::quietMessages()
{
    qInstallMessageHandler(quietHandler);
}

// A 30-line note of the account set's first customer and goods, dated `day`.
bool BenchNote::write(const QDate &day, QString *code, QString *error)
{
    QSqlQuery q(dm->ADOCon());
    // The dialect wraps the query in its backend's row-limit syntax; an empty customer table also
    // lands in this branch, through the failed next().
    if (!q.exec(dm->dialect().limit(QStringLiteral("SELECT CusCode, CusName FROM ZlCustom ORDER BY CusCode"),
                                    1)) ||
        !q.next()) {
        *error = QStringLiteral("no customer: ") + q.lastError().text();
        return false;
    }
    Note n;
    n.header.dDate = day;
    n.header.unitCode = q.value(0).toString();
    n.header.theUnit = q.value(1).toString();
    n.header.sxMan = QStringLiteral("陈嘉欣");
    n.header.operMan = QStringLiteral("系统管理员");
    n.header.sxNote = QStringLiteral("性能测试");
    if (!q.exec(dm->dialect().limit(
            QStringLiteral("SELECT SpCode, SpName, SpKg, SpDw, SpOutPrice FROM ZlSpInfo ORDER BY SpCode"),
            30))) {
        *error = q.lastError().text();
        return false;
    }
    while (q.next()) {
        NoteLine l;
        // Line numbers start at 1 and follow insertion order.
        l.sh = int(n.lines.size()) + 1;
        l.spCode = q.value(0).toString();
        l.spName = q.value(1).toString();
        l.spKg = q.value(2).toString();
        l.spDw = q.value(3).toString();
        // Quantities cycle from 1 to 7: sh = 1 gives 2, sh = 6 gives 7, sh = 7 gives 1.
        l.qty = Money::fromInt(1 + l.sh % 7);
        l.price = Money::fromVariant(q.value(4));
        l.amount = NoteStore::lineAmount(l.qty, l.price, SysVar.PriceSet);
        n.header.billQty += l.qty;
        n.header.billMoney += l.amount;
        n.lines << l;
    }
    // With fewer than 30 goods nothing is written and the caller gets an error.
    if (n.lines.size() < 30) {
        *error = QStringLiteral("fewer than 30 goods");
        return false;
    }
    // No discount is applied, so the amount due equals the bill total.
    n.header.ysMoney = n.header.billMoney;
    return NoteStore::insertNote(*dm, n, Clock::now(), code, error);
}

bool BenchNote::remove(const QStringList &codes, QString *error)
{
    // An empty list succeeds without opening a transaction.
    if (codes.isEmpty())
        return true;
    Transaction tx(dm->ADOCon());
    if (!tx.begin(error))
        return false;
    QSqlQuery q(dm->ADOCon());
    // For every code, the rows in SXCH_2 are deleted first and then those in SXCH; the first
    // failing delete returns before commit.
    for (const char *table : {"SXCH_2", "SXCH"}) {
        q.prepare(QStringLiteral("DELETE FROM %1 WHERE BillCode=:c").arg(QLatin1String(table)));
        for (const QString &c : codes) {
            q.bindValue(QStringLiteral(":c"), c);
            if (!q.exec()) {
                *error = q.lastError().text();
                return false;
            }
        }
    }
    return tx.commit(error);
}
