/*
 * Checks the GBK conversion and input-method code functions of imcode.h against fixed expectations
 * and against the Reference routines kept in this file. Reference::toGbk encodes text one
 * character or surrogate pair at a time. Reference::imCode walks GBK bytes and maps each two-byte
 * cell through IMCodeCharTable to a syllable in IMCodeSyllables. Reference::quickCode chains the
 * two and cuts the result to 20 characters. Data-driven slots pin down single characters, whole
 * names and raw byte strings, while the exhaustive slots compare ToGbk, GetIMCode and QuickCodeOf
 * with the Reference routines over every basic-plane character and every byte pair.
 */
#include "imcode.h"
#include "imcodetable.h"

#include <QStringEncoder>
#include <QtTest>

namespace {

// The first way quick codes were computed, character by character with a new
// encoder each, kept as the reference the table look-ups must agree with.
namespace Reference {

// Encodes each character, or each high/low surrogate pair, with a fresh GBK encoder, so no encoder
// state carries from one character to the next. Anything the encoder rejects or replaces becomes a
// single '?'. When no GBK codec exists, the whole text goes out as Latin-1.
QByteArray toGbk(const QString &text)
{
    QByteArray out;
    QStringEncoder encoder("GBK");
    if (!encoder.isValid())
        return text.toLatin1();
    for (qsizetype i = 0; i < text.size(); ++i) {
        qsizetype len = 1;
        // A high surrogate takes its low half along only when the next unit really is one; a lone
        // half is encoded alone and, failing, yields '?'.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            len = 2;
        QStringEncoder one("GBK");
        const QByteArray bytes = one.encode(QStringView(text).mid(i, len));
        // A "?" from the encoder for a character other than '?' itself marks a replacement, so it
        // is treated like an error; a real '?' passes through unchanged.
        if (one.hasError() || bytes.isEmpty() || (bytes == "?" && text.at(i) != QLatin1Char('?')))
            out += '?';
        else
            out += bytes;
        // Skips the low half of a pair; the loop's own ++i adds the other step.
        i += len - 1;
    }
    return out;
}

// Maps a trail byte of lead row 0xA2 to its place within one of six runs, each counted from 1. For
// example, 0xA3 gives 1 + 0xA3 - 0xA1 = 3, so "3". A trail between runs, such as 0xAB, gives an
// empty string.
QString numberForm(unsigned char trail)
{
    auto run = [](int trailByte, int first, int from) { return QString::number(from + trailByte - first); };
    if (trail >= 0xA1 && trail <= 0xAA)
        return run(trail, 0xA1, 1);
    if (trail >= 0xB1 && trail <= 0xC4)
        return run(trail, 0xB1, 1);
    if (trail >= 0xC5 && trail <= 0xD8)
        return run(trail, 0xC5, 1);
    if (trail >= 0xD9 && trail <= 0xE2)
        return run(trail, 0xD9, 1);
    if (trail >= 0xE5 && trail <= 0xEE)
        return run(trail, 0xE5, 1);
    if (trail >= 0xF1 && trail <= 0xFC)
        return run(trail, 0xF1, 1);
    return QString();
}

// Gives the upper-cased Latin name of a letter in row 0xA6. Trails 0xA1–0xB8 and 0xC1–0xD8 index
// the same 24 names, so 0xA8 (index 7) gives "TH" and 0xD5 (index 20) gives "PH". Any other trail
// gives an empty string.
QString greek(unsigned char trail)
{
    static const char *const names[24] = {"a", "b", "g", "d", "e", "z", "e", "th", "i",  "k",  "l",  "m",
                                          "n", "x", "o", "p", "r", "s", "t", "u",  "ph", "kh", "ps", "o"};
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

// Walks GBK bytes left to right, taking a byte alone when it is below 0x81 or its follower is
// below 0x40, and otherwise taking two bytes as one cell. IMKeepAllSingle keeps single bytes that
// are not ASCII letters or digits. IMUnknownAsQuery writes "?" for a cell without a reading.
// IMWholeSyllable writes the whole syllable instead of its first letter. Negative flags give an
// empty result.
QString imCode(const QByteArray &gbkText, int flags, int maxLen)
{
    QString result;
    if (flags < 0)
        return result;
    const auto *p = reinterpret_cast<const unsigned char *>(gbkText.constData());
    const qsizetype n = gbkText.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        // d is 0 when c is the last byte, so a lead byte at the very end is always taken alone.
        const unsigned char d = i + 1 < n ? p[i + 1] : 0;
        if (c < 0x81 || d < 0x40) {
            // Single bytes keep their value except that lower-case ASCII letters are upper-cased.
            if ((flags & IMKeepAllSingle) || isAsciiLetterOrDigit(c))
                result += QChar(char16_t(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c));
            ++i;
            continue;
        }
        QString piece;
        // Row 0xA2: a trail above 0xA0 goes through numberForm, which may still give nothing; a
        // lower trail counts as unknown.
        if (c == 0xA2) {
            if (d > 0xA0)
                piece = numberForm(d);
            else if (flags & IMUnknownAsQuery)
                piece = QStringLiteral("?");
        } else if (c == 0xA3) {
            // In row 0xA3 the trail minus 0x80 is the ASCII byte. Unlike true single bytes these
            // are not upper-cased, so a full-width 'b' stays 'b'.
            const unsigned char single = static_cast<unsigned char>(d - 0x80);
            if ((flags & IMKeepAllSingle) || isAsciiLetterOrDigit(single))
                piece = QChar(char16_t(single));
        } else if (c == 0xA6) {
            piece = greek(d);
        } else {
            // Each lead from 0x81 owns 191 cells, one per trail from 0x40 to 0xFE; for example,
            // lead 0x82 with trail 0x41 is cell 1*191 + 1 = 192. A cell outside the table counts
            // as having no reading.
            const int cell = (c - 0x81) * 191 + (d - 0x40);
            const int syllable = cell >= 0 && cell < IMCodeTableSize ? IMCodeCharTable[cell] : 0;
            if (syllable == 0) {
                if (flags & IMUnknownAsQuery)
                    piece = QStringLiteral("?");
            } else if (syllable < IMCodeSyllableCount) {
                // The syllable is cut to six letters and upper-cased before its first letter is
                // taken.
                const QString whole = QString::fromLatin1(IMCodeSyllables[syllable]).left(6).toUpper();
                piece = (flags & IMWholeSyllable) ? whole : whole.left(1);
            }
        }
        result += piece;
        i += 2;
    }
    // qMax turns a negative maxLen into an empty result instead of passing it to left().
    return result.left(qMax(0, maxLen));
}

QString quickCode(const QString &name)
{
    // With only IMUnknownAsQuery set, punctuation and other non-alphanumeric single bytes drop
    // out. A '?' produced by toGbk for an unencodable character drops out the same way.
    return imCode(toGbk(name), IMUnknownAsQuery, 255).left(20);
}

} // namespace Reference

// Space-separated hex, so failing byte comparisons print readably.
QString hex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' '));
}

} // namespace

