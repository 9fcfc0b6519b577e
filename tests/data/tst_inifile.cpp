/*
 * Tests IniFile, a case-insensitive settings reader and writer, against exact file bytes as well
 * as values read back. Each test starts from a new temporary directory made by init(). It seeds a
 * file with writeBytes, opens an IniFile on path(), and checks results both through the IniFile
 * API and byte for byte with readBytes. Slots ending in _data fill rows that QFETCH hands to the
 * slot of the same name, one run per row. Writes are expected to reach disk at once unless they
 * sit between beginUpdate and endUpdate.
 */
#include "base64.h"
#include "inifile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

namespace {

// A settings file as a person might have left it: a comment before the
// first section, odd spacing, comments between keys, a line without a key.
const char Fixture[] = "; 设置文件\r\n"
                       "[SysSet]\r\n"
                       "MultiDB=326\r\n"
                       "  FontSize = 9   \r\n"
                       "; 打印\r\n"
                       "Printer=请选择打印机\r\n"
                       "\r\n"
                       "[FloatSet]\r\n"
                       "PriceSet=0.00\r\n"
                       "[Servercfg]\r\n"
                       "LinkFlag = 1 \r\n"
                       "=orphan\r\n"
                       "not a key line\r\n";

// Returns false if the file cannot be opened or if fewer bytes were written than given. Truncate
// matters where a test rewrites a file that already exists, as batchWritesOnce does with
// "outside".
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Returns an empty array when the file cannot be opened, so a missing file shows up as a failed
// comparison rather than an error.
QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Qt Test runs each private slot as one test case, in declaration order; a slot named X_data
// supplies the rows for slot X.
class TestIniFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void namesFoundWhateverTheirCase();
    void readString_data();
    void readString();
    void readInteger_data();
    void readInteger();
    void readBool_data();
    void readBool();
    void writtenValuesReadBack();
    void rewriteKeepsLayout();
    void newFileLayout();
    void placement_data();
    void placement();
    void sectionsAndKeysInFileOrder();
    void deleteKeyAndEraseSection();
    void lineBreaksDoNotSplitEntries();
    void oldGbkFile();
    void utf8WithByteOrderMark();
    void unixLineEnds();
    void batchWritesOnce();
    void missingFolderFails();
    void failedWriteLeavesFileAndValuesUnchanged();
    void reloadSeesOutsideChanges();

private:
    // All tests use the same file name; no state leaks between them because init replaces the
    // directory before every test.
    QString path() const { return m_dir->filePath(QStringLiteral("SysSet.ini")); }
    // Owned through unique_ptr so that the assignment in init destroys the previous QTemporaryDir,
    // which removes its contents.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestIniFile::init()
{
    // Qt Test calls init before every test function, so each one sees an empty directory.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// Section and key lookups must ignore case, but not match a prefix: "Sys" and "Multi" are not
// found.
void TestIniFile::namesFoundWhateverTheirCase()
{
    QVERIFY(writeBytes(path(), "[SysSet]\r\nMultiDB=929\r\n"));
    IniFile ini(path());

    for (const QString &section : {QStringLiteral("SysSet"), QStringLiteral("sysset"),
                                   QStringLiteral("Sysset"), QStringLiteral("SYSSET")}) {
        QVERIFY(ini.sectionExists(section));
        QVERIFY(ini.valueExists(section, QStringLiteral("multidb")));
        QCOMPARE(ini.readInteger(section, QStringLiteral("MULTIDB"), 326), 929);
    }
    QVERIFY(!ini.sectionExists(QStringLiteral("Sys")));
    QVERIFY(!ini.valueExists(QStringLiteral("SysSet"), QStringLiteral("Multi")));

    // A write in another case changes the existing entry, keeping its spelling.
    QVERIFY(ini.writeInteger(QStringLiteral("sysset"), QStringLiteral("multidb"), 326));
    // The key was written as "multidb", yet the existing "MultiDB" line is updated in place and no
    // second SysSet section appears.
    QCOMPARE(readBytes(path()), QByteArray("[SysSet]\r\nMultiDB=326\r\n"));
    QCOMPARE(ini.sections(), QStringList{QStringLiteral("SysSet")});
}

// Each row is one raw line in section S together with what readString must return. The rows show
// that blanks and tabs around the key and value are trimmed, and that only the first '=' splits. A
// matched pair of quotes is removed with the blanks inside it kept, while an unpaired quote stays.
void TestIniFile::readString_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("value");

    QTest::newRow("plain") << QByteArray("Key=value") << QStringLiteral("value");
    QTest::newRow("blanks around") << QByteArray("  Key  =   value   ") << QStringLiteral("value");
    QTest::newRow("tabs around") << QByteArray("Key\t=\tvalue\t") << QStringLiteral("value");
    QTest::newRow("blank inside kept") << QByteArray("Key= a  b ") << QStringLiteral("a  b");
    QTest::newRow("equals sign in value") << QByteArray("Key=a=b") << QStringLiteral("a=b");
    QTest::newRow("double quotes dropped") << QByteArray("Key=\" padded \"") << QStringLiteral(" padded ");
    QTest::newRow("single quotes dropped") << QByteArray("Key='x'") << QStringLiteral("x");
    QTest::newRow("unpaired quote kept") << QByteArray("Key=\"x") << QStringLiteral("\"x");
    QTest::newRow("lone quote kept") << QByteArray("Key=\"") << QStringLiteral("\"");
    // An empty value is returned as an empty string, not as the default, because the key exists.
    QTest::newRow("empty value is not missing") << QByteArray("Key=") << QString();
    QTest::newRow("chinese") << QByteArray("Key=送货 单") << QStringLiteral("送货 单");
    QTest::newRow("path") << QByteArray("Key=D:\\mvSale\\Backup\\") << QStringLiteral("D:\\mvSale\\Backup\\");
}

void TestIniFile::readString()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, value);

    // The section and key are looked up as "s" and "KEY", so every parsing row also exercises
    // case-insensitive lookup. "Other=1" keeps the tested line from being the last entry.
    QVERIFY(writeBytes(path(), "[S]\r\n" + line + "\r\nOther=1\r\n"));
    const IniFile ini(path());
    const QString read =
        ini.readString(QStringLiteral("s"), QStringLiteral("KEY"), QStringLiteral("default"));
    QCOMPARE(read, value);
    // Both a missing key and a missing section must give back the caller's default.
    QCOMPARE(ini.readString(QStringLiteral("S"), QStringLiteral("Missing"), QStringLiteral("d")),
             QStringLiteral("d"));
    QCOMPARE(ini.readString(QStringLiteral("Missing"), QStringLiteral("Key"), QStringLiteral("d")),
             QStringLiteral("d"));
}

