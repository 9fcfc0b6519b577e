#include "importtemplates.h"
#include "workbook.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <xlsxwriter.h>
#include <zlib.h>

namespace {

QString fixture(const QString &name)
{
    return qEnvironmentVariable("MVSALE_SOURCE_DIR") + QStringLiteral("/tests/masterdata/data/") + name;
}

bool writeBytes(const QString &file, const QByteArray &bytes)
{
    QFile f(file);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray readBytes(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A zip archive of stored (uncompressed) members.
QByteArray storedZip(const QList<QPair<QString, QByteArray>> &members)
{
    QByteArray out;
    QByteArray central;
    auto u16 = [](QByteArray &b, quint16 v) { b.append(char(v & 0xff)).append(char(v >> 8)); };
    auto u32 = [&](QByteArray &b, quint32 v) {
        u16(b, quint16(v & 0xffff));
        u16(b, quint16(v >> 16));
    };
    for (const auto &[name, data] : members) {
        const QByteArray n = name.toUtf8();
        const quint32 crc =
            quint32(crc32(0, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size())));
        const quint32 offset = quint32(out.size());
        u32(out, 0x04034b50);
        u16(out, 20);
        u16(out, 0);
        u16(out, 0);
        u32(out, 0);
        u32(out, crc);
        u32(out, quint32(data.size()));
        u32(out, quint32(data.size()));
        u16(out, quint16(n.size()));
        u16(out, 0);
        out += n + data;
        u32(central, 0x02014b50);
        u16(central, 20);
        u16(central, 20);
        u16(central, 0);
        u16(central, 0);
        u32(central, 0);
        u32(central, crc);
        u32(central, quint32(data.size()));
        u32(central, quint32(data.size()));
        u16(central, quint16(n.size()));
        u16(central, 0);
        u16(central, 0);
        u16(central, 0);
        u16(central, 0);
        u32(central, 0);
        u32(central, offset);
        central += n;
    }
    const quint32 at = quint32(out.size());
    out += central;
    u32(out, 0x06054b50);
    u16(out, 0);
    u16(out, 0);
    u16(out, quint16(members.size()));
    u16(out, quint16(members.size()));
    u32(out, quint32(central.size()));
    u32(out, at);
    u16(out, 0);
    return out;
}

} // namespace

// Reading .xls and .xlsx workbooks, and the refusals the operator sees.
class TestWorkbook : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsXls();
    void readsXlsxWrittenByExcelWriter();
    void readsInlineAndRichText();
    void readsHandWrittenXlsx();
    void refusals_data();
    void refusals();
    void cellText_data();
    void cellText();
    void templatesAreWrittenOnceAndReadBack();

private:
    QTemporaryDir m_dir;
};

void TestWorkbook::readsXls()
{
    Workbook wb;
    QString error;
    QVERIFY2(ReadWorkbook(fixture(QStringLiteral("goods.xls")), &wb, &error), qPrintable(error));
    QCOMPARE(wb.sheetNames(), QStringList({QStringLiteral("商品"), QStringLiteral("Sheet2")}));
    const WorkbookSheet *s = wb.sheet(QStringLiteral("商品"));
    QVERIFY(s);
    // The trailing row without values is no row.
    QCOMPARE(s->rows.size(), 3);
    QCOMPARE(s->columnCount(), 5);
    QCOMPARE(s->rows.at(0).at(1), QVariant(QStringLiteral("货品名称")));
    QCOMPARE(s->rows.at(1).at(0), QVariant(QStringLiteral("S0001")));
    QCOMPARE(s->rows.at(1).at(3).typeId(), QMetaType::Double);
    QCOMPARE(s->rows.at(1).at(3).toDouble(), 12.5);
    QCOMPARE(s->rows.at(1).at(4), QVariant(QDate(2024, 3, 15)));
    QCOMPARE(s->rows.at(2).at(0).typeId(), QMetaType::Double);
    QCOMPARE(CellText(s->rows.at(2).at(0)), QStringLiteral("1002"));
    QVERIFY(CellIsNull(s->rows.at(2).at(2)));
    QVERIFY(wb.sheet(QStringLiteral("Sheet2"))->rows.isEmpty());
}

