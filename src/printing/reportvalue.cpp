/*
 * Converts between Qt variants and the five kinds a report value can hold, and coerces a value to
 * money, truth, date-time or plain text for operators and output. Integer and floating variants
 * both become Money, and a bare date becomes a date-time at midnight, which toText prints back as
 * a date alone. Equality compares the kind first and never coerces, so the number 1 and the text
 * "1" differ.
 */
#include "reportvalue.h"

#include "formats.h"

ReportValue ReportValue::fromVariant(const QVariant &v)
{
    // An invalid or null variant, such as a database NULL, gives the Null value rather than an
    // empty text or a zero.
    if (!v.isValid() || v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::Bool:
        return ReportValue(v.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return ReportValue(Money::fromInt(v.toLongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return ReportValue(Money::fromDouble(v.toDouble()));
    case QMetaType::QDate:
        return ReportValue(QDateTime(v.toDate(), QTime(0, 0)));
    case QMetaType::QDateTime:
        return ReportValue(v.toDateTime());
    case QMetaType::QString:
        return ReportValue(v.toString());
    default:
        break;
    }
    // Money registered as its own meta type stays a number; any other unlisted type falls back to
    // its text form.
    if (v.canConvert<Money>() && v.typeId() == qMetaTypeId<Money>())
        return ReportValue(v.value<Money>());
    return ReportValue(v.toString());
}

Money ReportValue::toMoney(bool *ok) const
{
    // Null counts as a valid zero; only a date-time, or text that Money::parse rejects, reports
    // failure through ok.
    if (ok)
        *ok = true;
    switch (m_type) {
    case Type::Number:
        return m_number;
    case Type::Bool:
        return Money::fromInt(m_bool ? 1 : 0);
    case Type::Text:
        return Money::parse(m_text, ok);
    case Type::Null:
        return {};
    case Type::DateTime:
        break;
    }
    if (ok)
        *ok = false;
    return {};
}

bool ReportValue::toBool() const
{
    switch (m_type) {
    case Type::Bool:
        return m_bool;
    case Type::Number:
        return !m_number.isZero();
    case Type::Text: {
        // Trimmed and lowered first, so " FALSE " is false as well; any other non-empty text,
        // including "no", is true.
        const QString t = m_text.trimmed().toLower();
        return !t.isEmpty() && t != QLatin1String("0") && t != QLatin1String("false");
    }
    case Type::DateTime:
        return m_dateTime.isValid();
    case Type::Null:
        break;
    }
    return false;
}

QDateTime ReportValue::toDateTime() const
{
    if (m_type == Type::DateTime)
        return m_dateTime;
    if (m_type == Type::Text) {
        const QString t = m_text.trimmed();
        // Tries the program's date-time format, then ISO 8601, then the first ten characters as a
        // bare date at midnight; text matching none gives an invalid date-time, as do numbers,
        // truth values and Null.
        QDateTime dt = QDateTime::fromString(t, Formats::DateTimeFormat);
        if (!dt.isValid())
            dt = QDateTime::fromString(t, Qt::ISODate);
        if (!dt.isValid()) {
            const QDate d = QDate::fromString(t.left(10), Formats::DateFormat);
            if (d.isValid())
                dt = QDateTime(d, QTime(0, 0));
        }
        return dt;
    }
    return {};
}

QString ReportValue::toText() const
{
    switch (m_type) {
    case Type::Null:
        return {};
    case Type::Text:
        return m_text;
    case Type::Bool:
        return m_bool ? QStringLiteral("True") : QStringLiteral("False");
    case Type::Number: {
        QString s = m_number.toString(4);
        // Zeros are chopped only back to the decimal point, so 100.0000 becomes 100 and 12.5000
        // becomes 12.5; text without a point is left alone.
        if (s.contains(QLatin1Char('.'))) {
            while (s.endsWith(QLatin1Char('0')))
                s.chop(1);
            if (s.endsWith(QLatin1Char('.')))
                s.chop(1);
        }
        return s;
    }
    case Type::DateTime:
        if (m_dateTime.time() == QTime(0, 0))
            return Formats::date(m_dateTime.date());
        return Formats::dateTime(m_dateTime);
    }
    return {};
}

QVariant ReportValue::toVariant() const
{
    switch (m_type) {
    case Type::Null:
        return {};
    case Type::Text:
        return m_text;
    case Type::Bool:
        return m_bool;
    case Type::Number:
        return m_number.toDouble();
    case Type::DateTime:
        return m_dateTime;
    }
    return {};
}

bool operator==(const ReportValue &a, const ReportValue &b)
{
    if (a.m_type != b.m_type)
        return false;
    switch (a.m_type) {
    case ReportValue::Type::Null:
        return true;
    case ReportValue::Type::Number:
        return a.m_number == b.m_number;
    case ReportValue::Type::Text:
        return a.m_text == b.m_text;
    case ReportValue::Type::Bool:
        return a.m_bool == b.m_bool;
    case ReportValue::Type::DateTime:
        return a.m_dateTime == b.m_dateTime;
    }
    return false;
}