// Only a whole integer is accepted, optionally signed, quoted or 0x-prefixed: "0x1F" gives 31 and
// "\"14\"" gives 14. Anything else yields the default. That includes trailing letters, a decimal
// point, an empty value, full-width digits, and 99999999999, which exceeds the int maximum of
// 2147483647.
void TestIniFile::readInteger_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<int>("expected");

    // Must equal the default that readInteger passes below, since the fallback rows expect exactly
    // this value.
    const int def = 8;
    QTest::newRow("decimal") << QByteArray("12") << 12;
    QTest::newRow("blanks") << QByteArray("  12  ") << 12;
    QTest::newRow("negative") << QByteArray("-5") << -5;
    QTest::newRow("plus") << QByteArray("+7") << 7;
    QTest::newRow("zero") << QByteArray("0") << 0;
    QTest::newRow("edition switch") << QByteArray("929") << 929;
    QTest::newRow("hexadecimal") << QByteArray("0x1F") << 31;
    QTest::newRow("quoted") << QByteArray("\"14\"") << 14;
    QTest::newRow("letters") << QByteArray("abc") << def;
    QTest::newRow("number then letters") << QByteArray("12abc") << def;
    QTest::newRow("decimal point") << QByteArray("3.5") << def;
    QTest::newRow("empty") << QByteArray("") << def;
    QTest::newRow("too large") << QByteArray("99999999999") << def;
    QTest::newRow("full-width digits") << QByteArray("１２") << def;
}