void TestWorkbook::readsXlsxWrittenByExcelWriter()
{
    const QString file = m_dir.filePath(QStringLiteral("mixed.xlsx"));
    lxw_workbook *wb = workbook_new(QFile::encodeName(file).constData());
    lxw_worksheet *first = workbook_add_worksheet(wb, "货品");
    lxw_worksheet *second = workbook_add_worksheet(wb, "第二页");
    lxw_format *day = workbook_add_format(wb);
    format_set_num_format(day, "yyyy\"年\"m\"月\"d\"日\"");
    lxw_format *stamp = workbook_add_format(wb);
    format_set_num_format(stamp, "yyyy-mm-dd hh:mm:ss");
    lxw_format *money = workbook_add_format(wb);
    format_set_num_format(money, "[Red]0.00;[Blue]-0.00");
    worksheet_write_string(first, 0, 0, "编码", nullptr);
    worksheet_write_string(first, 0, 1, "名称", nullptr);
    worksheet_write_string(first, 0, 2, "单价", nullptr);
    worksheet_write_string(first, 0, 3, "日期", nullptr);
    worksheet_write_string(first, 0, 4, "时间", nullptr);
    worksheet_write_string(first, 1, 0, "0012", nullptr);
    worksheet_write_string(first, 1, 1, "螺丝 刀 ", nullptr);
    worksheet_write_number(first, 1, 2, 3.75, money);
    lxw_datetime d{2023, 2, 28, 0, 0, 0};
    worksheet_write_datetime(first, 1, 3, &d, day);
    lxw_datetime t{2023, 3, 1, 13, 45, 30};
    worksheet_write_datetime(first, 1, 4, &t, stamp);
    // A gap: only the third column of row 3 holds a value.
    worksheet_write_boolean(first, 3, 2, 1, nullptr);
    worksheet_write_number(second, 0, 0, 42, nullptr);
    QCOMPARE(int(workbook_close(wb)), int(LXW_NO_ERROR));

    Workbook book;
    QString error;
    QVERIFY2(ReadWorkbook(file, &book, &error), qPrintable(error));
    QCOMPARE(book.sheetNames(), QStringList({QStringLiteral("货品"), QStringLiteral("第二页")}));
    const WorkbookSheet &s = book.sheets.first();
    QCOMPARE(s.rows.size(), 4);
    QCOMPARE(s.columnCount(), 5);
    QCOMPARE(s.rows.at(1).at(0), QVariant(QStringLiteral("0012")));
    QCOMPARE(s.rows.at(1).at(1), QVariant(QStringLiteral("螺丝 刀 ")));
    QCOMPARE(s.rows.at(1).at(2), QVariant(3.75)); // coloured number format is no date
    QCOMPARE(s.rows.at(1).at(3), QVariant(QDate(2023, 2, 28)));
    QCOMPARE(s.rows.at(1).at(4), QVariant(QDateTime(QDate(2023, 3, 1), QTime(13, 45, 30))));
    for (int c = 0; c < 5; ++c)
        QVERIFY(CellIsNull(s.rows.at(2).at(c)));
    QVERIFY(CellIsNull(s.rows.at(3).at(0)));
    QCOMPARE(s.rows.at(3).at(2), QVariant(true));
    QCOMPARE(book.sheets.at(1).rows, QList<QVariantList>({QVariantList{42.0}}));
}

