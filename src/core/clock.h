#pragma once

#include <QDateTime>

#include <functional>

// "Now" and "today" for the whole program. Tests replace the source so they
// can stand at 23:59:59 or on 29 February.
namespace Clock {

QDateTime now();
QDate today();

using Source = std::function<QDateTime()>;
// An empty source restores the computer's clock.
void setSource(Source source);

// Sets a fixed clock for its lifetime (tests); at its end the clock that was
// in force before comes back, so overrides nest.
class Override {
public:
    explicit Override(const QDateTime &fixed);
    explicit Override(Source source);
    ~Override();
    Override(const Override &) = delete;
    Override &operator=(const Override &) = delete;

private:
    Source m_previous;
};

} // namespace Clock
