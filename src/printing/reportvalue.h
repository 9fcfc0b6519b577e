#pragma once

#include "money.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

// One value inside a report expression. Numbers are Money so sums of amounts
// stay exact; dates keep their own kind so display formats can tell them from
// text.
class ReportValue {
public:
    enum class Type { Null, Number, Text, Bool, DateTime };

    ReportValue() = default;
    ReportValue(Money m) : m_type(Type::Number), m_number(m) {}
    ReportValue(const QString &s) : m_type(Type::Text), m_text(s) {}
    ReportValue(bool b) : m_type(Type::Bool), m_bool(b) {}
    ReportValue(const QDateTime &dt) : m_type(Type::DateTime), m_dateTime(dt) {}
    static ReportValue fromInt(qint64 i) { return ReportValue(Money::fromInt(i)); }
    static ReportValue fromVariant(const QVariant &v);

    Type type() const { return m_type; }
    bool isNull() const { return m_type == Type::Null; }
    bool isNumber() const { return m_type == Type::Number; }
    bool isText() const { return m_type == Type::Text; }
    bool isDateTime() const { return m_type == Type::DateTime; }

    // Coercions used by operators: numeric text counts as its number (database
    // drivers hand decimals back as text), anything else as 0.
    Money toMoney(bool *ok = nullptr) const;
    bool toBool() const;
    QDateTime toDateTime() const;
    // Text without a display format: whole numbers without decimals, others
    // without trailing zeros; dates as yyyy-MM-dd (with the time when it has one).
    QString toText() const;
    QVariant toVariant() const;

    friend bool operator==(const ReportValue &a, const ReportValue &b);

private:
    Type m_type = Type::Null;
    Money m_number;
    QString m_text;
    bool m_bool = false;
    QDateTime m_dateTime;
};