void TestIniFile::readInteger()
{
    QFETCH(QByteArray, raw);
    QFETCH(int, expected);

    QVERIFY(writeBytes(path(), "[SysSet]\r\nFontSize=" + raw + "\r\n"));
    const IniFile ini(path());
    QCOMPARE(ini.readInteger(QStringLiteral("SysSet"), QStringLiteral("FontSize"), 8), expected);
    QCOMPARE(ini.readInteger(QStringLiteral("SysSet"), QStringLiteral("Missing"), -3), -3);
}

// A numeric value decides the result: 0 is false and every other integer, such as 2 or -1, is
// true. A non-numeric value such as "true" or an empty value yields the default, hence one column
// for each default.
void TestIniFile::readBool_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<bool>("whenDefaultFalse");
    QTest::addColumn<bool>("whenDefaultTrue");

    QTest::newRow("1") << QByteArray("1") << true << true;
    QTest::newRow("0") << QByteArray("0") << false << false;
    QTest::newRow("any other number") << QByteArray("2") << true << true;
    QTest::newRow("negative") << QByteArray("-1") << true << true;
    QTest::newRow("word") << QByteArray("true") << false << true;
    QTest::newRow("empty") << QByteArray("") << false << true;
}

void TestIniFile::readBool()
{
    QFETCH(QByteArray, raw);
    QFETCH(bool, whenDefaultFalse);
    QFETCH(bool, whenDefaultTrue);

    // Each row is read with both defaults, so rows that fall back show different results in the
    // two columns.
    QVERIFY(writeBytes(path(), "[SysSet]\r\nIfUseWL=" + raw + "\r\n"));
    const IniFile ini(path());
    QCOMPARE(ini.readBool(QStringLiteral("SysSet"), QStringLiteral("IfUseWL"), false), whenDefaultFalse);
    QCOMPARE(ini.readBool(QStringLiteral("SysSet"), QStringLiteral("IfUseWL"), true), whenDefaultTrue);
    // A missing key returns the default whichever it is.
    QCOMPARE(ini.readBool(QStringLiteral("SysSet"), QStringLiteral("Missing"), true), true);
    QCOMPARE(ini.readBool(QStringLiteral("SysSet"), QStringLiteral("Missing"), false), false);
}

void TestIniFile::writtenValuesReadBack()
{
    {
        // The first write creates the file. The scope closes this instance before a fresh one
        // parses the result.
        IniFile ini(path());
        QVERIFY(!ini.exists());
        QVERIFY(
            ini.writeString(QStringLiteral("SysSet"), QStringLiteral("DefaultEmp"), QStringLiteral("张三")));
        QVERIFY(ini.writeInteger(QStringLiteral("SysSet"), QStringLiteral("FontSize"), -12));
        QVERIFY(ini.writeBool(QStringLiteral("SysSet"), QStringLiteral("IfUseWL"), true));
        QVERIFY(ini.writeBool(QStringLiteral("SysSet"), QStringLiteral("IfUseUnit"), false));
        QVERIFY(ini.writeString(QStringLiteral("SysSet"), QStringLiteral("AutoDir"),
                                QStringLiteral(" /tmp/备份 ")));
        QVERIFY(ini.exists());
        // A successful write leaves errorString empty.
        QVERIFY(ini.errorString().isEmpty());
    }
    // A fresh reader sees exactly what was written.
    const IniFile ini(path());
    QCOMPARE(ini.readString(QStringLiteral("SysSet"), QStringLiteral("DefaultEmp"), QString()),
             QStringLiteral("张三"));
    QCOMPARE(ini.readInteger(QStringLiteral("SysSet"), QStringLiteral("FontSize"), 8), -12);
    QCOMPARE(ini.readBool(QStringLiteral("SysSet"), QStringLiteral("IfUseWL"), false), true);
    QCOMPARE(ini.readBool(QStringLiteral("SysSet"), QStringLiteral("IfUseUnit"), true), false);
    QCOMPARE(ini.readString(QStringLiteral("SysSet"), QStringLiteral("AutoDir"), QString()),
             QStringLiteral("/tmp/备份"));
    // Booleans are stored as 1 and 0, and keys appear in the order they were first written.
    QCOMPARE(readBytes(path()), QStringLiteral("[SysSet]\r\nDefaultEmp=张三\r\nFontSize=-12\r\nIfUseWL=1\r\n"
                                               "IfUseUnit=0\r\nAutoDir= /tmp/备份 \r\n")
                                    .toUtf8());
}

