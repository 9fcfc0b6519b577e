/*
 * Base64 encoding with CR LF line breaks every 76 columns, a lenient decoder that skips foreign
 * characters, and password helpers that store text as UTF-8 but still read older GBK bytes.
 */
#include "base64.h"

#include <QStringDecoder>

namespace {
const char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int sextet(char16_t c)
{
    if (c >= u'A' && c <= u'Z')
        return c - u'A';
    if (c >= u'a' && c <= u'z')
        return c - u'a' + 26;
    if (c >= u'0' && c <= u'9')
        return c - u'0' + 52;
    if (c == u'+')
        return 62;
    if (c == u'/')
        return 63;
    return -1;
}
} // namespace

QString EncodeBase64(const QByteArray &bytes)
{
    QString out;
    int column = 0;
    // The break comes before a character, not after, so output never ends in a line break: 57
    // input bytes give exactly 76 characters, and 58 give 76, CR LF, then 4.
    auto put = [&](char c) {
        if (column == 76) {
            out += QLatin1String("\r\n");
            column = 0;
        }
        out += QLatin1Char(c);
        ++column;
    };
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n; i += 3) {
        const unsigned b0 = p[i];
        const unsigned b1 = i + 1 < n ? p[i + 1] : 0;
        const unsigned b2 = i + 2 < n ? p[i + 2] : 0;
        put(Alphabet[b0 >> 2]);
        put(Alphabet[((b0 & 0x03) << 4) | (b1 >> 4)]);
        // Missing input bytes count as zero bits; a one-byte tail ends in two "=" and a two-byte
        // tail in one.
        put(i + 1 < n ? Alphabet[((b1 & 0x0f) << 2) | (b2 >> 6)] : '=');
        put(i + 2 < n ? Alphabet[b2 & 0x3f] : '=');
    }
    return out;
}

QByteArray DecodeBase64(const QString &text)
{
    QByteArray out;
    unsigned buffer = 0;
    int bits = 0;
    for (QChar ch : text) {
        const int v = sextet(ch.unicode());
        if (v < 0)
            continue;
        // Only the low bits matter. Each byte is taken from the top of the unread bits, and the 2
        // or 4 bits left after the last character of a padded input are dropped.
        buffer = (buffer << 6) | unsigned(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.append(char((buffer >> bits) & 0xff));
        }
    }
    return out;
}

QString EncodePassword(const QString &plain)
{
    return EncodeBase64(plain.toUtf8());
}

QString DecodePassword(const QString &encoded)
{
    const QByteArray bytes = DecodeBase64(encoded);
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    // Settings files of the old Windows program hold the GBK bytes.
    QStringDecoder gbk("GBK");
    // Without a GBK codec, the UTF-8 result, with its replacement characters, is returned.
    if (!gbk.isValid())
        return text;
    return gbk.decode(bytes);
}