void TestWorkbook::readsInlineAndRichText()
{
    // The writer's low-memory mode stores text inline in the cells.
    const QString file = m_dir.filePath(QStringLiteral("inline.xlsx"));
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook *wb = workbook_new_opt(QFile::encodeName(file).constData(), &options);
    lxw_worksheet *ws = workbook_add_worksheet(wb, nullptr);
    lxw_format *day = workbook_add_format(wb);
    format_set_num_format_index(day, 14);
    worksheet_write_string(ws, 0, 0, "货品 名称", nullptr);
    lxw_datetime d{2024, 3, 15, 0, 0, 0};
    worksheet_write_datetime(ws, 0, 1, &d, day);
    QCOMPARE(int(workbook_close(wb)), int(LXW_NO_ERROR));

    const QString rich = m_dir.filePath(QStringLiteral("rich.xlsx"));
    wb = workbook_new(QFile::encodeName(rich).constData());
    ws = workbook_add_worksheet(wb, nullptr);
    lxw_format *bold = workbook_add_format(wb);
    format_set_bold(bold);
    lxw_rich_string_tuple first{bold, const_cast<char *>("不锈钢")};
    lxw_rich_string_tuple second{nullptr, const_cast<char *>("螺丝刀")};
    lxw_rich_string_tuple *parts[] = {&first, &second, nullptr};
    worksheet_write_rich_string(ws, 0, 0, parts, nullptr);
    QCOMPARE(int(workbook_close(wb)), int(LXW_NO_ERROR));

    Workbook book;
    QString error;
    QVERIFY2(ReadWorkbook(file, &book, &error), qPrintable(error));
    QCOMPARE(book.sheets.first().rows,
             QList<QVariantList>({QVariantList{QStringLiteral("货品 名称"), QDate(2024, 3, 15)}}));
    QVERIFY2(ReadWorkbook(rich, &book, &error), qPrintable(error));
    QCOMPARE(book.sheets.first().rows.value(0).value(0), QVariant(QStringLiteral("不锈钢螺丝刀")));
}

void TestWorkbook::readsHandWrittenXlsx()
{
    // What other spreadsheet programs write: the 1904 calendar, phonetic
    // guides, an absolute part name, cells without references, typed
    // date, formula text and error cells.
    const QList<QPair<QString, QByteArray>> parts{
        {"xl/workbook.xml",
         R"(<workbook xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
         R"(<workbookPr date1904="1"/><sheets><sheet name="数据" sheetId="1" r:id="rId7"/></sheets></workbook>)"},
        {"xl/_rels/workbook.xml.rels",
         R"(<Relationships><Relationship Id="rId7" Target="/xl/worksheets/data.xml"/></Relationships>)"},
        {"xl/sharedStrings.xml", R"(<sst><si><r><t>扳</t></r><r><t xml:space="preserve">手 </t></r>)"
                                 R"(<rPh sb="0" eb="1"><t>バン</t></rPh></si></sst>)"},
        {"xl/styles.xml",
         R"(<styleSheet><numFmts><numFmt numFmtId="164" formatCode="yyyy/mm/dd"/>)"
         R"(<numFmt numFmtId="165" formatCode="&quot;day&quot;0.00"/></numFmts>)"
         R"(<cellStyleXfs><xf numFmtId="164"/></cellStyleXfs>)"
         R"(<cellXfs><xf numFmtId="0"/><xf numFmtId="164"/><xf numFmtId="165"/></cellXfs></styleSheet>)"},
        {"xl/worksheets/data.xml",
         R"(<worksheet><sheetData><row><c t="s"><v>0</v></c><c s="1"><v>0</v></c><c s="2"><v>1.5</v></c></row>)"
         R"(<row r="3"><c r="B3" t="d"><v>2020-02-29T10:00:00</v></c><c t="str"><f>A1</f><v>扳手 </v></c>)"
         R"(<c t="e"><v>#N/A</v></c><c><v>7</v></c></row></sheetData></worksheet>)"},
    };
    const QString file = m_dir.filePath(QStringLiteral("hand.xlsx"));
    QVERIFY(writeBytes(file, storedZip(parts)));
    Workbook book;
    QString error;
    QVERIFY2(ReadWorkbook(file, &book, &error), qPrintable(error));
    QCOMPARE(book.sheetNames(), QStringList{QStringLiteral("数据")});
    const QList<QVariantList> &rows = book.sheets.first().rows;
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.at(0),
             (QVariantList{QStringLiteral("扳手 "), QDate(1904, 1, 1), 1.5, QVariant(), QVariant()}));
    QVERIFY(CellIsNull(rows.at(1).at(0)));
    QCOMPARE(rows.at(2), (QVariantList{QVariant(), QDateTime(QDate(2020, 2, 29), QTime(10, 0)),
                                       QStringLiteral("扳手 "), QStringLiteral("#N/A"), 7.0}));
}