// Each private slot is one Qt Test function; a slot with a _data twin runs once per row the twin
// adds.
class TestIMCode : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void gbkIsAvailable();
    void tellingReadings_data();
    void tellingReadings();
    void quickCodes_data();
    void quickCodes();
    void bytes_data();
    void bytes();
    void symbolRowsHaveNoReading();
    void tableShape();
    void gbkAsEachCharacterAlone();
    void byteWalkAsBefore();
    void sameQuickCodesAsBefore_data();
    void sameQuickCodesAsBefore();
};

void TestIMCode::gbkIsAvailable()
{
    // Every later check that feeds ToGbk output to GetIMCode relies on this encoding being
    // present.
    QCOMPARE(ToGbk(QStringLiteral("送")), QByteArray("\xCB\xCD"));
}

void TestIMCode::tellingReadings_data()
{
    QTest::addColumn<QString>("hanzi");
    QTest::addColumn<QString>("syllable");
    // Pairs a character with its expected whole syllable; an empty syllable marks a character
    // whose cell has no reading.
    const QList<std::pair<const char *, const char *>> rows = {
        {"送", "SONG"},  {"货", "HUO"},  {"单", "DAN"},  {"中", "ZHONG"}, {"张", "ZHANG"}, {"长", "ZHANG"},
        {"重", "ZHONG"}, {"行", "HANG"}, {"乐", "LE"},   {"厦", "SHA"},   {"宿", "XIU"},   {"还", "HUAN"},
        {"觉", "JIAO"},  {"便", "BIAN"}, {"调", "TIAO"}, {"率", "LV"},    {"绿", "LV"},    {"女", "NV"},
        {"嗯", "EN"},    {"丂", "YU"},   {"给", ""},     {"佛", ""}};
    for (const auto &[h, s] : rows)
        QTest::newRow(h) << QString::fromUtf8(h) << QString::fromLatin1(s);
}

