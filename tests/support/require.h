#pragma once

#include <QStandardPaths>
#include <QString>
#include <QtTest>

#include <source_location>

// A test that cannot run here for want of a program, a library or a server.
// On a developer's machine it is skipped with the reason; under CI (CI=true),
// where everything it needs is installed, it fails: a skip there would let
// the run pass while the check never ran.
#define MVSALE_REQUIRE(condition, why)                                                                       \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            if (qEnvironmentVariable("CI") == QLatin1String("true"))                                         \
                QFAIL(why);                                                                                  \
            QSKIP(why);                                                                                      \
        }                                                                                                    \
    } while (false)

// The named program (a string literal) must be found on the PATH.
#define MVSALE_REQUIRE_PROGRAM(program)                                                                      \
    MVSALE_REQUIRE(!QStandardPaths::findExecutable(QStringLiteral(program)).isEmpty(),                       \
                   program " is not installed")

namespace TestRequire {

// For checks that are one part of a test: whether the named program is on the
// PATH. Under CI its absence also fails the test, which then goes on without
// the checks that need the program.
inline bool hasProgram(const char *program, std::source_location where = std::source_location::current())
{
    if (!QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
        return true;
    if (qEnvironmentVariable("CI") == QLatin1String("true"))
        QTest::qFail(qPrintable(QStringLiteral("%1 is not installed").arg(QString::fromLatin1(program))),
                     where.file_name(), int(where.line()));
    return false;
}

} // namespace TestRequire
