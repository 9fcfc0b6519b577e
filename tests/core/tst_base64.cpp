/*
 * Tests the Base64 helpers. EncodeBase64 and DecodeBase64 are checked on known values, on output
 * split into lines of 76 characters with CR LF, on every byte value, and on text holding
 * characters outside the alphabet. EncodePassword and DecodePassword are checked on stored
 * passwords, including one built from raw bytes rather than by EncodePassword.
 */
#include "base64.h"

#include <QTest>

class TestBase64 : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void encode_data();
    void encode();
    void lineBreaks_data();
    void lineBreaks();
    void roundTrip();
    void decodeSkipsForeignCharacters_data();
    void decodeSkipsForeignCharacters();
    void passwords_data();
    void passwords();
    void passwordFromOldSettingsFile();
};

void TestBase64::encode_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("f") << QByteArray("f") << QStringLiteral("Zg==");
    QTest::newRow("fo") << QByteArray("fo") << QStringLiteral("Zm8=");
    QTest::newRow("foo") << QByteArray("foo") << QStringLiteral("Zm9v");
    QTest::newRow("foob") << QByteArray("foob") << QStringLiteral("Zm9vYg==");
    QTest::newRow("fooba") << QByteArray("fooba") << QStringLiteral("Zm9vYmE=");
    QTest::newRow("foobar") << QByteArray("foobar") << QStringLiteral("Zm9vYmFy");
    QTest::newRow("plus and slash") << QByteArray("\xfb\xef\xff") << QStringLiteral("++//");
    // Four bytes make one full group of three plus one byte left over, giving 8 characters, the
    // last two padding.
    QTest::newRow("zero bytes") << QByteArray(4, '\0') << QStringLiteral("AAAAAA==");
}

void TestBase64::encode()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(EncodeBase64(bytes), text);
    // Each row is checked both ways, so the decoder must read back exactly what the encoder
    // writes.
    QCOMPARE(DecodeBase64(text), bytes);
}

void TestBase64::lineBreaks_data()
{
    // The sizes 56, 57 and 58 sit around one full line, and 113 to 115 around two; 300 bytes give
    // 400 characters, which is five full lines and one of 20.
    QTest::addColumn<int>("size");

    // 57 bytes fill exactly one line of 76 characters.
    for (int size : {56, 57, 58, 113, 114, 115, 300})
        QTest::addRow("%d bytes", size) << size;
}

void TestBase64::lineBreaks()
{
    QFETCH(int, size);

    QByteArray bytes;
    // Because 37 is odd, the first 256 values of this pattern are all different, so the data is
    // not one repeated byte.
    for (int i = 0; i < size; ++i)
        bytes.append(char((i * 37 + 11) & 0xff));

    // Qt's encoder gives the same characters in one run; ours breaks them
    // into lines of 76 with CR LF between them.
    const QString plain = QString::fromLatin1(bytes.toBase64());
    QStringList lines;
    for (qsizetype at = 0; at < plain.size(); at += 76)
        lines << plain.mid(at, 76);
    const QString encoded = EncodeBase64(bytes);
    // Joining puts CR LF only between lines, so no break follows the last line, and a 57-byte
    // input has no break at all.
    QCOMPARE(encoded, lines.join(QLatin1String("\r\n")));
    QCOMPARE(DecodeBase64(encoded), bytes);
}

void TestBase64::roundTrip()
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    QCOMPARE(DecodeBase64(EncodeBase64(all)), all);

    for (int n = 0; n <= 80; ++n) {
        // Tail slices of 0 to 80 bytes cover each remainder of division by 3 and cross the 57-byte
        // line boundary.
        const QByteArray part = all.mid(256 - n);
        QCOMPARE(DecodeBase64(EncodeBase64(part)), part);
    }
}

void TestBase64::decodeSkipsForeignCharacters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("line breaks") << QStringLiteral("Zm9v\r\nYmFy\r\n") << QByteArray("foobar");
    QTest::newRow("bare line feeds") << QStringLiteral("\nZm9v\nYmFy") << QByteArray("foobar");
    QTest::newRow("blanks and tabs") << QStringLiteral("  Zm 9v\tYm Fy ") << QByteArray("foobar");
    QTest::newRow("hand-edit leftovers") << QStringLiteral("Zm9v*Ym-Fy!") << QByteArray("foobar");
    // Six characters carry 36 bits, which is four whole bytes; the 4 spare bits are dropped.
    QTest::newRow("padding missing") << QStringLiteral("Zm9vYg") << QByteArray("foob");
    // "=" is outside the alphabet, so it is skipped like any other character.
    QTest::newRow("padding inside") << QStringLiteral("Zg==Zm8=")
                                    << QByteArray("f\x06"
                                                  "f");
    QTest::newRow("only padding") << QStringLiteral("====") << QByteArray();
    // The full-width Ｚ and the Chinese characters are skipped, leaving seven alphabet characters,
    // 42 bits, and so five bytes.
    QTest::newRow("non-Latin letters") << QStringLiteral("Ｚm9v中Ym文Fy") << QByteArray("\x9b\xdb\xd8\x98\\");
    // Six bits make no whole byte, so nothing is decoded.
    QTest::newRow("single character") << QStringLiteral("Z") << QByteArray();
}

void TestBase64::decodeSkipsForeignCharacters()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(DecodeBase64(text), bytes);
}

void TestBase64::passwords_data()
{
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("encoded");

    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("ascii") << QStringLiteral("abc123") << QStringLiteral("YWJjMTIz");
    QTest::newRow("chinese") << QStringLiteral("密码") << QStringLiteral("5a+G56CB");
    QTest::newRow("blanks kept") << QStringLiteral(" sa ") << QStringLiteral("IHNhIA==");
}

void TestBase64::passwords()
{
    QFETCH(QString, plain);
    QFETCH(QString, encoded);
    QCOMPARE(EncodePassword(plain), encoded);
    QCOMPARE(DecodePassword(encoded), plain);

    // A long password wraps; the stored form still reads back.
    const QString longPassword = plain + QString(70, QLatin1Char('x')) + plain;
    // Even with an empty plain the text is 70 bytes, 24 groups and 96 characters, more than one
    // 76-character line, so every row forces a break.
    QVERIFY(EncodePassword(longPassword).contains(QLatin1String("\r\n")));
    QCOMPARE(DecodePassword(EncodePassword(longPassword)), longPassword);
}

void TestBase64::passwordFromOldSettingsFile()
{
    // The old Windows program stored the GBK bytes of "密码123" ("C3DC C2EB").
    const QString stored = EncodeBase64(QByteArray("\xc3\xdc\xc2\xeb"
                                                   "123"));
    // The byte literal is split so that the hex escape stops before the digit 1; stored comes from
    // EncodeBase64 on raw bytes, so DecodePassword is given bytes that did not come from
    // EncodePassword.
    QCOMPARE(DecodePassword(stored), QStringLiteral("密码123"));
}

QTEST_GUILESS_MAIN(TestBase64)
#include "tst_base64.moc"