void TestIMCode::tellingReadings()
{
    QFETCH(QString, hanzi);
    QFETCH(QString, syllable);
    // The same cell is read three ways: as the whole syllable, as its first letter only, and as
    // its first letter with "?" for a missing reading.
    QCOMPARE(GetIMCode(ToGbk(hanzi), IMWholeSyllable, 255), syllable);
    QCOMPARE(GetIMCode(ToGbk(hanzi), 0, 255), syllable.left(1));
    // Without a reading: "?" when asked for, nothing otherwise.
    QCOMPARE(GetIMCode(ToGbk(hanzi), IMUnknownAsQuery, 255),
             syllable.isEmpty() ? QStringLiteral("?") : syllable.left(1));
}

void TestIMCode::quickCodes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("code");
    QTest::newRow("note") << "送货单"
                          << "SHD";
    QTest::newRow("letters and digits kept, upper-cased") << "A4打印纸 70g"
                                                          << "A4DYZ70G";
    QTest::newRow("punctuation dropped") << "扳手(12寸)-铬钒钢"
                                         << "BS12CGFG";
    QTest::newRow("full-width letters keep their case") << "ＰＶＣ管ｂ"
                                                        << "PVCGb";
    QTest::newRow("circled number") << "①号仓"
                                    << "1HC";
    QTest::newRow("roman numeral") << "Ⅻ型"
                                   << "12X";
    QTest::newRow("greek") << "α射线"
                           << "ASX";
    QTest::newRow("no reading gives ?") << "给佛"
                                        << "??";
    QTest::newRow("emoji dropped") << "茶😀杯"
                                   << "CB";
    // toGbk gives '?' for this character, and the quick code drops that single byte because it is
    // neither a letter nor a digit.
    QTest::newRow("ideograph outside GBK dropped") << "𠀀米"
                                                   << "M";
    // Twenty-two characters give 22 letters, and the last two fall to the cut at 20.
    QTest::newRow("cut to the column") << "一二三四五六七八九十一二三四五六七八九十一二"
                                       << "YESSWLQBJSYESSWLQBJS";
    QTest::newRow("empty") << ""
                           << "";
}

void TestIMCode::quickCodes()
{
    QFETCH(QString, name);
    QFETCH(QString, code);
    QCOMPARE(QuickCodeOf(name), code);
}

void TestIMCode::bytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("maxLen");
    QTest::addColumn<QString>("code");
    QTest::newRow("negative flags") << QByteArray("abc") << -1 << 255 << "";
    QTest::newRow("keep every single byte") << QByteArray("a-b c") << int(IMKeepAllSingle) << 255 << "A-B C";
    QTest::newRow("lone lead byte at the end is single") << QByteArray("x\xCB") << 0 << 255 << "X";
    // 0x31 is below 0x40, so both bytes are singles: 0xCB is dropped as non-alphanumeric and '1'
    // is kept.
    QTest::newRow("lead with a low trail is two singles") << QByteArray("\xCB\x31") << 0 << 255 << "1";
    // 0xAB falls between numberForm's runs, giving an empty piece that IMUnknownAsQuery does not
    // replace.
    QTest::newRow("number-form gap is empty") << QByteArray("\xA2\xAB") << int(IMUnknownAsQuery) << 255 << "";
    QTest::newRow("number-form row below A1")
        << QByteArray("\xA2\x50") << int(IMUnknownAsQuery) << 255 << "?";
    QTest::newRow("full-width punctuation dropped") << QByteArray("\xA3\xA1") << 0 << 255 << "";
    QTest::newRow("full-width punctuation kept")
        << QByteArray("\xA3\xA1") << int(IMKeepAllSingle) << 255 << "!";
    QTest::newRow("greek outside the alphabet")
        << QByteArray("\xA6\xB9") << int(IMUnknownAsQuery) << 255 << "";
    QTest::newRow("greek whole names") << QByteArray("\xA6\xA8\xA6\xD5") << 0 << 255 << "THPH";
    // The whole syllables of three cells run past five characters, and the result is cut to five.
    QTest::newRow("maxLen") << QByteArray("\xCB\xCD\xBB\xF5\xB5\xA5") << int(IMWholeSyllable) << 5 << "SONGH";
    QTest::newRow("maxLen zero") << QByteArray("abc") << 0 << 0 << "";
}

