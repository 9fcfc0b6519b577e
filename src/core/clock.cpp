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

Clock::Override::Override(const QDateTime &fixed)
{
    setSource([fixed] { return fixed; });
}

Clock::Override::Override(Source s)
{
    setSource(std::move(s));
}

Clock::Override::~Override()
{
    setSource({});
}