// Only lines that change are rewritten. The FontSize line loses its odd spacing and becomes
// "FontSize=12", while comments, blank lines, "=orphan" and "not a key line" stay as they were.
// DefaultEmp lands after Printer, before the blank line. CountSet goes straight after PriceSet,
// with no blank line added before [Servercfg]. The new UserSet section is appended after one blank
// line.
void TestIniFile::rewriteKeepsLayout()
{
    QVERIFY(writeBytes(path(), Fixture));
    IniFile ini(path());

    QVERIFY(ini.writeInteger(QStringLiteral("sysset"), QStringLiteral("fontsize"), 12));
    QVERIFY(ini.writeString(QStringLiteral("SysSet"), QStringLiteral("DefaultEmp"), QStringLiteral("张三")));
    QVERIFY(ini.writeString(QStringLiteral("FLOATSET"), QStringLiteral("CountSet"), QStringLiteral("0.")));
    QVERIFY(ini.writeString(QStringLiteral("UserSet"), QStringLiteral("Last"), QStringLiteral("x")));

    // Only the changed line differs; new keys follow the last key of their
    // section, a new section comes last after a blank line.
    const QByteArray expected = "; 设置文件\r\n"
                                "[SysSet]\r\n"
                                "MultiDB=326\r\n"
                                "FontSize=12\r\n"
                                "; 打印\r\n"
                                "Printer=请选择打印机\r\n"
                                "DefaultEmp=张三\r\n"
                                "\r\n"
                                "[FloatSet]\r\n"
                                "PriceSet=0.00\r\n"
                                "CountSet=0.\r\n"
                                "[Servercfg]\r\n"
                                "LinkFlag = 1 \r\n"
                                "=orphan\r\n"
                                "not a key line\r\n"
                                "\r\n"
                                "[UserSet]\r\n"
                                "Last=x\r\n";
    QCOMPARE(readBytes(path()), expected);

    // Rewriting a value with itself changes nothing else either.
    QVERIFY(ini.writeString(QStringLiteral("UserSet"), QStringLiteral("Last"), QStringLiteral("x")));
    QCOMPARE(readBytes(path()), expected);
}

void TestIniFile::newFileLayout()
{
    // The file does not exist yet, so the first write creates it without a leading blank line.
    IniFile ini(path());
    QVERIFY(ini.writeInteger(QStringLiteral("SysSet"), QStringLiteral("MultiDB"), 326));
    QCOMPARE(readBytes(path()), QByteArray("[SysSet]\r\nMultiDB=326\r\n"));
    QVERIFY(ini.writeString(QStringLiteral("FloatSet"), QStringLiteral("PriceSet"), QStringLiteral("0.00")));
    // A key added to the first section goes after MultiDB, ahead of the blank line that separates
    // it from FloatSet.
    QVERIFY(ini.writeInteger(QStringLiteral("SysSet"), QStringLiteral("DBType"), 326));
    QCOMPARE(readBytes(path()),
             QByteArray("[SysSet]\r\nMultiDB=326\r\nDBType=326\r\n\r\n[FloatSet]\r\nPriceSet=0.00\r\n"));
}

