#include "imcode.h"
#include "imcodetable.h"

#include <QtTest>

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
};

void TestIMCode::gbkIsAvailable()
{
    QCOMPARE(ToGbk(QStringLiteral("送")), QByteArray("\xCB\xCD"));
}

void TestIMCode::tellingReadings_data()
{
    QTest::addColumn<QString>("hanzi");
    QTest::addColumn<QString>("syllable");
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
    QTest::newRow("ideograph outside GBK dropped") << "𠀀米"
                                                   << "M";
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
    QTest::newRow("lead with a low trail is two singles") << QByteArray("\xCB\x31") << 0 << 255 << "1";
    QTest::newRow("number-form gap is empty") << QByteArray("\xA2\xAB") << int(IMUnknownAsQuery) << 255 << "";
    QTest::newRow("number-form row below A1")
        << QByteArray("\xA2\x50") << int(IMUnknownAsQuery) << 255 << "?";
    QTest::newRow("full-width punctuation dropped") << QByteArray("\xA3\xA1") << 0 << 255 << "";
    QTest::newRow("full-width punctuation kept")
        << QByteArray("\xA3\xA1") << int(IMKeepAllSingle) << 255 << "!";
    QTest::newRow("greek outside the alphabet")
        << QByteArray("\xA6\xB9") << int(IMUnknownAsQuery) << 255 << "";
    QTest::newRow("greek whole names") << QByteArray("\xA6\xA8\xA6\xD5") << 0 << 255 << "THPH";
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
    for (int lead = 0xA1; lead <= 0xA9; ++lead)
        for (int trail = 0x40; trail <= 0xFE; ++trail)
            QCOMPARE(IMCodeCharTable[(lead - 0x81) * 191 + (trail - 0x40)], 0);
}

void TestIMCode::tableShape()
{
    int nonZero = 0;
    for (int i = 0; i < IMCodeTableSize; ++i) {
        QVERIFY(IMCodeCharTable[i] < IMCodeSyllableCount);
        nonZero += IMCodeCharTable[i] != 0;
    }
    // Nearly every cell of the two hanzi areas has a reading.
    QVERIFY2(nonZero > 20000 && nonZero < 21500, qPrintable(QString::number(nonZero)));
    QCOMPARE(QString::fromLatin1(IMCodeSyllables[0]), QString());
    for (int s = 1; s < IMCodeSyllableCount; ++s)
        QVERIFY(qstrlen(IMCodeSyllables[s]) <= 6);
}

QTEST_GUILESS_MAIN(TestIMCode)
#include "tst_imcode.moc"
