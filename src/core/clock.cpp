/*
 * Holds one replaceable time source. now falls back to the system clock when the source is empty
 * and cuts the milliseconds, and Override swaps the source for a scope.
 */
#include "clock.h"

namespace {
Clock::Source &source()
{
    static Clock::Source s;
    return s;
}
} // namespace

QDateTime Clock::now()
{
    const QDateTime t = source() ? source()() : QDateTime::currentDateTime();
    // Whole seconds: stored times carry no milliseconds.
    return t.addMSecs(-t.time().msec());
}

QDate Clock::today()
{
    return now().date();
}

void Clock::setSource(Source s)
{
    source() = std::move(s);
}

Clock::Override::Override(const QDateTime &fixed) : m_previous(source())
{
    setSource([fixed] { return fixed; });
}

Clock::Override::Override(Source s) : m_previous(source())
{
    setSource(std::move(s));
}

// Restores the source saved at construction, so nested overrides must end in reverse order.
Clock::Override::~Override()
{
    setSource(std::move(m_previous));
}