// Each row gives the file before, the target section spelled in whatever case the row needs, and
// the exact file expected after.
void TestIniFile::placement_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QByteArray>("after");

    // Every row writes K=v into the given section.
    QTest::newRow("after the last key, before a comment on the next section")
        << QByteArray("[A]\r\nx=1\r\n; server\r\n[B]\r\n") << QStringLiteral("a")
        << QByteArray("[A]\r\nx=1\r\nK=v\r\n; server\r\n[B]\r\n");
    // A key goes after a comment that belongs to its section, but before the blank line that ends
    // it.
    QTest::newRow("section with only a comment")
        << QByteArray("[A]\r\n; nothing yet\r\n\r\n[B]\r\nx=1\r\n") << QStringLiteral("A")
        << QByteArray("[A]\r\n; nothing yet\r\nK=v\r\n\r\n[B]\r\nx=1\r\n");
    QTest::newRow("empty section") << QByteArray("[A]\r\n[B]\r\n") << QStringLiteral("A")
                                   << QByteArray("[A]\r\nK=v\r\n[B]\r\n");
    // A file ending without a line break gets one added after "[A]" before the blank line and the
    // new section.
    QTest::newRow("new section after a header alone")
        << QByteArray("[A]") << QStringLiteral("B") << QByteArray("[A]\r\n\r\n[B]\r\nK=v\r\n");
    QTest::newRow("new section after a blank line") << QByteArray("[A]\r\nx=1\r\n\r\n") << QStringLiteral("B")
                                                    << QByteArray("[A]\r\nx=1\r\n\r\n[B]\r\nK=v\r\n");
    QTest::newRow("new section after a comment only") << QByteArray("; settings\r\n") << QStringLiteral("B")
                                                      << QByteArray("; settings\r\n\r\n[B]\r\nK=v\r\n");
    // A header with blanks around and inside the brackets still matches "A" and is kept exactly as
    // written.
    QTest::newRow("odd header kept") << QByteArray("  [ A ]  \r\nx=1\r\n") << QStringLiteral("A")
                                     << QByteArray("  [ A ]  \r\nx=1\r\nK=v\r\n");
    // When two headers differ only in case, the write goes to the first one and the second is left
    // alone.
    QTest::newRow("first section wins") << QByteArray("[A]\r\nx=1\r\n[a]\r\ny=2\r\n") << QStringLiteral("A")
                                        << QByteArray("[A]\r\nx=1\r\nK=v\r\n[a]\r\ny=2\r\n");
}

void TestIniFile::placement()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QByteArray, after);

    QVERIFY(writeBytes(path(), before));
    IniFile ini(path());
    // Every row writes K=v; only the file bytes are compared.
    QVERIFY(ini.writeString(section, QStringLiteral("K"), QStringLiteral("v")));
    QCOMPARE(readBytes(path()), after);
}

// sections() and keys() return names as spelled in the file and in file order. Lookups still
// ignore case, as "SYSSET" shows. "=orphan" has no key and "not a key line" has no '=', so neither
// is listed for Servercfg.
void TestIniFile::sectionsAndKeysInFileOrder()
{
    QVERIFY(writeBytes(path(), Fixture));
    const IniFile ini(path());
    QCOMPARE(ini.sections(), (QStringList{QStringLiteral("SysSet"), QStringLiteral("FloatSet"),
                                          QStringLiteral("Servercfg")}));
    QCOMPARE(ini.keys(QStringLiteral("SYSSET")),
             (QStringList{QStringLiteral("MultiDB"), QStringLiteral("FontSize"), QStringLiteral("Printer")}));
    QCOMPARE(ini.keys(QStringLiteral("Servercfg")), QStringList{QStringLiteral("LinkFlag")});
    QVERIFY(ini.keys(QStringLiteral("Missing")).isEmpty());
    // "  FontSize = 9   " reads as 9 once the blanks are trimmed.
    QCOMPARE(ini.readInteger(QStringLiteral("SysSet"), QStringLiteral("FontSize"), 8), 9);
    QCOMPARE(ini.readString(QStringLiteral("SysSet"), QStringLiteral("Printer"), QString()),
             QStringLiteral("请选择打印机"));
}

