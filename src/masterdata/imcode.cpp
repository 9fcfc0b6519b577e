#include "imcode.h"

#include "imcodetable.h"

#include <QStringEncoder>

namespace {

// Lead byte 0xA2: number forms, trail 0xA1..0xFE.
QString numberForm(unsigned char trail)
{
    auto run = [](int trailByte, int first, int from) { return QString::number(from + trailByte - first); };
    if (trail >= 0xA1 && trail <= 0xAA)
        return run(trail, 0xA1, 1); // ⅰ..ⅹ
    if (trail >= 0xB1 && trail <= 0xC4)
        return run(trail, 0xB1, 1); // ⒈..⒛
    if (trail >= 0xC5 && trail <= 0xD8)
        return run(trail, 0xC5, 1); // ⑴..⒇
    if (trail >= 0xD9 && trail <= 0xE2)
        return run(trail, 0xD9, 1); // ①..⑩
    if (trail >= 0xE5 && trail <= 0xEE)
        return run(trail, 0xE5, 1); // ㈠..㈩
    if (trail >= 0xF1 && trail <= 0xFC)
        return run(trail, 0xF1, 1); // Ⅰ..Ⅻ
    return QString();
}

// Lead byte 0xA6: Greek capitals (0xA1..0xB8) and small letters (0xC1..0xD8).
QString greek(unsigned char trail)
{
    static const char *const names[24] = {"a", "b", "g", "d", "e",  "z",  "e",  "th", "i", "k", "l", "m",
                                          "n", "x", "o", "p", "r", "s", "t", "u", "ph", "kh", "ps", "o"};
    int index = -1;
    if (trail >= 0xA1 && trail <= 0xB8)
        index = trail - 0xA1;
    else if (trail >= 0xC1 && trail <= 0xD8)
        index = trail - 0xC1;
    return index < 0 ? QString() : QString::fromLatin1(names[index]).toUpper();
}

bool isAsciiLetterOrDigit(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

} // namespace

QString GetIMCode(const QByteArray &gbkText, int flags, int maxLen)
{
    QString result;
    if (flags < 0)
        return result;
    const auto *p = reinterpret_cast<const unsigned char *>(gbkText.constData());
    const qsizetype n = gbkText.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        const unsigned char d = i + 1 < n ? p[i + 1] : 0;
        if (c < 0x81 || d < 0x40) {
            if ((flags & IMKeepAllSingle) || isAsciiLetterOrDigit(c))
                result += QChar(char16_t(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c));
            ++i;
            continue;
        }
        QString piece;
        if (c == 0xA2) {
            if (d > 0xA0)
                piece = numberForm(d);
            else if (flags & IMUnknownAsQuery)
                piece = QStringLiteral("?");
        } else if (c == 0xA3) {
            const unsigned char single = static_cast<unsigned char>(d - 0x80);
            if ((flags & IMKeepAllSingle) || isAsciiLetterOrDigit(single))
                piece = QChar(char16_t(single));
        } else if (c == 0xA6) {
            piece = greek(d);
        } else {
            const int cell = (c - 0x81) * 191 + (d - 0x40);
            const int syllable = cell >= 0 && cell < IMCodeTableSize ? IMCodeCharTable[cell] : 0;
            if (syllable == 0) {
                if (flags & IMUnknownAsQuery)
                    piece = QStringLiteral("?");
            } else if (syllable < IMCodeSyllableCount) {
                const QString whole = QString::fromLatin1(IMCodeSyllables[syllable]).left(6).toUpper();
                piece = (flags & IMWholeSyllable) ? whole : whole.left(1);
            }
        }
        result += piece;
        i += 2;
    }
    return result.left(qMax(0, maxLen));
}

QByteArray ToGbk(const QString &text)
{
    QByteArray out;
    QStringEncoder encoder("GBK");
    if (!encoder.isValid())
        return text.toLatin1();
    // Character by character, so one that GBK cannot hold (an emoji, a rare
    // ideograph) becomes "?" without disturbing the others.
    for (qsizetype i = 0; i < text.size(); ++i) {
        qsizetype len = 1;
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            len = 2;
        QStringEncoder one("GBK");
        const QByteArray bytes = one.encode(QStringView(text).mid(i, len));
        if (one.hasError() || bytes.isEmpty() || (bytes == "?" && text.at(i) != QLatin1Char('?')))
            out += '?';
        else
            out += bytes;
        i += len - 1;
    }
    return out;
}

QString QuickCodeOf(const QString &name)
{
    return GetIMCode(ToGbk(name), IMUnknownAsQuery, 255).left(20);
}