void TestWorkbook::refusals_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("expected");

    const QString notBook = QStringLiteral("不是EXCEL工作簿");
    const QString damaged = QStringLiteral("已损坏，无法读取");
    const QString locked = QStringLiteral("EXCEL文件设有密码保护，请先在EXCEL中取消密码后再导入。");
    const QString empty = QStringLiteral("EXCEL文件中没有任何数据。");

    QVERIFY(writeBytes(m_dir.filePath(QStringLiteral("text.xls")), "编码,名称\nS1,螺丝\n"));
    const QByteArray xls = readBytes(fixture(QStringLiteral("goods.xls")));
    QVERIFY(writeBytes(m_dir.filePath(QStringLiteral("cut.xls")), xls.left(1536)));

    const QString good = m_dir.filePath(QStringLiteral("good.xlsx"));
    lxw_workbook *wb = workbook_new(QFile::encodeName(good).constData());
    worksheet_write_string(workbook_add_worksheet(wb, nullptr), 0, 0, "编码", nullptr);
    QCOMPARE(int(workbook_close(wb)), int(LXW_NO_ERROR));
    const QByteArray zip = readBytes(good);
    QVERIFY(writeBytes(m_dir.filePath(QStringLiteral("cut.xlsx")), zip.left(zip.size() / 2)));
    QByteArray scrambled = zip;
    for (qsizetype i = 200; i < scrambled.size() - 200; i += 7)
        scrambled[i] = char(scrambled.at(i) ^ 0x5a);
    QVERIFY(writeBytes(m_dir.filePath(QStringLiteral("scrambled.xlsx")), scrambled));

    lxw_workbook *blank =
        workbook_new(QFile::encodeName(m_dir.filePath(QStringLiteral("blank.xlsx"))).constData());
    workbook_add_worksheet(blank, nullptr);
    QCOMPARE(int(workbook_close(blank)), int(LXW_NO_ERROR));

    QTest::newRow("missing file") << m_dir.filePath(QStringLiteral("none.xls"))
                                  << QStringLiteral("无法读取文件");
    QTest::newRow("folder") << m_dir.path() << QStringLiteral("无法读取文件");
    QTest::newRow("text named .xls") << m_dir.filePath(QStringLiteral("text.xls")) << notBook;
    QTest::newRow("cut .xls") << m_dir.filePath(QStringLiteral("cut.xls")) << damaged;
    QTest::newRow("cut .xlsx") << m_dir.filePath(QStringLiteral("cut.xlsx")) << damaged;
    QTest::newRow("scrambled .xlsx") << m_dir.filePath(QStringLiteral("scrambled.xlsx")) << damaged;
    QTest::newRow("empty .xls") << fixture(QStringLiteral("empty.xls")) << empty;
    QTest::newRow("empty .xlsx") << m_dir.filePath(QStringLiteral("blank.xlsx")) << empty;
    QTest::newRow("password .xls") << fixture(QStringLiteral("protected.xls")) << locked;
    QTest::newRow("encrypted .xlsx") << fixture(QStringLiteral("encrypted.xlsx")) << locked;
}