void TestIniFile::deleteKeyAndEraseSection()
{
    QVERIFY(writeBytes(path(), Fixture));
    IniFile ini(path());

    // Removing what is not there succeeds and leaves the file alone.
    QVERIFY(ini.deleteKey(QStringLiteral("SysSet"), QStringLiteral("Missing")));
    // Deleting a key from a missing section, like erasing a missing section, reports success and
    // writes nothing.
    QVERIFY(ini.deleteKey(QStringLiteral("Missing"), QStringLiteral("MultiDB")));
    QVERIFY(ini.eraseSection(QStringLiteral("Missing")));
    QCOMPARE(readBytes(path()), QByteArray(Fixture));

    // Deleting a key removes only its own line; the "; 打印" comment after it stays. Erasing
    // FloatSet removes its header and its key line but keeps the blank line before it.
    QVERIFY(ini.deleteKey(QStringLiteral("sysset"), QStringLiteral("FONTSIZE")));
    QVERIFY(ini.eraseSection(QStringLiteral("floatset")));
    QVERIFY(!ini.valueExists(QStringLiteral("SysSet"), QStringLiteral("FontSize")));
    QVERIFY(!ini.sectionExists(QStringLiteral("FloatSet")));

    const QByteArray expected = "; 设置文件\r\n"
                                "[SysSet]\r\n"
                                "MultiDB=326\r\n"
                                "; 打印\r\n"
                                "Printer=请选择打印机\r\n"
                                "\r\n"
                                "[Servercfg]\r\n"
                                "LinkFlag = 1 \r\n"
                                "=orphan\r\n"
                                "not a key line\r\n";
    QCOMPARE(readBytes(path()), expected);
    // A second instance parses the file anew, so the checks below reflect what is on disk rather
    // than the first instance's memory.
    const IniFile again(path());
    QCOMPARE(again.sections(), (QStringList{QStringLiteral("SysSet"), QStringLiteral("Servercfg")}));
    QCOMPARE(again.keys(QStringLiteral("SysSet")),
             (QStringList{QStringLiteral("MultiDB"), QStringLiteral("Printer")}));
}

void TestIniFile::lineBreaksDoNotSplitEntries()
{
    // A password long enough for the encoder to break its lines.
    const QString password = QStringLiteral("很长的密码") + QString(80, QLatin1Char('p'));
    {
        IniFile ini(path());
        // EncodePassword's output contains CRLF. The writer must keep it on one line, and
        // DecodePassword must still restore the password from what is read back.
        QVERIFY(EncodePassword(password).contains(QLatin1String("\r\n")));
        QVERIFY(
            ini.writeString(QStringLiteral("Servercfg"), QStringLiteral("PWD"), EncodePassword(password)));
        // CR and LF in a value are dropped rather than kept, so "Intruder=1" stays part of the
        // Note value instead of becoming a key.
        QVERIFY(ini.writeString(QStringLiteral("Servercfg"), QStringLiteral("Note"),
                                QStringLiteral("first\r\nIntruder=1\nlast\r")));
        QVERIFY(ini.writeString(QStringLiteral("Servercfg"), QStringLiteral("UKEY"), QStringLiteral("k")));
    }
    const IniFile ini(path());
    QCOMPARE(ini.keys(QStringLiteral("Servercfg")),
             (QStringList{QStringLiteral("PWD"), QStringLiteral("Note"), QStringLiteral("UKEY")}));
    QCOMPARE(DecodePassword(ini.readString(QStringLiteral("Servercfg"), QStringLiteral("PWD"), QString())),
             password);
    const QString note = ini.readString(QStringLiteral("Servercfg"), QStringLiteral("Note"), QString());
    QCOMPARE(note, QStringLiteral("firstIntruder=1last"));
    QCOMPARE(ini.readString(QStringLiteral("Servercfg"), QStringLiteral("UKEY"), QString()),
             QStringLiteral("k"));
    // Four line breaks: one after the [Servercfg] header and one after each of the three keys.
    QCOMPARE(readBytes(path()).count('\n'), 4);
}

