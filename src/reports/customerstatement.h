#pragma once

#include "money.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

class QWidget;
class Report;

// The statement of one customer's account for a period: what was owed
// before it, every confirmed note of the period with a running balance, and
// what is owed at its end. The toolbar of the receivables page and the
// command line both print it from here.
namespace CustomerStatement {

struct Line {
    QDate date;
    QString billCode;
    Money due;      // YsMoney
    Money received; // GetedMoney
    Money balance;  // owed after this note
    QString handler;
    QString note;
};

struct Statement {
    QString customerCode, customerName, address, phone;
    QDate from, to;
    Money opening, periodDue, periodReceived, closing;
    QList<Line> lines;
};

// Period: the start is after the end, or a date is missing.
enum class Failure { None, UnknownCustomer, Database, Template, Period };

// Reads the statement from the account set. The period covers whole days,
// the last one included. A customer whose row was deleted is named as on
// its latest note; a code with neither a row nor a note fails with
// UnknownCustomer.
bool build(const QString &customerCode, const QDate &from, const QDate &to, Statement *out, QString *error,
           Failure *failure = nullptr);

// Loads the template "客户对账单" from the program's Reports folder, hands it
// the statement and the company profile, and lays it out.
bool prepare(const Statement &s, Report &report, QString *error, Failure *failure = nullptr);

// A file that cannot be written fails with the reason and Failure::None.
bool writePdf(const Statement &s, const QString &file, QString *error, Failure *failure = nullptr);
// One image per page: prefix-1.png, prefix-2.png, ... The names written go
// to *files in page order.
bool writePng(const Statement &s, const QString &prefix, QStringList *files, QString *error,
              Failure *failure = nullptr);

// Shows the statement in the report preview; failures as a message.
void preview(const Statement &s, QWidget *parent);

} // namespace CustomerStatement