void TestWorkbook::refusals()
{
    QFETCH(QString, file);
    QFETCH(QString, expected);
    Workbook wb;
    wb.sheets << WorkbookSheet{QStringLiteral("kept"), {}};
    QString error;
    QVERIFY(!ReadWorkbook(file, &wb, &error));
    QVERIFY2(error.contains(expected), qPrintable(error));
    // A failed read leaves the caller's workbook alone.
    QCOMPARE(wb.sheetNames(), QStringList{QStringLiteral("kept")});
}

void TestWorkbook::cellText_data()
{
    QTest::addColumn<QVariant>("cell");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("null");

    QTest::newRow("empty") << QVariant() << QString() << true;
    QTest::newRow("empty text") << QVariant(QString()) << QString() << true;
    QTest::newRow("blank text") << QVariant(QStringLiteral("  ")) << QStringLiteral("  ") << false;
    QTest::newRow("whole number") << QVariant(1002.0) << QStringLiteral("1002") << false;
    QTest::newRow("fraction") << QVariant(0.1 + 0.2) << QStringLiteral("0.3") << false;
    QTest::newRow("negative") << QVariant(-12.5) << QStringLiteral("-12.5") << false;
    QTest::newRow("long bar code") << QVariant(6901234567892.0) << QStringLiteral("6901234567892") << false;
    QTest::newRow("date") << QVariant(QDate(2024, 2, 29)) << QStringLiteral("2024-02-29") << false;
    QTest::newRow("date time") << QVariant(QDateTime(QDate(2024, 2, 29), QTime(8, 5, 9)))
                               << QStringLiteral("2024-02-29 08:05:09") << false;
    QTest::newRow("bool") << QVariant(false) << QStringLiteral("FALSE") << false;
}

void TestWorkbook::cellText()
{
    QFETCH(QVariant, cell);
    QFETCH(QString, text);
    QFETCH(bool, null);
    QCOMPARE(CellText(cell), text);
    QCOMPARE(CellIsNull(cell), null);
}

void TestWorkbook::templatesAreWrittenOnceAndReadBack()
{
    const QString dir = m_dir.filePath(QStringLiteral("home/Excel"));
    QString error;
    QVERIFY2(WriteImportTemplates(dir, &error), qPrintable(error));
    for (ImportKind kind : {ImportKind::Goods, ImportKind::Customers, ImportKind::Employees}) {
        Workbook wb;
        const QString file = dir + QLatin1Char('/') + ImportTemplateFileName(kind);
        QVERIFY2(ReadWorkbook(file, &wb, &error), qPrintable(error));
        QCOMPARE(wb.sheets.size(), 1);
        QStringList titles;
        for (const QVariant &v : wb.sheets.first().rows.value(0))
            titles << v.toString();
        QCOMPARE(titles, ImportTemplateTitles(kind));
        QVERIFY(!QFile::exists(file + QStringLiteral(".part")));
    }
    QCOMPARE(ImportTemplateFileName(ImportKind::Customers), QStringLiteral("往来单位模板.xlsx"));

    // A template the user has changed is never replaced.
    const QString goods = dir + QLatin1Char('/') + ImportTemplateFileName(ImportKind::Goods);
    QVERIFY(writeBytes(goods, "mine"));
    QVERIFY(QFile::remove(dir + QLatin1Char('/') + ImportTemplateFileName(ImportKind::Employees)));
    QVERIFY2(WriteImportTemplates(dir, &error), qPrintable(error));
    QCOMPARE(readBytes(goods), QByteArray("mine"));
    QVERIFY(QFile::exists(dir + QLatin1Char('/') + ImportTemplateFileName(ImportKind::Employees)));

    // A folder that cannot be made is reported.
    QVERIFY(writeBytes(m_dir.filePath(QStringLiteral("plainfile")), "x"));
    QVERIFY(!WriteImportTemplates(m_dir.filePath(QStringLiteral("plainfile/Excel")), &error));
    QVERIFY(error.contains(QStringLiteral("无法创建")));
}

QTEST_GUILESS_MAIN(TestWorkbook)
#include "tst_workbook.moc"
