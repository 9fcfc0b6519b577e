#include "imcode.h"

#include "imcodetable.h"

#include <QList>
#include <QStringEncoder>
#include <QVarLengthArray>

#include <array>

namespace {

// Texts of the number forms (lead byte 0xA2) by trail byte 0xA1..0xFE.
const char *numberForm(unsigned char trail)
{
    static const std::array<const char *, 94> forms = [] {
        static char texts[94][3];
        std::array<const char *, 94> out{};
        auto run = [&](int first, int last) {
            for (int t = first; t <= last; ++t) {
                const int n = t - first + 1;
                char *s = texts[t - 0xA1];
                if (n < 10) {
                    s[0] = char('0' + n);
                    s[1] = 0;
                } else {
                    s[0] = char('0' + n / 10);
                    s[1] = char('0' + n % 10);
                    s[2] = 0;
                }
                out[t - 0xA1] = s;
            }
        };
        run(0xA1, 0xAA); // ⅰ..ⅹ
        run(0xB1, 0xC4); // ⒈..⒛
        run(0xC5, 0xD8); // ⑴..⒇
        run(0xD9, 0xE2); // ①..⑩
        run(0xE5, 0xEE); // ㈠..㈩
        run(0xF1, 0xFC); // Ⅰ..Ⅻ
        return out;
    }();
    return trail >= 0xA1 && trail <= 0xFE ? forms[trail - 0xA1] : nullptr;
}

// Lead byte 0xA6: Greek capitals (0xA1..0xB8) and small letters (0xC1..0xD8).
const char *greek(unsigned char trail)
{
    static const char *const names[24] = {"A", "B", "G", "D", "E", "Z", "E", "TH", "I",  "K",  "L",  "M",
                                          "N", "X", "O", "P", "R", "S", "T", "U",  "PH", "KH", "PS", "O"};
    if (trail >= 0xA1 && trail <= 0xB8)
        return names[trail - 0xA1];
    if (trail >= 0xC1 && trail <= 0xD8)
        return names[trail - 0xC1];
    return nullptr;
}

bool isAsciiLetterOrDigit(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

char16_t upper(char c)
{
    return char16_t(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : static_cast<unsigned char>(c));
}

// The syllables in upper case, at most six letters each.
struct Syllable {
    char16_t letters[6];
    int length;
};

const Syllable *syllables()
{
    static const QList<Syllable> table = [] {
        QList<Syllable> t(IMCodeSyllableCount);
        for (int s = 0; s < IMCodeSyllableCount; ++s) {
            const char *text = IMCodeSyllables[s];
            int n = 0;
            for (; n < 6 && text[n]; ++n)
                t[s].letters[n] = upper(text[n]);
            t[s].length = n;
        }
        return t;
    }();
    return table.constData();
}

// The GBK bytes of every character of the basic plane, found once by the
// encoder: one byte (ASCII, 0x80, 0xFF) in the low byte, two bytes as
// lead << 8 | trail (the lead is never below 0x81), "?" for a character GBK
// cannot hold (surrogates included: a lone one is such a character).
const quint16 *gbkOfBmp()
{
    static const QList<quint16> table = [] {
        QList<quint16> t(0x10000, quint16('?'));
        QStringEncoder encoder("GBK");
        if (!encoder.isValid()) {
            for (int u = 0; u < 0x100; ++u)
                t[u] = quint16(u); // Latin-1, as ToGbk falls back to
            return t;
        }
        for (int u = 0; u < 0x10000; ++u) {
            if (u >= 0xD800 && u < 0xE000)
                continue;
            const QChar c{char16_t(u)};
            // The encoder gives "?" for a character it cannot hold; its error
            // flag stays up from the first such character on, so it is not
            // asked.
            const QByteArray bytes = encoder.encode(QStringView(&c, 1));
            if (bytes.isEmpty() || (bytes == "?" && u != '?'))
                continue;
            const auto b0 = static_cast<unsigned char>(bytes.at(0));
            if (bytes.size() == 1)
                t[u] = b0;
            else if (bytes.size() == 2 && b0 >= 0x81)
                t[u] = quint16(b0 << 8 | static_cast<unsigned char>(bytes.at(1)));
        }
        return t;
    }();
    return table.constData();
}

// A character outside the basic plane (a surrogate pair): GBK holds none, but
// the encoder decides, as for every other character.
QByteArray gbkOfPair(QStringView pair)
{
    QStringEncoder one("GBK");
    if (!one.isValid())
        return QByteArray(2, '?');
    const QByteArray bytes = one.encode(pair);
    if (one.hasError() || bytes.isEmpty() || bytes == "?")
        return QByteArrayLiteral("?");
    return bytes;
}

// Appends the GBK bytes of text to out: one table look-up per character.
template <typename Bytes> void appendGbk(QStringView text, Bytes &out)
{
    const quint16 *table = gbkOfBmp();
    const qsizetype n = text.size();
    const char16_t *s = text.utf16();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = s[i];
        if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(s[i + 1])) {
            const QByteArray bytes = gbkOfPair(text.mid(i, 2));
            out.append(bytes.constData(), bytes.size());
            ++i;
            continue;
        }
        const quint16 code = table[u];
        if (code > 0xFF) {
            out.append(char(code >> 8));
            out.append(char(code & 0xFF));
        } else {
            out.append(char(code));
        }
    }
}