void TestIniFile::oldGbkFile()
{
    // "[SysSet] DefaultEmp=张三 Printer=送货单打印机 ; 经手人" as the old Windows program wrote it.
    const QByteArray gbk = "[SysSet]\r\n"
                           "DefaultEmp=\xd5\xc5\xc8\xfd\r\n"
                           "Printer=\xcb\xcd\xbb\xf5\xb5\xa5\xb4\xf2\xd3\xa1\xbb\xfa\r\n"
                           "; \xbe\xad\xca\xd6\xc8\xcb\r\n";
    // The bytes are in the legacy encoding, not UTF-8, and have no byte order mark; reading must
    // still decode them to the expected text.
    QVERIFY(writeBytes(path(), gbk));
    {
        IniFile ini(path());
        QCOMPARE(ini.readString(QStringLiteral("sysset"), QStringLiteral("DefaultEmp"), QString()),
                 QStringLiteral("张三"));
        QCOMPARE(ini.readString(QStringLiteral("SysSet"), QStringLiteral("Printer"), QString()),
                 QStringLiteral("送货单打印机"));
        // The first write re-saves the whole file in UTF-8. FontSize goes after Printer, ahead of
        // the trailing comment.
        QVERIFY(ini.writeInteger(QStringLiteral("SysSet"), QStringLiteral("FontSize"), 10));
    }
    // Rewritten in UTF-8 without losing a character.
    QCOMPARE(readBytes(path()), QStringLiteral("[SysSet]\r\nDefaultEmp=张三\r\nPrinter=送货单打印机\r\n"
                                               "FontSize=10\r\n; 经手人\r\n")
                                    .toUtf8());
}

void TestIniFile::utf8WithByteOrderMark()
{
    // The UTF-8 byte order mark must be skipped, or the first section name would not compare equal
    // to "SysSet".
    QVERIFY(writeBytes(path(), QByteArray("\xEF\xBB\xBF") +
                                   QStringLiteral("[SysSet]\r\nDefaultEmp=李四\r\n").toUtf8()));
    const IniFile ini(path());
    QCOMPARE(ini.sections(), QStringList{QStringLiteral("SysSet")});
    QCOMPARE(ini.readString(QStringLiteral("SysSet"), QStringLiteral("DefaultEmp"), QString()),
             QStringLiteral("李四"));
}

void TestIniFile::unixLineEnds()
{
    // LF-only line ends are accepted, and the last line is read even without a line break after
    // it.
    QVERIFY(writeBytes(path(), "[SysSet]\nFontSize=9\n\n[FloatSet]\nPriceSet=0.000"));
    const IniFile ini(path());
    QCOMPARE(ini.readInteger(QStringLiteral("SysSet"), QStringLiteral("FontSize"), 8), 9);
    QCOMPARE(ini.readString(QStringLiteral("FloatSet"), QStringLiteral("PriceSet"), QString()),
             QStringLiteral("0.000"));
}

void TestIniFile::batchWritesOnce()
{
    QVERIFY(writeBytes(path(), Fixture));
    IniFile ini(path());

    // The calls nest, so two begins need two ends. Only the outermost endUpdate writes to disk.
    ini.beginUpdate();
    ini.beginUpdate();
    QVERIFY(ini.writeString(QStringLiteral("FloatSet"), QStringLiteral("PriceSet"), QStringLiteral("0.0")));
    QVERIFY(ini.writeString(QStringLiteral("FloatSet"), QStringLiteral("MoneySet"), QStringLiteral("0.000")));
    QVERIFY(ini.deleteKey(QStringLiteral("SysSet"), QStringLiteral("MultiDB")));
    // Changes are visible at once but reach the disk only at the outermost end.
    QCOMPARE(ini.readString(QStringLiteral("FloatSet"), QStringLiteral("MoneySet"), QString()),
             QStringLiteral("0.000"));
    // The inner end returns true but writes nothing, so the file still holds Fixture.
    QVERIFY(ini.endUpdate());
    QCOMPARE(readBytes(path()), QByteArray(Fixture));
    QVERIFY(ini.endUpdate());

    const IniFile after(path());
    QCOMPARE(after.readString(QStringLiteral("FloatSet"), QStringLiteral("PriceSet"), QString()),
             QStringLiteral("0.0"));
    QCOMPARE(after.readString(QStringLiteral("FloatSet"), QStringLiteral("MoneySet"), QString()),
             QStringLiteral("0.000"));
    QVERIFY(!after.valueExists(QStringLiteral("SysSet"), QStringLiteral("MultiDB")));

    // An end without changes writes nothing.
    QVERIFY(writeBytes(path(), "outside"));
    ini.beginUpdate();
    QVERIFY(ini.endUpdate());
    QCOMPARE(readBytes(path()), QByteArray("outside"));
}

