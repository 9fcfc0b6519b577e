#pragma once

#include "money.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariantMap>

class SqlDialect;
class Tdm;

// The figures of the home page's business overview, each one aggregate query
// over the confirmed notes: what was delivered in each of the last twelve
// months, what customers still owe by the age of their open notes, and the
// customers who owe most. Amounts are added up as whole ten-thousandths in the
// database, so they agree to the cent with the report pages.
namespace BusinessOverview {

struct Month {
    QDate first;  // the month's first day
    Money amount; // the notes' amounts due (YsMoney)
    int notes = 0;
};

struct AgeBand {
    QString caption; // "0-30天", "31-60天", "61-90天", "90天以上"
    // The band covers notes dated from..to (inclusive). The oldest band has
    // no lower end and the newest also holds notes dated ahead of today: their
    // open ends are the dates of the oldest and newest note in them (today
    // when the band is empty).
    QDate from, to;
    Money owed; // amount due less what was received
    int notes = 0;
};

struct Debtor {
    QString unitCode, unitName;
    Money owed;
    int notes = 0;
    QDate firstOpen, lastOpen; // the dates of the customer's oldest and newest open note
};

// The query behind each figure and its bound values.
struct Query {
    QString sql;
    QVariantMap params;
};
Query monthsQuery(const SqlDialect &dialect, const QDate &today);
Query ageBandsQuery(const QDate &today);
Query topDebtorsQuery(int limit);

// The twelve months ending with `today`'s, oldest first; months without
// notes are there with zero.
bool months(Tdm &data, const QDate &today, QList<Month> *out, QString *error);

// The open confirmed notes (amount due not yet received in full) in four
// bands by their age on `today`: 0-30, 31-60, 61-90 and over 90 days.
bool ageBands(Tdm &data, const QDate &today, QList<AgeBand> *out, QString *error);

// The customers of the open confirmed notes who owe most, largest first
// (equal amounts by customer code); at most `limit`.
bool topDebtors(Tdm &data, int limit, QList<Debtor> *out, QString *error);

} // namespace BusinessOverview
