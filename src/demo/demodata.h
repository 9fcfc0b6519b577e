#pragma once

#include "money.h"

#include <QDate>
#include <QString>

#include <functional>

class Tdm;

// A believable sample for demonstrations and benchmarks: a goods category
// tree with goods, customers, employees, the named lists they use and a
// number of delivery notes spread over the last 24 months up to today.
// Every figure of a note is what the note entry would have stored for it.
// The same number of notes on the same day (and, for today's notes, in the
// same hour) always gives the same data.
namespace DemoData {

struct Summary {
    int categories = 0;
    int goods = 0;
    int customers = 0;
    int employees = 0;
    int notes = 0;
    int lines = 0;
    QDate firstDay; // of the notes
    QDate lastDay;
    Money billMoney;  // sum of the notes' BillMoney
    Money receivable; // sum of YsMoney
    Money received;   // sum of GetedMoney
    qint64 milliseconds = 0;
};

// Called now and then while notes are written.
using Progress = std::function<void(int notesDone, int notesTotal)>;

// The largest number of notes one run writes.
constexpr int MaxNotes = 5000000;

// Fills the account set of `data` in one transaction; the notes are stored
// by the note storage (NoteStore::Batch), as the program stores any note.
// Refuses, with the reason in *error, when the set already holds notes;
// goods, customers and employees already present are kept and the new codes
// follow theirs.
bool seed(Tdm &data, int notes, QString *error, Summary *summary = nullptr, const Progress &progress = {});

// EAN-13 check digit of the first twelve digits.
int ean13CheckDigit(const QString &firstTwelve);

} // namespace DemoData
