#include "importtemplates.h"
#include "sanitized.h"
#include "workbook.h"
#include "workbookreader.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <xlsxwriter.h>
#include <zlib.h>

#include <cmath>

namespace {

QString fixture(const QString &name)
{
    return qEnvironmentVariable("MVSALE_SOURCE_DIR") + QStringLiteral("/tests/masterdata/data/") + name;
}

// What a cell holds, in a word a table of cases can name.
QString kindOf(const QVariant &cell)
{
    if (CellIsNull(cell))
        return QStringLiteral("empty");
    switch (cell.typeId()) {
    case QMetaType::Double:
        return QStringLiteral("number");
    case QMetaType::QString:
        return QStringLiteral("text");
    case QMetaType::Bool:
        return QStringLiteral("bool");
    case QMetaType::QDate:
        return QStringLiteral("date");
    case QMetaType::QDateTime:
        return QStringLiteral("datetime");
    case QMetaType::QTime:
        return QStringLiteral("time");
    default:
        return QString::fromLatin1(cell.typeName());
    }
}

// "BC12" as a zero-based column and a row number.
bool parseCell(const QString &reference, int *column, int *row)
{
    int c = 0;
    qsizetype i = 0;
    for (; i < reference.size() && reference.at(i).isUpper(); ++i)
        c = c * 26 + (reference.at(i).unicode() - 'A' + 1);
    bool ok = false;
    *row = reference.mid(i).toInt(&ok);
    *column = c - 1;
    return ok && c > 0;
}

// The workbooks written by tools/make_test_workbooks.py, one for each way
// real spreadsheets come in, and what each must read as: its sheets, and
// cells as "sheet!A1|kind|text" (kind as kindOf names it, text as CellText
// gives it), or the refusal.
struct GeneratedCase {
    QString file;
    QStringList sheets;
    QStringList cells;
    QString refusal;
};

const QList<GeneratedCase> &generatedCaseTable()
{
    static const QList<GeneratedCase> all = [] {
        const QString locked = QStringLiteral("EXCEL文件设有密码保护，请先在EXCEL中取消密码后再导入。");
        const QStringList errors{"#NULL!", "#DIV/0!", "#VALUE!", "#REF!", "#NAME?", "#NUM!", "#N/A"};
        QStringList errorCells;
        for (int r = 0; r < errors.size(); ++r)
            for (const char *column : {"A", "B"})
                errorCells << QStringLiteral("错误!%1%2|text|%3")
                                  .arg(QLatin1String(column))
                                  .arg(r + 1)
                                  .arg(errors.at(r));
        const QStringList formulas{
            "商品!A2|text|S0001",  "商品!B2|text|6901234567892", "商品!C2|text|螺丝刀",
            "商品!F2|number|12.5", "商品!G2|bool|TRUE",          "商品!H2|text|#DIV/0!",
            "商品!A3|text|S0002",  "商品!C3|text|扳手",          "商品!F3|number|8",
            "商品!G3|empty|",      "商品!H3|bool|FALSE"};
        QStringList formulasXlsx;
        for (const QString &c : formulas)
            formulasXlsx << QString(c).replace(QStringLiteral("商品!"), QStringLiteral("Sheet1!"));
        // A formula's text of 9,000 characters, over a STRING and two CONTINUE records.
        const QString longText =
            QString(4000, QLatin1Char('L')) + QString(4000, QChar(0x957F)) + QString(1000, QLatin1Char('x'));
        const QStringList dates{
            "日期!A1|date|2024-02-29",  "日期!A2|date|2024-02-29",  "日期!A3|datetime|2024-02-29 12:00:00",
            "日期!A4|time|12:00:00",    "日期!A5|text|36:00",       "日期!A6|text|24:00:09",
            "日期!A7|time|00:01:00",    "日期!A8|date|1900-01-01",  "日期!A9|date|1900-02-28",
            "日期!A10|text|1900-02-29", "日期!A11|date|1900-03-01", "日期!A12|date|1900-01-02",
            "日期!A13|number|1234.5",   "日期!A14|number|-3.25",    "日期!A15|time|18:00:00"};
        const QStringList booleans{"Sheet1!A1|bool|TRUE", "Sheet1!A2|bool|FALSE", "Sheet1!B1|bool|TRUE",
                                   "Sheet1!B2|bool|FALSE"};
        const QStringList errorPrice{"商品!F2|number|5", "商品!F3|text|#N/A", "商品!C3|text|钳子"};
        const QStringList otherSheets{"数据!A1|text|编码", "数据!A2|number|7"};
        const QStringList emptyShared{"Sheet1!A1|text|名称", "Sheet1!A2|empty|", "Sheet1!B2|text|扳手",
                                      "Sheet1!A3|text|扳手"};
        const QStringList outside{"Sheet1!A1|number|1", "Sheet1!B2|number|2", "Sheet1!E5|number|5"};
        const QStringList tests{"Sheet1!A1|text|test", "Sheet1!A10|text|test", "Sheet1!A11|text|ok"};
        return QList<GeneratedCase>{
            {"formulas.xls", {"商品"}, formulas + QStringList{"商品!I2|text|" + longText}, {}},
            {"formulas.xlsx", {"Sheet1"}, formulasXlsx, {}},
            {"error-price.xls", {"商品"}, errorPrice, {}},
            {"error-price.xlsx", {"商品"}, errorPrice, {}},
            {"errors.xls", {"错误"}, errorCells, {}},
            {"errors.xlsx", {"错误"}, errorCells, {}},
            {"booleans.xls", {"Sheet1"}, booleans, {}},
            {"booleans.xlsx", {"Sheet1"}, booleans, {}},
            {"dates.xls", {"日期"}, dates, {}},
            {"dates.xlsx", {"日期"}, dates, {}},
            {"numbers.xls",
             {"Sheet1"},
             {"Sheet1!A1|number|12345", "Sheet1!A2|number|12.34", "Sheet1!A3|number|0.5",
              "Sheet1!A4|number|1", "Sheet1!B4|number|-7", "Sheet1!C4|number|2.5", "Sheet1!A5|number|1e-07"},
             {}},
            // The chart's own records (a title in A1, a number in F6) are no cells of the sheet.
            {"chart-in-sheet.xls",
             {"Sheet1"},
             {"Sheet1!A1|text|月份", "Sheet1!B2|number|3", "Sheet1!A3|text|二月", "Sheet1!B3|number|4",
              "Sheet1!F6|empty|"},
             {}},
            {"chart-in-sheet.xlsx", {"Sheet1"}, {"Sheet1!A1|text|月份", "Sheet1!B2|number|3"}, {}},
            {"chart-and-macro-sheets.xls", {"数据"}, otherSheets, {}},
            {"chart-and-macro-sheets.xlsx", {"数据"}, otherSheets, {}},
            {"password.xls", {}, {}, locked},
            {"password.xlsx", {}, {}, locked},
            {"empty-shared-string.xls", {"Sheet1"}, emptyShared, {}},
            {"empty-shared-string.xlsx", {"Sheet1"}, emptyShared, {}},
            {"outside-dimensions.xls", {"Sheet1"}, outside, {}},
            {"outside-dimensions.xlsx", {"Sheet1"}, outside, {}},
            {"excel5-gbk.xls",
             {"商品"},
             {"商品!A1|text|编码", "商品!B2|text|扳手", "商品!C2|number|8.5", "商品!D2|date|2024-02-29",
              "商品!E2|bool|TRUE", "商品!B3|text|钳子", "商品!D3|date|2024-03-01", "商品!E3|bool|FALSE"},
             {}},
            {"excel5-mac.xls",
             {"Feuille"},
             {"Feuille!A1|text|Café crème", "Feuille!A2|date|1904-01-01", "Feuille!A3|date|2023-08-24"},
             {}},
            {"stream-4096.xls", {"Sheet1"}, tests, {}},
            {"stream-mini.xls", {"Sheet1"}, tests, {}},
            {"empty-values.xlsx",
             {"Sheet1"},
             {"Sheet1!A2|text|0630996510285", "Sheet1!B2|empty|", "Sheet1!C2|number|2", "Sheet1!B3|empty|",
              "Sheet1!C3|empty|", "Sheet1!B4|text|04656-2020", "Sheet1!C4|number|12"},
             {}},
            {"escapes.xlsx",
             {"Sheet1"},
             {"Sheet1!A1|text|ABC\r\nDEF", "Sheet1!B1|text|keep_x000D_", "Sheet1!A2|text|中文",
              "Sheet1!B2|text|bad_x00G0_ and _x41_", "Sheet1!A3|text|行\n二", "Sheet1!B3|text|Tab\there"},
             {}},
        };
    }();
    return all;
}

bool writeBytes(const QString &file, const QByteArray &bytes)
{
    QFile f(file);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A small sheet as a grid: rows 1 to the last, each as wide as the widest.
QList<QVariantList> grid(const WorkbookSheet &sheet)
{
    QList<QVariantList> rows;
    const int last = sheet.rows.isEmpty() ? 0 : sheet.rows.last().number;
    for (int r = 1; r <= last; ++r) {
        QVariantList row;
        for (int c = 0; c < sheet.columnCount(); ++c)
            row << sheet.cell(r, c);
        rows << row;
    }
    return rows;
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

// A zip member as packed bytes, with what its headers claim.
struct Packed {
    QString name;
    QByteArray body;
    int method = 8; // 0 stored, 8 deflated
    quint32 size = 0;
    quint32 crc = 0;
};

QByteArray archive(const QList<Packed> &members)
{
    QByteArray out;
    QByteArray central;
    auto u16 = [](QByteArray &b, quint16 v) { b.append(char(v & 0xff)).append(char(v >> 8)); };
    auto u32 = [&](QByteArray &b, quint32 v) {
        u16(b, quint16(v & 0xffff));
        u16(b, quint16(v >> 16));
    };
    for (const Packed &m : members) {
        const QByteArray n = m.name.toUtf8();
        const quint32 offset = quint32(out.size());
        for (QByteArray *b : {&out, &central}) {
            u32(*b, b == &out ? 0x04034b50 : 0x02014b50);
            if (b == &central)
                u16(*b, 20);
            u16(*b, 20);
            u16(*b, 0);
            u16(*b, quint16(m.method));
            u32(*b, 0);
            u32(*b, m.crc);
            u32(*b, quint32(m.body.size()));
            u32(*b, m.size);
            u16(*b, quint16(n.size()));
            u16(*b, 0);
            if (b == &central) {
                u16(*b, 0);
                u16(*b, 0);
                u16(*b, 0);
                u32(*b, 0);
                u32(*b, offset);
            }
            *b += n;
            if (b == &out)
                *b += m.body;
        }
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

// Raw deflate data of `head`, `megabytes` MiB of `unit` repeated, and
// `tail`. The MiB is packed once and repeated: each piece ends on a full
// flush and stands alone, so a bomb of hundreds of megabytes is built in no
// time.
QByteArray deflatedRepeats(const QByteArray &head, const QByteArray &unit, const QByteArray &tail,
                           int megabytes)
{
    auto piece = [](const QByteArray &in) {
        z_stream zs{};
        deflateInit2(&zs, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
        QByteArray out(int(deflateBound(&zs, uLong(in.size()))) + 64, 0);
        zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
        zs.avail_in = uInt(in.size());
        zs.next_out = reinterpret_cast<Bytef *>(out.data());
        zs.avail_out = uInt(out.size());
        deflate(&zs, Z_FULL_FLUSH);
        out.resize(out.size() - zs.avail_out);
        deflateEnd(&zs);
        return out;
    };
    QByteArray out = head.isEmpty() ? QByteArray() : piece(head);
    out += piece(unit.repeated((1 << 20) / unit.size())).repeated(megabytes);
    if (!tail.isEmpty())
        out += piece(tail);
    return out + QByteArray("\x03\x00", 2); // a last, empty block
}

// An .xlsx of one sheet whose worksheet part is `sheet`, stored.
QByteArray bookWithSheet(const QByteArray &sheet, int sheets = 1)
{
    QByteArray names;
    QByteArray rels;
    for (int i = 1; i <= sheets; ++i) {
        names += "<sheet name=\"S" + QByteArray::number(i) + "\" sheetId=\"1\" r:id=\"rId1\"/>";
    }
    rels = R"(<Relationships><Relationship Id="rId1" Target="worksheets/sheet1.xml"/></Relationships>)";
    return storedZip(
        {{"xl/workbook.xml", "<workbook xmlns:r=\"r\"><sheets>" + names + "</sheets></workbook>"},
         {"xl/_rels/workbook.xml.rels", rels},
         {"xl/worksheets/sheet1.xml", sheet}});
}

QByteArray sheetOfCells(const QByteArray &rows)
{
    return "<worksheet><sheetData>" + rows + "</sheetData></worksheet>";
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
    void cellReferences_data();
    void cellReferences();
    void rowsAndCellsInAnyOrder();
    void zipBombs_data();
    void zipBombs();
    void limits_data();
    void limits();
    void serialDates_data();
    void serialDates();
    void numberFormats_data();
    void numberFormats();
    void everyGeneratedCaseIsChecked();
    void generatedCases_data();
    void generatedCases();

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
    const QList<QVariantList> rows = grid(*s);
    // The trailing row without values is no row.
    QCOMPARE(rows.size(), 3);
    QCOMPARE(s->columnCount(), 5);
    QCOMPARE(rows.at(0).at(1), QVariant(QStringLiteral("货品名称")));
    QCOMPARE(rows.at(1).at(0), QVariant(QStringLiteral("S0001")));
    QCOMPARE(rows.at(1).at(3).typeId(), QMetaType::Double);
    QCOMPARE(rows.at(1).at(3).toDouble(), 12.5);
    QCOMPARE(rows.at(1).at(4), QVariant(QDate(2024, 3, 15)));
    QCOMPARE(rows.at(2).at(0).typeId(), QMetaType::Double);
    QCOMPARE(CellText(rows.at(2).at(0)), QStringLiteral("1002"));
    QVERIFY(CellIsNull(rows.at(2).at(2)));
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
    const QList<QVariantList> rows = grid(s);
    QCOMPARE(rows.size(), 4);
    QCOMPARE(s.columnCount(), 5);
    QCOMPARE(rows.at(1).at(0), QVariant(QStringLiteral("0012")));
    QCOMPARE(rows.at(1).at(1), QVariant(QStringLiteral("螺丝 刀 ")));
    QCOMPARE(rows.at(1).at(2), QVariant(3.75)); // coloured number format is no date
    QCOMPARE(rows.at(1).at(3), QVariant(QDate(2023, 2, 28)));
    QCOMPARE(rows.at(1).at(4), QVariant(QDateTime(QDate(2023, 3, 1), QTime(13, 45, 30))));
    for (int c = 0; c < 5; ++c)
        QVERIFY(CellIsNull(rows.at(2).at(c)));
    QVERIFY(CellIsNull(rows.at(3).at(0)));
    QCOMPARE(rows.at(3).at(2), QVariant(true));
    QCOMPARE(grid(book.sheets.at(1)), QList<QVariantList>({QVariantList{42.0}}));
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
    QCOMPARE(grid(book.sheets.first()),
             QList<QVariantList>({QVariantList{QStringLiteral("货品 名称"), QDate(2024, 3, 15)}}));
    QVERIFY2(ReadWorkbook(rich, &book, &error), qPrintable(error));
    QCOMPARE(book.sheets.first().cell(1, 0), QVariant(QStringLiteral("不锈钢螺丝刀")));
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
    const QList<QVariantList> rows = grid(book.sheets.first());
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
        for (const QVariant &v : grid(wb.sheets.first()).value(0))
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

void TestWorkbook::cellReferences_data()
{
    QTest::addColumn<QString>("reference");
    QTest::addColumn<int>("row"); // where the value lands, when it reads
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("refusal");

    const QString invalid = QStringLiteral("无效或超出了EXCEL表格的范围（最多 1048576 行、16384 列）");
    const QString tooWide = QStringLiteral("超出了可导入的范围（最多 256 列，即 A 到 IV 列）");
    QTest::newRow("A1") << "A1" << 1 << 0 << QString();
    QTest::newRow("lower case") << "b2" << 2 << 1 << QString();
    QTest::newRow("leading zero") << "C007" << 7 << 2 << QString();
    QTest::newRow("last column imported") << "IV9" << 9 << 255 << QString();
    QTest::newRow("last row") << "A1048576" << 1048576 << 0 << QString();
    QTest::newRow("past IV") << "IW1" << 0 << 0 << "在单元格 IW1 有数据，" + tooWide;
    QTest::newRow("last cell of the grid")
        << "XFD1048576" << 0 << 0 << "在单元格 XFD1048576 有数据，" + tooWide;
    QTest::newRow("past XFD") << "XFE1" << 0 << 0 << "“XFE1”" + invalid;
    QTest::newRow("four letters") << "AAAA1" << 0 << 0 << "“AAAA1”" + invalid;
    QTest::newRow("seven letters") << "AAAAAAA1" << 0 << 0 << "“AAAAAAA1”" + invalid;
    QTest::newRow("thirty letters") << QString(30, QLatin1Char('Z')) + "1" << 0 << 0
                                    << "“" + QString(20, QLatin1Char('Z')) + "…”" + invalid;
    QTest::newRow("row 0") << "A0" << 0 << 0 << "“A0”" + invalid;
    QTest::newRow("past the last row") << "A1048577" << 0 << 0 << "“A1048577”" + invalid;
    QTest::newRow("ten digits") << "A4294967297" << 0 << 0 << "“A4294967297”" + invalid;
    QTest::newRow("digits first") << "1A" << 0 << 0 << "“1A”" + invalid;
    QTest::newRow("no row") << "A" << 0 << 0 << "“A”" + invalid;
    QTest::newRow("trailing letter") << "A1B" << 0 << 0 << "“A1B”" + invalid;
}

void TestWorkbook::cellReferences()
{
    QFETCH(QString, reference);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, refusal);
    // The cell sits in a row of the number its reference names, so only
    // the reference itself can be at fault.
    int rowNumber = 1;
    for (const QChar c : reference)
        if (c.isDigit()) {
            rowNumber = reference.mid(reference.indexOf(c)).toInt();
            break;
        }
    const QByteArray rowAttribute = rowNumber >= 1 && rowNumber <= 1048576
                                        ? " r=\"" + QByteArray::number(rowNumber) + "\""
                                        : QByteArray();
    const QByteArray book = bookWithSheet(
        sheetOfCells("<row" + rowAttribute + "><c r=\"" + reference.toUtf8() + "\"><v>7</v></c></row>"));
    Workbook wb;
    QString error;
    const bool read = ReadWorkbookData(book, QStringLiteral("/tmp/引用.xlsx"), &wb, &error);
    if (refusal.isEmpty()) {
        QVERIFY2(read, qPrintable(error));
        QCOMPARE(wb.sheets.first().cell(row, column), QVariant(7.0));
        QCOMPARE(wb.sheets.first().rows.size(), 1);
        QCOMPARE(wb.sheets.first().columnCount(), column + 1);
    } else {
        QVERIFY(!read);
        QVERIFY2(error.contains(refusal), qPrintable(error));
        QVERIFY2(error.contains(QStringLiteral("“引用.xlsx”")), qPrintable(error));
    }
}

void TestWorkbook::rowsAndCellsInAnyOrder()
{
    // Rows and cells out of order, a row given twice and a cell given twice
    // (the later one counts); rows without r follow the row before.
    const QByteArray book =
        bookWithSheet(sheetOfCells(R"(<row r="3"><c r="C3"><v>33</v></c><c r="A3"><v>31</v></c></row>)"
                                   R"(<row r="1"><c r="B1"><v>12</v></c></row>)"
                                   R"(<row><c><v>21</v></c><c r="C2"><v>23</v></c></row>)"
                                   R"(<row r="3"><c r="B3"><v>32</v></c><c r="C3"><v>34</v></c></row>)"));
    Workbook wb;
    QString error;
    QVERIFY2(ReadWorkbookData(book, QStringLiteral("order.xlsx"), &wb, &error), qPrintable(error));
    QCOMPARE(
        grid(wb.sheets.first()),
        (QList<QVariantList>{{QVariant(), 12.0, QVariant()}, {21.0, QVariant(), 23.0}, {31.0, 32.0, 34.0}}));
    QList<int> numbers;
    for (const WorkbookRow &r : wb.sheets.first().rows)
        numbers << r.number;
    QCOMPARE(numbers, (QList<int>{1, 2, 3}));
}

void TestWorkbook::zipBombs_data()
{
    QTest::addColumn<QByteArray>("book");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<int>("milliseconds"); // at most

    const QByteArray head = "<worksheet><sheetData><row><c t=\"inlineStr\"><is><t>";
    const QByteArray bomb = deflatedRepeats(head, " ", QByteArray(), 400);
    const quint32 mib = 1024 * 1024;
    const QByteArray workbook =
        R"(<workbook xmlns:r="r"><sheets><sheet name="S" r:id="rId1"/></sheets></workbook>)";
    const Packed book{
        QStringLiteral("xl/workbook.xml"), workbook, 0, quint32(workbook.size()),
        quint32(crc32(0, reinterpret_cast<const Bytef *>(workbook.constData()), uInt(workbook.size())))};
    auto sheet = [&](quint32 declared) {
        return archive({book, {QStringLiteral("xl/worksheets/sheet1.xml"), bomb, 8, declared, 0}});
    };
    // Refused before unpacking, or after a megabyte at most.
    QTest::newRow("400 MB, declared") << sheet(400 * mib) << QStringLiteral("解压后超过 256 MB") << 1000;
    QTest::newRow("400 MB, declared as 64 KB")
        << sheet(64 * 1024) << QStringLiteral("已损坏，无法读取") << 1000;
    QTest::newRow("400 MB, declared as 200 MB")
        << sheet(200 * mib) << QStringLiteral("是压缩时的 100 倍以上") << 1000;
    QTest::newRow("400 MB, declared as 10 MB")
        << sheet(10 * mib) << QStringLiteral("超过 1 MB 的连续文字") << 1000;

    // 15 MB of empty cells, honestly declared and under the size checked
    // for its ratio, named by two sheets: the second reading passes what
    // the small file may unpack to in all.
    const QByteArray cellsHead = "<worksheet><sheetData><row r=\"1\">";
    const QByteArray cell = "<c r=\"A1\"/>";
    const QByteArray cellsTail = "</row></sheetData></worksheet>";
    const QByteArray cells = deflatedRepeats(cellsHead, cell, cellsTail, 15);
    const QByteArray mibOfCells = cell.repeated(mib / cell.size());
    uLong cellsCrc = crc32(0, reinterpret_cast<const Bytef *>(cellsHead.constData()), uInt(cellsHead.size()));
    for (int i = 0; i < 15; ++i)
        cellsCrc =
            crc32(cellsCrc, reinterpret_cast<const Bytef *>(mibOfCells.constData()), uInt(mibOfCells.size()));
    cellsCrc =
        crc32(cellsCrc, reinterpret_cast<const Bytef *>(cellsTail.constData()), uInt(cellsTail.size()));
    const quint32 cellsSize = quint32(cellsHead.size() + 15 * mibOfCells.size() + cellsTail.size());
    const QByteArray twoSheets = R"(<workbook xmlns:r="r"><sheets><sheet name="A" r:id="rId1"/>)"
                                 R"(<sheet name="B" r:id="rId1"/></sheets></workbook>)";
    const QByteArray rels =
        R"(<Relationships><Relationship Id="rId1" Target="worksheets/s.xml"/></Relationships>)";
    auto stored = [](const QString &name, const QByteArray &data) {
        return Packed{
            name, data, 0, quint32(data.size()),
            quint32(crc32(0, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size())))};
    };
    QTest::newRow("15 MB read twice")
        << archive({stored(QStringLiteral("xl/workbook.xml"), twoSheets),
                    stored(QStringLiteral("xl/_rels/workbook.xml.rels"), rels),
                    {QStringLiteral("xl/worksheets/s.xml"), cells, 8, cellsSize, quint32(cellsCrc)}})
        << QStringLiteral("是压缩时的 100 倍以上") << 5000;
}

void TestWorkbook::zipBombs()
{
    QFETCH(QByteArray, book);
    QFETCH(QString, refusal);
    QFETCH(int, milliseconds);
    QElapsedTimer clock;
    clock.start();
    Workbook wb;
    QString error;
    QVERIFY(!ReadWorkbookData(book, QStringLiteral("bomb.xlsx"), &wb, &error));
    QVERIFY2(error.contains(refusal) && error.contains(QStringLiteral("bomb.xlsx")), qPrintable(error));
    QVERIFY2(clock.elapsed() < TestSanitized::milliseconds(milliseconds),
             qPrintable(QString::number(clock.elapsed())));
}

void TestWorkbook::limits_data()
{
    QTest::addColumn<QByteArray>("book");
    QTest::addColumn<QString>("refusal"); // empty: reads

    const QByteArray longest(32767, 'x');
    QTest::newRow("text of 32767 characters")
        << bookWithSheet(sheetOfCells("<row><c t=\"inlineStr\"><is><t>" + longest + "</t></is></c></row>"))
        << QString();
    QTest::newRow("text of 32768 characters")
        << bookWithSheet(
               sheetOfCells("<row><c t=\"inlineStr\"><is><t>" + longest + "</t><t>y</t></is></c></row>"))
        << QStringLiteral("单元格 A1 的文字超过 32767 个字");
    QTest::newRow("1000 sheets") << bookWithSheet(sheetOfCells("<row><c><v>1</v></c></row>"), 1000)
                                 << QString();
    QTest::newRow("1001 sheets") << bookWithSheet(sheetOfCells("<row><c><v>1</v></c></row>"), 1001)
                                 << QStringLiteral("的工作表超过 1000 个");
    QByteArray deep = "<worksheet><sheetData>";
    deep += QByteArray("<a>").repeated(200);
    QTest::newRow("nested 200 deep") << bookWithSheet(deep) << QStringLiteral("XML嵌套超过 100 层");
}

void TestWorkbook::limits()
{
    QFETCH(QByteArray, book);
    QFETCH(QString, refusal);
    Workbook wb;
    QString error;
    const bool read = ReadWorkbookData(book, QStringLiteral("limits.xlsx"), &wb, &error);
    if (refusal.isEmpty()) {
        QVERIFY2(read, qPrintable(error));
    } else {
        QVERIFY(!read);
        QVERIFY2(error.contains(refusal) && error.contains(QStringLiteral("limits.xlsx")), qPrintable(error));
    }
}

void TestWorkbook::serialDates_data()
{
    QTest::addColumn<double>("serial");
    QTest::addColumn<QDateTime>("expected"); // invalid: no day

    QTest::newRow("time of day only") << 0.5 << QDateTime(QDate(1899, 12, 30), QTime(12, 0));
    // Excel's calendar has a 29 February 1900: days before it count from
    // 1899-12-31, and it is no day at all.
    QTest::newRow("day 1") << 1.0 << QDateTime(QDate(1900, 1, 1), QTime(0, 0));
    QTest::newRow("day 59, noon") << 59.5 << QDateTime(QDate(1900, 2, 28), QTime(12, 0));
    QTest::newRow("day 60") << 60.0 << QDateTime();
    QTest::newRow("day 60, evening") << 60.75 << QDateTime();
    QTest::newRow("day 61") << 61.0 << QDateTime(QDate(1900, 3, 1), QTime(0, 0));
    QTest::newRow("2024-02-29") << 45351.0 << QDateTime(QDate(2024, 2, 29), QTime(0, 0));
    QTest::newRow("last second rounds up") << 45351.999999999 << QDateTime(QDate(2024, 3, 1), QTime(0, 0));
    QTest::newRow("9999-12-31 noon") << 2958465.5 << QDateTime(QDate(9999, 12, 31), QTime(12, 0));
    QTest::newRow("10000-01-01") << 2958466.0 << QDateTime();
    QTest::newRow("negative") << -1.0 << QDateTime();
    QTest::newRow("two billion days") << 2e9 << QDateTime();
    QTest::newRow("1e300") << 1e300 << QDateTime();
    QTest::newRow("not a number") << std::nan("") << QDateTime();
    QTest::newRow("infinity") << HUGE_VAL << QDateTime();
}

void TestWorkbook::serialDates()
{
    QFETCH(double, serial);
    QFETCH(QDateTime, expected);
    QCOMPARE(ExcelSerialToDateTime(serial), expected);
}

void TestWorkbook::numberFormats_data()
{
    QTest::addColumn<QString>("code"); // empty: the built-in format `builtin`
    QTest::addColumn<int>("builtin");
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("date1904");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");

    QTest::newRow("General") << "General" << 0 << 1234.5 << false << "number"
                             << "1234.5";
    QTest::newRow("scientific") << "0.00E+00" << 0 << 1234.5 << false << "number"
                                << "1234.5";
    QTest::newRow("coloured") << "[Red]#,##0.00;[Blue]-#,##0.00" << 0 << -2.0 << false << "number"
                              << "-2";
    QTest::newRow("text format") << "@" << 0 << 7.0 << false << "number"
                                 << "7";
    QTest::newRow("quoted letters") << "0.00\" 天 d\"" << 0 << 3.0 << false << "number"
                                    << "3";
    QTest::newRow("built-in 14") << "" << 14 << 45351.0 << false << "date"
                                 << "2024-02-29";
    QTest::newRow("built-in 22") << "" << 22 << 45351.25 << false << "datetime"
                                 << "2024-02-29 06:00:00";
    QTest::newRow("built-in 31, Chinese date") << "" << 31 << 45351.0 << false << "date"
                                               << "2024-02-29";
    QTest::newRow("built-in 32, Chinese time") << "" << 32 << 0.25 << false << "time"
                                               << "06:00:00";
    QTest::newRow("built-in 46, duration") << "" << 46 << 1.25 << false << "text"
                                           << "30:00:00";
    QTest::newRow("built-in 2, a number") << "" << 2 << 0.25 << false << "number"
                                          << "0.25";
    QTest::newRow("month and year") << "mmm-yy" << 0 << 45351.0 << false << "date"
                                    << "2024-02-29";
    QTest::newRow("locale and Chinese") << "[$-804]yyyy\"年\"m\"月\"" << 0 << 45351.0 << false << "date"
                                        << "2024-02-29";
    QTest::newRow("minutes, not months") << "h:mm AM/PM" << 0 << 0.75 << false << "time"
                                         << "18:00:00";
    QTest::newRow("minutes before seconds") << "mm:ss" << 0 << 0.5 / 24 << false << "time"
                                            << "00:30:00";
    QTest::newRow("time of a later day") << "h:mm;@" << 0 << 45351.25 << false << "datetime"
                                         << "2024-02-29 06:00:00";
    QTest::newRow("1900: day 0 is no day") << "yyyy-mm-dd" << 0 << 0.0 << false << "time"
                                           << "00:00:00";
    QTest::newRow("1900: 29 February") << "yyyy-mm-dd hh:mm" << 0 << 60.5 << false << "text"
                                       << "1900-02-29 12:00:00";
    QTest::newRow("1904: day 0 is a day") << "yyyy-mm-dd" << 0 << 0.0 << true << "date"
                                          << "1904-01-01";
    QTest::newRow("1904: a time") << "hh:mm" << 0 << 0.5 << true << "time"
                                  << "12:00:00";
    QTest::newRow("1904: 29 February 1904") << "yyyy-mm-dd" << 0 << 59.0 << true << "date"
                                            << "1904-02-29";
    QTest::newRow("no day past 9999") << "yyyy-mm-dd" << 0 << 3e6 << false << "number"
                                      << "3000000";
    QTest::newRow("no day before 1900") << "yyyy-mm-dd" << 0 << -1.0 << false << "number"
                                        << "-1";
    QTest::newRow("hours elapsed") << "[h]:mm" << 0 << 1.5 << false << "text"
                                   << "36:00";
    QTest::newRow("minutes elapsed") << "[mm]:ss" << 0 << 0.5 << false << "text"
                                     << "720:00";
    QTest::newRow("seconds elapsed") << "[s]" << 0 << 1.0 / 24 << false << "text"
                                     << "3600";
    QTest::newRow("rounded to the minute") << "[h]:mm" << 0 << 2.0 / 24 + 59.6 / 86400 << false << "text"
                                           << "2:01";
    QTest::newRow("hundredths of a second") << "[h]:mm:ss.00" << 0 << 1.0 + 1.5 / 86400 << false << "text"
                                            << "24:00:01.50";
    QTest::newRow("negative duration") << "[h]:mm" << 0 << -0.25 << false << "text"
                                       << "-6:00";
    QTest::newRow("own negative section") << "[h]:mm;\"minus \"[h]:mm" << 0 << -0.25 << false << "text"
                                          << "minus 6:00";
    QTest::newRow("duration with words") << "[h]\"小时\"mm\"分\"" << 0 << 1.5 << false << "text"
                                         << "36小时00分";
    QTest::newRow("duration past counting") << "[h]:mm" << 0 << 1e300 << false << "number"
                                            << "1e+300";
    QTest::newRow("date of infinity") << "yyyy-mm-dd" << 0 << HUGE_VAL << false << "text"
                                      << "#NUM!";
}

void TestWorkbook::numberFormats()
{
    QFETCH(QString, code);
    QFETCH(int, builtin);
    QFETCH(double, value);
    QFETCH(bool, date1904);
    QFETCH(QString, kind);
    QFETCH(QString, text);
    const WorkbookReading::NumberFormat format =
        code.isEmpty() ? WorkbookReading::builtinNumberFormat(builtin) : WorkbookReading::numberFormat(code);
    const QVariant cell = WorkbookReading::formattedNumber(value, format, date1904);
    QCOMPARE(kindOf(cell), kind);
    QCOMPARE(CellText(cell), text);
}

void TestWorkbook::everyGeneratedCaseIsChecked()
{
    // A file the generator writes without a case here would never be read.
    QStringList named;
    for (const GeneratedCase &c : generatedCaseTable())
        named << c.file;
    const QStringList files = QDir(fixture(QStringLiteral("cases"))).entryList(QDir::Files, QDir::Name);
    QVERIFY(files.size() >= 20);
    for (const QString &file : files)
        QVERIFY2(named.contains(file), qPrintable(file + QStringLiteral(" has no case")));
}

void TestWorkbook::generatedCases_data()
{
    QTest::addColumn<QStringList>("sheets");
    QTest::addColumn<QStringList>("cells");
    QTest::addColumn<QString>("refusal");
    for (const GeneratedCase &c : generatedCaseTable())
        QTest::newRow(qPrintable(c.file)) << c.sheets << c.cells << c.refusal;
}

void TestWorkbook::generatedCases()
{
    QFETCH(QStringList, sheets);
    QFETCH(QStringList, cells);
    QFETCH(QString, refusal);
    const QString name = QString::fromUtf8(QTest::currentDataTag());
    Workbook wb;
    QString error;
    const bool read = ReadWorkbook(fixture(QStringLiteral("cases/") + name), &wb, &error);
    if (!refusal.isEmpty()) {
        QVERIFY(!read);
        QCOMPARE(error, refusal);
        return;
    }
    QVERIFY2(read, qPrintable(error));
    QCOMPARE(wb.sheetNames(), sheets);
    for (const QString &expected : cells) {
        const QStringList parts = expected.split(QLatin1Char('|'));
        QCOMPARE(parts.size(), 3);
        const QString sheetName = parts.at(0).section(QLatin1Char('!'), 0, 0);
        int column = 0;
        int row = 0;
        QVERIFY2(parseCell(parts.at(0).section(QLatin1Char('!'), 1), &column, &row), qPrintable(expected));
        const WorkbookSheet *sheet = wb.sheet(sheetName);
        QVERIFY2(sheet, qPrintable(expected));
        const QVariant cell = sheet->cell(row, column);
        QVERIFY2(
            kindOf(cell) == parts.at(1) && CellText(cell) == parts.at(2),
            qPrintable(QStringLiteral("%1: %2 “%3”").arg(expected, kindOf(cell), CellText(cell).left(60))));
    }
}

QTEST_GUILESS_MAIN(TestWorkbook)
#include "tst_workbook.moc"