// GetIMCode over raw bytes, writing at most maxLen characters.
QString imCode(const unsigned char *p, qsizetype n, int flags, int maxLen)
{
    if (flags < 0 || maxLen <= 0 || n == 0)
        return QString();
    const Syllable *sylls = syllables();
    // No byte gives more than three characters (two bytes give up to six).
    QString result(qMin<qsizetype>(qsizetype(maxLen), 3 * n + 6), Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(result.data());
    const qsizetype room = result.size();
    qsizetype len = 0;
    auto put = [&](char16_t c) {
        if (len < room)
            out[len++] = c;
    };
    auto putText = [&](const char *text) {
        for (; text && *text && len < room; ++text)
            out[len++] = char16_t(static_cast<unsigned char>(*text));
    };
    qsizetype i = 0;
    while (i < n && len < room) {
        const unsigned char c = p[i];
        const unsigned char d = i + 1 < n ? p[i + 1] : 0;
        if (c < 0x81 || d < 0x40) {
            if ((flags & IMKeepAllSingle) || isAsciiLetterOrDigit(c))
                put(char16_t(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c));
            ++i;
            continue;
        }
        if (c == 0xA2) {
            if (d > 0xA0)
                putText(numberForm(d));
            else if (flags & IMUnknownAsQuery)
                put(u'?');
        } else if (c == 0xA3) {
            const unsigned char single = static_cast<unsigned char>(d - 0x80);
            if ((flags & IMKeepAllSingle) || isAsciiLetterOrDigit(single))
                put(char16_t(single));
        } else if (c == 0xA6) {
            putText(greek(d));
        } else {
            const int cell = (c - 0x81) * 191 + (d - 0x40);
            const int syllable = cell >= 0 && cell < IMCodeTableSize ? IMCodeCharTable[cell] : 0;
            if (syllable == 0) {
                if (flags & IMUnknownAsQuery)
                    put(u'?');
            } else if (syllable < IMCodeSyllableCount) {
                const Syllable &s = sylls[syllable];
                const int take = (flags & IMWholeSyllable) ? s.length : qMin(1, s.length);
                for (int k = 0; k < take; ++k)
                    put(s.letters[k]);
            }
        }
        i += 2;
    }
    result.truncate(len);
    return result;
}

} // namespace

QString GetIMCode(const QByteArray &gbkText, int flags, int maxLen)
{
    return imCode(reinterpret_cast<const unsigned char *>(gbkText.constData()), gbkText.size(), flags,
                  maxLen);
}

QByteArray ToGbk(const QString &text)
{
    QByteArray out;
    out.reserve(2 * text.size());
    appendGbk(QStringView(text), out);
    return out;
}

QString QuickCodeOf(const QString &name)
{
    QVarLengthArray<char, 256> bytes;
    appendGbk(QStringView(name), bytes);
    return imCode(reinterpret_cast<const unsigned char *>(bytes.constData()), bytes.size(), IMUnknownAsQuery,
                  20);
}