void TestIMCode::bytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, flags);
    QFETCH(int, maxLen);
    QFETCH(QString, code);
    QCOMPARE(GetIMCode(bytes, flags, maxLen), code);
}

void TestIMCode::symbolRowsHaveNoReading()
{
    // No cell with lead 0xA1–0xA9 may have a reading in the table. Rows the walk treats apart
    // never consult it, and the other rows therefore count as unknown.
    for (int lead = 0xA1; lead <= 0xA9; ++lead)
        for (int trail = 0x40; trail <= 0xFE; ++trail)
            QCOMPARE(IMCodeCharTable[(lead - 0x81) * 191 + (trail - 0x40)], 0);
}

void TestIMCode::tableShape()
{
    int nonZero = 0;
    for (int i = 0; i < IMCodeTableSize; ++i) {
        // Every entry must be a valid index into IMCodeSyllables.
        QVERIFY(IMCodeCharTable[i] < IMCodeSyllableCount);
        nonZero += IMCodeCharTable[i] != 0;
    }
    // Nearly every cell of the two hanzi areas has a reading.
    QVERIFY2(nonZero > 20000 && nonZero < 21500, qPrintable(QString::number(nonZero)));
    // Index 0 is the empty syllable that marks no reading, and every other syllable must fit the
    // six-letter cut.
    QCOMPARE(QString::fromLatin1(IMCodeSyllables[0]), QString());
    for (int s = 1; s < IMCodeSyllableCount; ++s)
        QVERIFY(qstrlen(IMCodeSyllables[s]) <= 6);
}

void TestIMCode::gbkAsEachCharacterAlone()
{
    // Every character of the basic plane, alone and inside a text, gives the
    // bytes the encoder gives it alone ("?" when GBK cannot hold it).
    QString all;
    // Each of the 65536 code units, surrogate halves included, is encoded alone and compared with
    // the per-character reference.
    for (int u = 0; u < 0x10000; ++u) {
        const QString one(QChar{char16_t(u)});
        const QByteArray expected = Reference::toGbk(one);
        const QByteArray got = ToGbk(one);
        if (got != expected)
            QFAIL(qPrintable(QStringLiteral("U+%1: %2 instead of %3")
                                 .arg(u, 4, 16, QLatin1Char('0'))
                                 .arg(hex(got), hex(expected))));
        all += one;
    }
    // In this string U+DBFF is followed by U+DC00, so those two form a pair and are compared as
    // one character.
    QCOMPARE(ToGbk(all), Reference::toGbk(all));

    // Surrogates: a pair is one character, a lone half is one GBK cannot hold.
    const QString high(QChar{char16_t(0xD83D)}), low(QChar{char16_t(0xDE00)});
    // Covers a proper pair, halves in the wrong order, a high half before a letter or at the end,
    // a low half after a hanzi, doubled halves, and characters outside the basic plane.
    for (const QString &text :
         {high + low, low + high, high + QStringLiteral("A"), QStringLiteral("送") + low, high,
          high + high + low + low, QStringLiteral("𠀀米😀")})
        QCOMPARE(hex(ToGbk(text)), hex(Reference::toGbk(text)));
}

