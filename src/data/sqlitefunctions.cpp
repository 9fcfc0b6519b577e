/*
 * Adds to a SQLite connection an SQL function that answers 1 when any of its later arguments
 * contains the first, ignoring ASCII letter case, and 0 otherwise. `containsAny` handles the
 * SQLite arguments and results; `containsFolded` does the byte search, skipping ahead to candidate
 * start positions with `memchr`. `install` reaches the raw `sqlite3` handle through the Qt driver,
 * and must be called on each connection, since SQLite registers functions per connection.
 */
#include "sqlitefunctions.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>

#include <sqlite3.h>

#include <cstring>

namespace {

// Only a to z are folded; every other byte, including non-ASCII letters, compares as it is.
inline unsigned char foldAscii(unsigned char c)
{
    return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c;
}

// A NULL keyword gives NULL, NULL column values are skipped, and the first column that matches
// ends the scan with 1. Text is fetched before its byte count, as SQLite requires.
void containsAny(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    if (argc < 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto *keyword = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    const int keywordSize = sqlite3_value_bytes(argv[0]);
    if (!keyword) {
        sqlite3_result_error_nomem(context);
        return;
    }
    for (int i = 1; i < argc; ++i) {
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL)
            continue;
        const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(argv[i]));
        const int textSize = sqlite3_value_bytes(argv[i]);
        if (text && SqliteFunctions::containsFolded(text, textSize, keyword, keywordSize)) {
            sqlite3_result_int(context, 1);
            return;
        }
    }
    sqlite3_result_int(context, 0);
}

} // namespace

bool SqliteFunctions::containsFolded(const char *text, qsizetype textSize, const char *keyword,
                                     qsizetype keywordSize)
{
    // An empty keyword matches any text, even empty text.
    if (keywordSize == 0)
        return true;
    if (keywordSize > textSize)
        return false;
    // UTF-8 never starts a character inside another one, so a byte match of
    // the keyword is a match of whole characters; folding only ASCII letters
    // leaves every other byte as it is.
    const auto *t = reinterpret_cast<const unsigned char *>(text);
    const auto *k = reinterpret_cast<const unsigned char *>(keyword);
    // The places where the keyword may start are found by memchr, for the
    // first letter in either case: most values hold it nowhere.
    const unsigned char upper = foldAscii(k[0]);
    const unsigned char lower = upper >= 'A' && upper <= 'Z' ? upper + ('a' - 'A') : upper;
    // With text size 5 and keyword size 2, starts 0 to 3 are possible, so `end` is `t + 4`.
    const unsigned char *end = t + (textSize - keywordSize) + 1; // past the last possible start
    for (const unsigned char *p = t; p < end;) {
        // The lower-case search only covers the bytes before the upper-case hit, so `at` is always
        // the earlier of the two candidates.
        const auto *a = static_cast<const unsigned char *>(std::memchr(p, upper, size_t(end - p)));
        const unsigned char *before = a ? a : end;
        const auto *b = lower != upper
                            ? static_cast<const unsigned char *>(std::memchr(p, lower, size_t(before - p)))
                            : nullptr;
        const unsigned char *at = b ? b : a;
        if (!at)
            return false;
        // Byte 0 already matched through `memchr`, so the comparison starts at 1.
        qsizetype j = 1;
        while (j < keywordSize && foldAscii(at[j]) == foldAscii(k[j]))
            ++j;
        if (j == keywordSize)
            return true;
        // A failed candidate moves the search one byte past it, so overlapping starts are still
        // tried.
        p = at + 1;
    }
    return false;
}

// The driver handle is accepted only when its type name is "sqlite3*"; any other driver gets an
// error. A null handle means the connection is not open.
bool SqliteFunctions::install(const QSqlDatabase &db, QString *error)
{
    const QVariant v = db.driver() ? db.driver()->handle() : QVariant();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0) {
        *error = QStringLiteral("不是 SQLite 数据库连接。");
        return false;
    }
    sqlite3 *handle = *static_cast<sqlite3 *const *>(v.constData());
    if (!handle) {
        *error = QStringLiteral("数据库连接未打开。");
        return false;
    }
    // -1 lets the function take any number of arguments. `SQLITE_DETERMINISTIC` tells SQLite that
    // equal arguments always give an equal result.
    const int rc = sqlite3_create_function_v2(handle, ContainsAny, -1,
                                              SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                              containsAny, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        *error = QString::fromUtf8(sqlite3_errmsg(handle));
        return false;
    }
    return true;
}
