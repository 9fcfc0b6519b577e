#pragma once

#include <QByteArray>
#include <QString>

// Pinyin quick codes (拼音简码): the initials of a name's readings, so that
// typing SHD finds "送货单".

// Flags of GetIMCode.
enum IMCodeFlag {
    IMWholeSyllable = 1,  // a hanzi gives its whole syllable, not only its first letter
    IMUnknownAsQuery = 2, // a double-byte character without a reading gives "?"
    IMKeepAllSingle = 4,  // every single-byte character stays, not only letters and digits
};

// The quick code of a GBK byte string, at most maxLen characters.
QString GetIMCode(const QByteArray &gbkText, int flags, int maxLen);

// The name in GBK; characters GBK cannot hold become "?".
QByteArray ToGbk(const QString &text);

// The code stored in the IMCode columns: initials, "?" for a hanzi without a
// reading, letters and digits of the rest, cut to the column's 20 characters.
QString QuickCodeOf(const QString &name);