void TestIMCode::byteWalkAsBefore()
{
    // Every byte pair, alone and after a lead byte that takes the first of
    // them as its trail, with every flag set and the length cut short.
    for (int c = 0; c < 0x100; ++c) {
        for (int d = 0; d < 0x100; ++d) {
            QByteArray pair;
            pair.append(char(c)).append(char(d));
            const QByteArray shifted = QByteArray("\x81") + pair + char(0xA2);
            // (flags, maxLen): every flag set in full, and a cut inside a
            // whole syllable.
            for (int run = 0; run < 17; ++run) {
                // run % 8 covers every combination of the three flags. Run 16 uses the shifted
                // bytes with IMWholeSyllable and maxLen 1 to cut inside a syllable.
                const int flags = run < 16 ? run % 8 : int(IMWholeSyllable);
                const int maxLen = run < 16 ? 255 : 1;
                const QByteArray &bytes = run < 8 ? pair : shifted;
                const QString expected = Reference::imCode(bytes, flags, maxLen);
                const QString got = GetIMCode(bytes, flags, maxLen);
                if (got != expected)
                    QFAIL(qPrintable(QStringLiteral("%1 flags %2 max %3: %4 instead of %5")
                                         .arg(hex(bytes))
                                         .arg(flags)
                                         .arg(maxLen)
                                         .arg(got, expected)));
            }
        }
    }
}

void TestIMCode::sameQuickCodesAsBefore_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("empty") << QString();
    QTest::newRow("ascii punctuation and digits")
        << QStringLiteral("~!@#$%^&*()_+`-=[]{}|;':\",./<>? 0123456789");
    QTest::newRow("full-width forms") << QStringLiteral("ＡＢＣａｂｃ０１２！＠＃（）－＿　，。；：？");
    QTest::newRow("chinese punctuation") << QStringLiteral("“扳手”、《钳子》【锤子】…—·￥");
    QTest::newRow("number forms") << QStringLiteral("ⅰⅹ⒈⒛⑴⒇①⑩㈠㈩ⅠⅫ");
    QTest::newRow("greek") << QStringLiteral("ΑΒΓΘΦΨΩαβγθφψω");
    QTest::newRow("cyrillic and kana") << QStringLiteral("АБВабв あいうアイウ");
    QTest::newRow("outside GBK") << QStringLiteral("茶😀杯𠀀米€™é\u00A0ǖ");
    QTest::newRow("rare GBK ideographs") << QStringLiteral("丂丄丅丆丏乛亇亍冫冖");
    QTest::newRow("no reading") << QStringLiteral("给佛嗯");
    QTest::newRow("private use") << QStringLiteral("\uE000\uE4C5\uF8F5\uF8F5A");
    QTest::newRow("mixed goods name") << QStringLiteral("A4打印纸 70g (500张/包) ①号仓 Ⅻ型 α射线");
    // Four hundred characters stepping by 47 from U+4E00 run past both the 255-character walk
    // limit and the 20-character quick-code cut.
    QString longName;
    for (int i = 0; i < 400; ++i)
        longName += QChar{char16_t(0x4E00 + i * 47)};
    QTest::newRow("very long") << longName;
    // In the quick code the 300 hyphens yield nothing, so the letters at the end still appear.
    // With IMKeepAllSingle the hyphens alone exceed 255 and are cut.
    QTest::newRow("very long, letters late") << QString(300, QLatin1Char('-')) + QStringLiteral("送货单abc");
    // The basic plane in names of seven consecutive characters.
    for (int u = 0x20; u < 0x10000; u += 7 * 97) {
        QString name;
        for (int k = 0; k < 7; ++k)
            name += QChar{char16_t(u + k)};
        QTest::newRow(qPrintable(QStringLiteral("U+%1").arg(u, 4, 16, QLatin1Char('0')))) << name;
    }
}

void TestIMCode::sameQuickCodesAsBefore()
{
    QFETCH(QString, name);
    // Checks the quick code and the widest walk, with whole syllables and every single byte kept,
    // against the reference.
    QCOMPARE(QuickCodeOf(name), Reference::quickCode(name));
    QCOMPARE(GetIMCode(ToGbk(name), IMWholeSyllable | IMKeepAllSingle, 255),
             Reference::imCode(Reference::toGbk(name), IMWholeSyllable | IMKeepAllSingle, 255));
}

QTEST_GUILESS_MAIN(TestIMCode)
#include "tst_imcode.moc"