// The parent folder does not exist. The write fails with a message, creates neither folder nor
// file, and leaves exists() false.
void TestIniFile::missingFolderFails()
{
    const QString file = m_dir->filePath(QStringLiteral("missing/SysSet.ini"));
    IniFile ini(file);
    QVERIFY(!ini.writeInteger(QStringLiteral("SysSet"), QStringLiteral("FontSize"), 10));
    QVERIFY(!ini.errorString().isEmpty());
    QVERIFY(!QFile::exists(file));
    QVERIFY(!ini.exists());
    // What is read agrees with what is on disk.
    QCOMPARE(ini.readInteger(QStringLiteral("SysSet"), QStringLiteral("FontSize"), 8), 8);
}

// A file size limit makes the save fail on Unix; other platforms skip this test.
void TestIniFile::failedWriteLeavesFileAndValuesUnchanged()
{
#ifdef Q_OS_UNIX
    QVERIFY(writeBytes(path(), Fixture));
    IniFile ini(path());

    // A full disk, made with a file size limit so that it also holds for root.
    struct rlimit old {};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
    // With the limit exceeded the system raises SIGXFSZ, which by default ends the process;
    // ignoring it turns the overrun into a failed write.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // 64 bytes is far less than Fixture, so saving the whole file cannot succeed.
    small.rlim_cur = 64;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written =
        ini.writeString(QStringLiteral("SysSet"), QStringLiteral("Printer"), QString(500, QLatin1Char('x')));
    // The limit and handler are restored before any QVERIFY. A failed check returns from the test
    // early and would otherwise leave the limit in force for later tests.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY(!written);
    QVERIFY(!ini.errorString().isEmpty());
    QCOMPARE(readBytes(path()), QByteArray(Fixture));
    // Only SysSet.ini remains: the failed save leaves no other file in the directory.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{QStringLiteral("SysSet.ini")});
    // The in-memory value is rolled back to what the file still holds.
    QCOMPARE(ini.readString(QStringLiteral("SysSet"), QStringLiteral("Printer"), QString()),
             QStringLiteral("请选择打印机"));

    // The next successful write does not carry the failed change along.
    QVERIFY(ini.writeInteger(QStringLiteral("SysSet"), QStringLiteral("MultiDB"), 929));
    QVERIFY(ini.errorString().isEmpty());
    const IniFile after(path());
    QCOMPARE(after.readString(QStringLiteral("SysSet"), QStringLiteral("Printer"), QString()),
             QStringLiteral("请选择打印机"));
    QCOMPARE(after.readInteger(QStringLiteral("SysSet"), QStringLiteral("MultiDB"), 326), 929);
#else
    QSKIP("needs a file size limit");
#endif
}

void TestIniFile::reloadSeesOutsideChanges()
{
    QVERIFY(writeBytes(path(), "[SysSet]\r\nFontSize=9\r\n"));
    IniFile ini(path());
    // The file changes after construction. The instance keeps serving what it parsed until
    // reload() is called.
    QVERIFY(writeBytes(path(), "[SysSet]\r\nFontSize=14\r\n"));
    QCOMPARE(ini.readInteger(QStringLiteral("SysSet"), QStringLiteral("FontSize"), 8), 9);
    ini.reload();
    QCOMPARE(ini.readInteger(QStringLiteral("SysSet"), QStringLiteral("FontSize"), 8), 14);
    // After the file is removed, reload() leaves an empty state: exists() is false and there are
    // no sections.
    QVERIFY(QFile::remove(path()));
    ini.reload();
    QVERIFY(!ini.exists());
    QVERIFY(ini.sections().isEmpty());
}

// Builds a main() on QCoreApplication, as the tests need no GUI. The moc include that follows is
// required because a Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
