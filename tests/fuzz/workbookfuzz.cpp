// A bounded mutation run of the workbook readers and the import behind them.
//
// Spreadsheets come from outside: anything a user picks in the import dialog
// reaches ReadWorkbook and then MasterImport. This program takes good and
// hostile workbooks as seeds, derives mutants from them (bit flips,
// interesting numbers, inserted, deleted and repeated chunks; for .xlsx also
// changes inside the unpacked XML parts and to the zip archive around them;
// for .xls changes to the fields of known BIFF records), and feeds each one
// to the readers and to the import of goods, customers or employees into an
// in-memory account set.
//
// Mutant N of a run depends only on the seed files and --seed, so a finding
// is reproduced with --replay N (--save keeps the mutant, --verbose tells
// what each one came to). A run ends after --seconds. It fails (exit
// code 1) on a crash or a sanitizer report (built with MVSALE_SANITIZE), on an
// input that takes longer than --input-seconds or makes the process larger
// than --memory-mb, on a refusal that comes without a message, and on a
// workbook read that breaks what workbook.h promises of one (rows and cells
// in order, each holding a value, within the limits). The input at fault is
// kept in the --crashes folder.

#include "importer.h"
#include "schema.h"
#include "sqldialect.h"
#include "workbook.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <xlsxwriter.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
// Set when built with AddressSanitizer, whether detected by GCC's macro or by Clang's feature
// test. It chooses the sanitizer death callback over the signal handlers below.
#define MVSALE_FUZZ_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MVSALE_FUZZ_ASAN 1
#endif
#endif

#ifdef MVSALE_FUZZ_ASAN
#include <sanitizer/common_interface_defs.h>

// One allocation far beyond anything a few kilobytes of workbook may ask for
// is a finding in itself, reported where it happens; ASAN_OPTIONS still
// overrides.
extern "C" const char *__asan_default_options()
{
    // With allocator_may_return_null=0, an allocation over the limit ends the process with a
    // report instead of returning null, so the death callback gets to keep the input.
    return "max_allocation_size_mb=1024:allocator_may_return_null=0";
}
#endif

namespace {

// ------------------------------------------------------------------ random

// splitmix64: the same numbers from the same seed with every compiler and
// library, unlike the standard distributions.
class Rng {
public:
    explicit Rng(quint64 seed) : m_state(seed) {}
    // Adds a fixed increment to the state and mixes the sum with two xor-shift multiplies. The
    // state alone determines every output, so equal seeds give equal streams.
    quint64 next()
    {
        quint64 z = (m_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // 0 .. n-1 (0 when n is 0).
    qsizetype below(qsizetype n) { return n > 0 ? qsizetype(next() % quint64(n)) : 0; }
    // About one chance in n; for n of 0 or less, below returns 0, so this is always true.
    bool oneIn(int n) { return below(n) == 0; }

private:
    quint64 m_state;
};

// ------------------------------------------------------------------ zip

quint16 le16(const QByteArray &b, qsizetype at)
{
    return quint16(quint8(b[at]) | quint8(b[at + 1]) << 8);
}

quint32 le32(const QByteArray &b, qsizetype at)
{
    // Two little-endian halves, low half first.
    return quint32(le16(b, at)) | quint32(le16(b, at + 2)) << 16;
}

void put16(QByteArray &b, quint16 v)
{
    // Appends the low byte first.
    b.append(char(v & 0xff)).append(char(v >> 8));
}

void put32(QByteArray &b, quint32 v)
{
    put16(b, quint16(v & 0xffff));
    put16(b, quint16(v >> 16));
}

// Overwrites four bytes in place, so at+3 must lie inside b; mutateXlsx checks at+4 <= size first.
void set32(QByteArray &b, qsizetype at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xff);
}

struct ZipMember {
    QByteArray name;
    QByteArray data; // unpacked
};

// A member packed beforehand, with the size and checksum of what it unpacks to.
struct Packed {
    QByteArray body;
    quint32 size = 0;
    quint32 crc = 0;
};

// The members of a well-formed archive (seeds only); nothing for anything else.
std::optional<QList<ZipMember>> unzip(const QByteArray &zip)
{
    const qsizetype size = zip.size();
    // Too short for the 22-byte end record, or not starting with a local header signature, means
    // no members.
    if (size < 22 || le32(zip, 0) != 0x04034b50u)
        return std::nullopt;
    qsizetype eocd = -1;
    // Searches backwards from the last place the end record can start, allowing up to 65535 bytes
    // of comment after it. The match nearest the end wins.
    for (qsizetype at = size - 22; at >= 0 && at >= size - 22 - 65535; --at)
        if (le32(zip, at) == 0x06054b50u) {
            eocd = at;
            break;
        }
    if (eocd < 0)
        return std::nullopt;
    QList<ZipMember> members;
    // The end record's fields at +16 and +10 give where the central directory starts and how many
    // entries it lists.
    qsizetype at = le32(zip, eocd + 16);
    for (int i = 0, count = le16(zip, eocd + 10); i < count; ++i) {
        if (at + 46 > size || le32(zip, at) != 0x02014b50u)
            return std::nullopt;
        const quint16 method = le16(zip, at + 10);
        const quint32 packed = le32(zip, at + 20);
        const quint32 unpacked = le32(zip, at + 24);
        const int nameLen = le16(zip, at + 28);
        const qsizetype local = le32(zip, at + 42);
        // Refuses any member that claims more than 64 MB unpacked, so a seed cannot make this
        // allocate without bound.
        if (at + 46 + nameLen > size || local + 30 > size || unpacked > 64u * 1024 * 1024)
            return std::nullopt;
        ZipMember m;
        m.name = zip.mid(at + 46, nameLen);
        // The data follows the 30-byte local header and its own name and extra lengths, which are
        // read from the local header rather than the central entry.
        const qsizetype start = local + 30 + le16(zip, local + 26) + le16(zip, local + 28);
        if (start + qsizetype(packed) > size)
            return std::nullopt;
        // Only stored (0) and deflated (8) members are taken; any other method refuses the
        // archive.
        if (method == 0) {
            m.data = zip.mid(start, packed);
        } else if (method == 8) {
            m.data.resize(qsizetype(unpacked));
            z_stream zs{};
            // Negative window bits select raw deflate with no zlib header, the form zip members
            // use.
            if (inflateInit2(&zs, -MAX_WBITS) != Z_OK)
                return std::nullopt;
            zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zip.constData() + start));
            zs.avail_in = packed;
            zs.next_out = reinterpret_cast<Bytef *>(m.data.data());
            zs.avail_out = unpacked;
            const int rc = inflate(&zs, Z_FINISH);
            inflateEnd(&zs);
            // The stream must end exactly at the declared size; otherwise the whole archive is
            // refused.
            if (rc != Z_STREAM_END || zs.total_out != unpacked)
                return std::nullopt;
        } else {
            return std::nullopt;
        }
        members << m;
        // Steps to the next central entry: 46 fixed bytes plus the name, extra and comment
        // lengths.
        at += 46 + nameLen + le16(zip, at + 30) + le16(zip, at + 32);
    }
    return members;
}

QByteArray rawDeflate(const QByteArray &data, int level)
{
    z_stream zs{};
    if (deflateInit2(&zs, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    // deflateBound is zlib's upper bound for one Z_FINISH call, so a single deflate call
    // completes; the buffer is then cut to the bytes written.
    QByteArray out(qsizetype(deflateBound(&zs, uLong(data.size()))), Qt::Uninitialized);
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = uInt(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(qsizetype(zs.total_out));
    deflateEnd(&zs);
    return out;
}

// An archive with correct checksums, so that a reader that checks them still
// reaches the mutated XML. Members packed beforehand (the inflation bomb)
// are passed in `packed` by name.
QByteArray zipOf(const QList<ZipMember> &members, bool deflated, const QHash<QByteArray, Packed> &packed = {})
{
    QByteArray out;
    QByteArray central;
    for (const ZipMember &m : members) {
        QByteArray body;
        // The unpacked size and checksum go into both headers, so a reader that checks them
        // accepts the archive and gets to the XML.
        quint32 unpackedSize = quint32(m.data.size());
        quint32 crc =
            quint32(crc32(0, reinterpret_cast<const Bytef *>(m.data.constData()), uInt(m.data.size())));
        quint16 method = deflated ? 8 : 0;
        // A prepacked member keeps its own body, size and checksum and is always deflated,
        // whatever `deflated` says.
        if (const auto it = packed.constFind(m.name); it != packed.cend()) {
            body = it->body;
            unpackedSize = it->size;
            crc = it->crc;
            method = 8;
        } else {
            body = deflated ? rawDeflate(m.data, 6) : m.data;
        }
        const quint32 offset = quint32(out.size());
        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, 0);
        put16(out, method);
        // Time and date are written as zero, so equal members give equal bytes and a replay
        // rebuilds the same archive.
        put32(out, 0);
        put32(out, crc);
        put32(out, quint32(body.size()));
        put32(out, unpackedSize);
        put16(out, quint16(m.name.size()));
        put16(out, 0);
        out += m.name + body;
        // The central entry repeats the local fields, with zero extra, comment, disk and attribute
        // fields, and ends with the local header's offset.
        put32(central, 0x02014b50);
        put16(central, 20);
        put16(central, 20);
        put16(central, 0);
        put16(central, method);
        put32(central, 0);
        put32(central, crc);
        put32(central, quint32(body.size()));
        put32(central, unpackedSize);
        put16(central, quint16(m.name.size()));
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, 0);
        put32(central, offset);
        central += m.name;
    }
    const quint32 centralAt = quint32(out.size());
    out += central;
    // The end record: zero disk numbers, the entry count twice, the central directory's size and
    // offset, and no comment.
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, quint16(members.size()));
    put16(out, quint16(members.size()));
    put32(out, quint32(central.size()));
    put32(out, centralAt);
    put16(out, 0);
    return out;
}

// ------------------------------------------------------------------ seeds

struct Seed {
    QString name;
    QByteArray bytes;
    // Set only when unzip could take the seed apart; makeMutant then mutates its members rather
    // than its bytes.
    std::optional<QList<ZipMember>> members; // .xlsx seeds
};

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // Empty when the file cannot be opened; loadSeeds skips empty seeds.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // True only when the whole buffer was written.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// A workbook as Excel writes it: shared strings, a date style, numbers,
// Booleans, a formula with its cached value, two sheets.
bool writeXlsxWriterSeed(const QString &path)
{
    // libxlsxwriter writes the file on workbook_close, whose result decides the return value.
    lxw_workbook *wb = workbook_new(path.toLocal8Bit().constData());
    if (!wb)
        return false;
    lxw_format *date = workbook_add_format(wb);
    format_set_num_format(date, "yyyy-mm-dd");
    lxw_format *stamp = workbook_add_format(wb);
    format_set_num_format(stamp, "yyyy/m/d h:mm");
    lxw_worksheet *goods = workbook_add_worksheet(wb, "货品");
    const char *titles[] = {"编码", "条码", "名称", "规格", "单位", "单价", "备注"};
    for (int c = 0; c < 7; ++c)
        worksheet_write_string(goods, 0, lxw_col_t(c), titles[c], nullptr);
    for (int r = 1; r <= 6; ++r) {
        const QByteArray code = QStringLiteral("S%1").arg(r, 3, 10, QLatin1Char('0')).toUtf8();
        worksheet_write_string(goods, lxw_row_t(r), 0, code.constData(), nullptr);
        // Barcodes of thirteen digits are stored as numbers, not text.
        worksheet_write_number(goods, lxw_row_t(r), 1, 6900000000000.0 + r, nullptr);
        worksheet_write_string(goods, lxw_row_t(r), 2, r % 2 ? "螺丝刀" : "扳手 10寸", nullptr);
        worksheet_write_boolean(goods, lxw_row_t(r), 3, r % 2, nullptr);
        worksheet_write_string(goods, lxw_row_t(r), 4, "把", nullptr);
        worksheet_write_number(goods, lxw_row_t(r), 5, 12.5 * r, nullptr);
        // Rows alternate between February 28 and 29 of 2024, both valid since 2024 is a leap year.
        lxw_datetime dt{2024, 2, 28 + r % 2, r, 30, 0};
        // Rows 3 and 6 (r % 3 == 0) get the date-and-time format; the others get the plain date.
        worksheet_write_datetime(goods, lxw_row_t(r), 6, &dt, r % 3 ? date : stamp);
    }
    // The cached value 262.5 is the sum of 12.5*r for r = 1..6.
    worksheet_write_formula_num(goods, 7, 5, "=SUM(F2:F7)", nullptr, 262.5);
    lxw_worksheet *people = workbook_add_worksheet(wb, "职员");
    const char *staff[] = {"工号", "姓名", "电话", "地址", "入职日期", "备注"};
    for (int c = 0; c < 6; ++c)
        worksheet_write_string(people, 0, lxw_col_t(c), staff[c], nullptr);
    lxw_datetime joined{2019, 12, 31, 0, 0, 0};
    worksheet_write_string(people, 1, 0, "E01", nullptr);
    worksheet_write_string(people, 1, 1, "张三", nullptr);
    worksheet_write_datetime(people, 1, 4, &joined, date);
    worksheet_write_string(people, 2, 0, "E02", nullptr);
    worksheet_write_string(people, 2, 1, "李四", nullptr);
    // A date written as text for a day that does not exist, for the employee import to meet.
    worksheet_write_string(people, 2, 4, "2020-02-30", nullptr);
    return workbook_close(wb) == LXW_NO_ERROR;
}

// What other writers produce: inline and rich strings with phonetic guides,
// cells without references, typed cells (str, b, d, e), a 1904 date system
// and a custom date format.
QList<ZipMember> handWrittenSeed()
{
    // Every part is kept uncompressed here; zipOf packs them.
    auto m = [](const char *name, const char *xml) { return ZipMember{QByteArray(name), QByteArray(xml)}; };
    // Among other things: sheet1 is targeted relatively and sheet2 by an absolute path, the third
    // cell of row 1 has no reference, row 3 has no number, and row 5 skips row 4.
    return {
        m("[Content_Types].xml",
          R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/></Types>)"),
        m("_rels/.rels",
          R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)"),
        m("xl/workbook.xml",
          R"(<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><workbookPr date1904="1"/><sheets><sheet name="客户" sheetId="1" r:id="rId1"/><sheet name="空表" sheetId="2" r:id="rId2"/></sheets></workbook>)"),
        m("xl/_rels/workbook.xml.rels",
          R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="/xl/worksheets/sheet2.xml"/><Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/><Relationship Id="rId4" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/></Relationships>)"),
        m("xl/sharedStrings.xml",
          R"(<?xml version="1.0"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="3" uniqueCount="3"><si><t>编码</t></si><si><r><t>名</t></r><r><rPr><b/></rPr><t xml:space="preserve">称 </t></r><rPh sb="0" eb="1"><t>ミョウ</t></rPh></si><si><t/></si></sst>)"),
        m("xl/styles.xml",
          R"(<?xml version="1.0"?><styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><numFmts count="1"><numFmt numFmtId="170" formatCode="yyyy&quot;年&quot;m&quot;月&quot;d&quot;日&quot;;@"/></numFmts><cellXfs count="3"><xf numFmtId="0"/><xf numFmtId="14" applyNumberFormat="1"/><xf numFmtId="170" applyNumberFormat="1"/></cellXfs></styleSheet>)"),
        m("xl/worksheets/sheet1.xml",
          R"(<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><dimension ref="A1:F5"/><sheetData><row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c><c t="s"><v>2</v></c><c r="F1" t="inlineStr"><is><t>备注</t></is></c></row><row r="2"><c r="A2" t="str"><v>C001</v></c><c r="B2" t="inlineStr"><is><r><t>甲</t></r><r><t>公司</t></r></is></c><c r="C2" s="1"><v>45000</v></c><c r="D2" t="b"><v>1</v></c><c r="E2" t="e"><v>#N/A</v></c><c r="F2" s="2"><v>45000.75</v></c></row><row><c t="d"><v>2024-02-29T23:59:59</v></c><c><v>-1.5E+3</v></c></row><row r="5" spans="1:3"><c r="C5"><f>A1</f><v>3</v></c></row></sheetData></worksheet>)"),
        m("xl/worksheets/sheet2.xml",
          R"(<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData/></worksheet>)"),
    };
}

// ------------------------------------------------------------------ mutations

const quint32 Interesting32[] = {0,        1,       0x7f,       0x80,       0xff,       0x100,
                                 0x3fff,   0x4000,  0x7fff,     0x8000,     0xffff,     0x10000,
                                 0x100000, 0xfffff, 0x7fffffff, 0x80000000, 0xfffffffe, 0xffffffff};

// Replacement texts for numeric values in XML: signs, exponents, spellings of NaN and infinity,
// and values around power-of-two boundaries.
const char *const InterestingNumbers[] = {"0",          "-1",         "1",           "255",
                                          "256",        "65535",      "65536",       "16384",
                                          "16385",      "1048576",    "1048577",     "2147483647",
                                          "2147483648", "4294967296", "-2147483649", "99999999999999999999",
                                          "1e308",      "-1e308",     "NaN",         "inf",
                                          "1.5",        "-0",         "2958466",     "0.0000001"};

// Replacement values for r attributes, some well formed and some not, including a range.
const char *const HostileReferences[] = {
    "XFD1048576", "XFE1", "AAAAAAA1", "ZZZZZZZZZZ1", "A0",   "A-1",   "A99999999999", "",
    "1A",         "a1",   "A1048577", "XFD1",        "$A$1", "A1:B2", "AZ2147483648"};

// Replacement values for t attributes, including unknown ones.
const char *const CellTypes[] = {"s", "str", "inlineStr", "b", "d", "e", "n", "", "zz"};

// Changes bytes without regard to what they mean.
void mutateBytes(QByteArray &b, Rng &rng)
{
    // An empty buffer gets one random byte, so every call changes something.
    if (b.isEmpty()) {
        b.append(char(rng.next()));
        return;
    }
    const qsizetype at = rng.below(b.size());
    switch (rng.below(8)) {
    case 0:
        // Flips one bit.
        b[at] = char(b[at] ^ (1 << rng.below(8)));
        break;
    case 1: {
        const char bytes[] = {0, char(0xff), 0x7f, char(0x80), '<', '>', '"', '&', '\n'};
        b[at] = bytes[rng.below(sizeof bytes)];
        break;
    }
    // Drawn two times in eight: writes the low 2 or 4 bytes of an interesting value little-endian,
    // stopping at the end of b.
    case 2:
    case 3: {
        const quint32 v = Interesting32[rng.below(std::size(Interesting32))];
        const int width = rng.below(2) ? 4 : 2;
        for (int i = 0; i < width && at + i < b.size(); ++i)
            b[at + i] = char((v >> (8 * i)) & 0xff);
        break;
    }
    case 4: {
        // Inserts 1 to 16 bytes: half the time one random byte repeated, otherwise each byte
        // random.
        QByteArray extra(1 + rng.below(16), char(rng.next()));
        if (rng.oneIn(2))
            for (char &c : extra)
                c = char(rng.next());
        b.insert(at, extra);
        break;
    }
    case 5:
        // Deletes 1 to 64 bytes, never past the end, since the count is capped at b.size()-at.
        b.remove(at, 1 + rng.below(qMin<qsizetype>(64, b.size() - at)));
        break;
    // Takes a chunk of up to 256 bytes and inserts 1 to 8 copies of it anywhere, the end included,
    // since `to` may equal b.size().
    case 6: {
        const qsizetype len = 1 + rng.below(qMin<qsizetype>(256, b.size() - at));
        const QByteArray chunk = b.mid(at, len);
        const qsizetype copies = 1 + rng.below(8);
        const qsizetype to = rng.below(b.size() + 1);
        b.insert(to, chunk.repeated(copies));
        break;
    }
    // Copies a chunk of up to 64 bytes over another place, without growing b. The chunk is a copy,
    // so overlapping source and target do not interfere.
    default: {
        const qsizetype len = 1 + rng.below(qMin<qsizetype>(64, b.size() - at));
        const QByteArray chunk = b.mid(at, len);
        const qsizetype to = rng.below(b.size());
        for (qsizetype i = 0; i < chunk.size() && to + i < b.size(); ++i)
            b[to + i] = chunk[i];
        break;
    }
    }
}

// Positions of every occurrence of needle in hay.
QList<qsizetype> occurrences(const QByteArray &hay, const QByteArray &needle)
{
    QList<qsizetype> at;
    // The search resumes one byte after each hit, so overlapping hits count. The list stops at
    // 4096 hits to bound the pick lists for large parts.
    for (qsizetype i = hay.indexOf(needle); i >= 0 && at.size() < 4096; i = hay.indexOf(needle, i + 1))
        at << i;
    return at;
}

// Replaces the value of one attribute name="..." with value.
bool replaceAttribute(QByteArray &xml, const QByteArray &attr, const QByteArray &value, Rng &rng)
{
    // The leading space and the =" make only an attribute named exactly attr match; for example, "
    // r=\"" does not match ref.
    const QList<qsizetype> at = occurrences(xml, ' ' + attr + "=\"");
    if (at.isEmpty())
        return false;
    // start is just past the opening quote: one space, the name, = and the quote give
    // attr.size()+3.
    const qsizetype start = at[rng.below(at.size())] + attr.size() + 3;
    const qsizetype end = xml.indexOf('"', start);
    // An unclosed quote leaves xml unchanged and reports false.
    if (end < 0)
        return false;
    xml.replace(start, end - start, value);
    return true;
}

// Repeats one element (with its content) many times where it stands.
bool repeatElement(QByteArray &xml, const QByteArray &tag, Rng &rng)
{
    const QList<qsizetype> at = occurrences(xml, '<' + tag);
    if (at.isEmpty())
        return false;
    const qsizetype start = at[rng.below(at.size())];
    const QByteArray close = "</" + tag + '>';
    qsizetype end = xml.indexOf(close, start);
    // The element ends at its own /> when that comes before its first >, otherwise after its
    // closing tag. When there is neither, end stays -1 and nothing changes.
    const qsizetype selfClose = xml.indexOf("/>", start);
    const qsizetype open = xml.indexOf('>', start);
    if (selfClose >= 0 && selfClose < open)
        end = selfClose + 2;
    else if (end >= 0)
        end += close.size();
    if (end <= start)
        return false;
    const qsizetype copies[] = {2, 10, 100, 1000, 5000};
    // The copies go right after the original, up to 5000 of them, for counts of rows, cells or
    // strings far above the seed's.
    xml.insert(end, xml.mid(start, end - start).repeated(copies[rng.below(std::size(copies))]));
    return true;
}

// One change for mutateXml; false when the part has nothing it applies to.
bool mutateXmlOnce(QByteArray &xml, Rng &rng)
{
    // Mostly changes of values, which leave the XML well formed; a few that
    // break it or bring entities, which the reader must refuse.
    const int kinds[] = {0, 0, 0, 1, 1, 1, 2, 2, 3, 4, 4, 5, 6};
    // The kinds list weights the choices: numbers and references three each, repeats and types two
    // each, and entities, truncation and raw bytes one each, out of 13.
    switch (kinds[rng.below(std::size(kinds))]) {
    case 0: { // a number that is a value (element text or attribute) becomes an interesting one
        QList<qsizetype> digits;
        // Only digits after the declaration that directly follow > or a quote count. The version
        // inside the declaration is skipped; in <v>45000</v>, the 4 is a candidate.
        const qsizetype prolog = xml.indexOf("?>");
        for (qsizetype i = qMax<qsizetype>(1, prolog + 2); i < xml.size() && digits.size() < 4096; ++i)
            if (isdigit(uchar(xml[i])) && (xml[i - 1] == '>' || xml[i - 1] == '"'))
                digits << i;
        if (digits.isEmpty())
            return false;
        const qsizetype start = digits[rng.below(digits.size())];
        qsizetype end = start;
        // The replaced run covers digits and dots, so 45000.75 is replaced whole, while an
        // exponent after it stays.
        while (end < xml.size() && (isdigit(uchar(xml[end])) || xml[end] == '.'))
            ++end;
        xml.replace(start, end - start, InterestingNumbers[rng.below(std::size(InterestingNumbers))]);
        return true;
    }
    case 1:
        if (replaceAttribute(xml, "r", HostileReferences[rng.below(std::size(HostileReferences))], rng))
            return true;
        return false;
    case 2: {
        const QByteArray tags[] = {"row", "c", "si", "sheet", "xf", "Relationship", "t", "r"};
        if (repeatElement(xml, tags[rng.below(std::size(tags))], rng))
            return true;
        return false;
    }
    case 3: { // a document type with entities
        const QByteArray doctypes[] = {
            R"(<!DOCTYPE x [<!ENTITY e SYSTEM "file:///etc/passwd">]>)",
            R"(<!DOCTYPE x [<!ENTITY e SYSTEM "http://127.0.0.1:9/x">]>)",
            R"(<!DOCTYPE x [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;"><!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;"><!ENTITY e "&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;">]>)",
            R"(<!DOCTYPE x [<!ENTITY % p SYSTEM "file:///etc/hostname"> %p;]>)",
            R"(<!DOCTYPE x [<!ENTITY e "&e;">]>)",
        };
        qsizetype at = xml.indexOf("?>");
        // The document type is inserted right after the declaration, or at the very start when
        // there is none.
        at = at < 0 ? 0 : at + 2;
        xml.insert(at, doctypes[rng.below(std::size(doctypes))]);
        const QList<qsizetype> texts = occurrences(xml, "<v>");
        const QList<qsizetype> ts = occurrences(xml, "<t>");
        // The &e; reference goes just inside a random <v>, or a random <t> when the part has no
        // <v>.
        const QList<qsizetype> &where = texts.isEmpty() ? ts : texts;
        if (!where.isEmpty())
            xml.insert(where[rng.below(where.size())] + 3, "&e;");
        return true;
    }
    case 4:
        // Half the time a cell type; otherwise a style or number-format index from
        // InterestingNumbers.
        if (rng.oneIn(2)
                ? replaceAttribute(xml, "t", CellTypes[rng.below(std::size(CellTypes))], rng)
                : replaceAttribute(xml, rng.oneIn(2) ? "s" : "numFmtId",
                                   InterestingNumbers[rng.below(std::size(InterestingNumbers))], rng))
            return true;
        return false;
    case 5: // cut short, or without one closing tag
        if (rng.oneIn(2)) {
            // Cut to any length from 0 to the full size.
            xml.truncate(rng.below(xml.size() + 1));
        } else {
            const QList<qsizetype> closes = occurrences(xml, "</");
            if (!closes.isEmpty()) {
                const qsizetype at = closes[rng.below(closes.size())];
                const qsizetype end = xml.indexOf('>', at);
                // Removes one closing tag whole, from </ to its >.
                if (end > at)
                    xml.remove(at, end - at + 1);
            }
        }
        return true;
    default:
        mutateBytes(xml, rng);
        return true;
    }
}

// Changes that keep the XML mostly well formed, so that they get past the
// parser to the code that interprets it.
void mutateXml(QByteArray &xml, Rng &rng)
{
    // Up to four tries, since a choice may find nothing to change in this part; after that, raw
    // byte changes.
    for (int attempt = 0; attempt < 4; ++attempt)
        if (mutateXmlOnce(xml, rng))
            return;
    mutateBytes(xml, rng);
}

// A sheet that inflates to hundreds of megabytes from a few hundred
// kilobytes: made once per run.
const Packed &inflationBomb()
{
    // A function-local static, so the 300 MB text is built and packed once, on first use, and
    // every later call shares the result.
    static const Packed bomb = [] {
        const qsizetype size = 300 * 1024 * 1024;
        QByteArray xml =
            R"(<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData><row r="1"><c r="A1"><v>1</v></c></row>)";
        const QByteArray tail = "</sheetData></worksheet>";
        // Padding with spaces keeps the document well formed, so a reader that inflates it fully
        // still finds one cell, and the padding packs very small.
        xml += QByteArray(size - xml.size() - tail.size(), ' ') + tail;
        const quint32 crc =
            quint32(crc32(0, reinterpret_cast<const Bytef *>(xml.constData()), uInt(xml.size())));
        // Packed at level 1; the recorded size and checksum are those of the full text.
        return Packed{rawDeflate(xml, 1), quint32(xml.size()), crc};
    }();
    return bomb;
}

// Takes the members by value, so the seed itself stays as loaded for later mutants.
QByteArray mutateXlsx(QList<ZipMember> members, Rng &rng)
{
    QHash<QByteArray, Packed> packed;
    // Most changes go to the parts the reader interprets.
    auto pick = [&]() -> qsizetype {
        if (members.isEmpty())
            return -1;
        // One pick in four is any member; otherwise a member under xl/, which holds the parts the
        // reader interprets.
        if (rng.oneIn(4))
            return rng.below(members.size());
        QList<qsizetype> parts;
        for (qsizetype i = 0; i < members.size(); ++i)
            if (members[i].name.startsWith("xl/"))
                parts << i;
        return parts.isEmpty() ? rng.below(members.size()) : parts[rng.below(parts.size())];
    };
    // One or two changes per mutant.
    const qsizetype steps = 1 + rng.below(2);
    for (qsizetype s = 0; s < steps; ++s) {
        const qsizetype i = pick();
        switch (rng.below(10)) {
        case 0: // a part goes missing
            if (i >= 0)
                members.removeAt(i);
            break;
        case 1: // a part twice, or under another part's name
            if (i >= 0) {
                // The copy keeps its data. Half the time it takes another member's name, so two
                // members share a name.
                ZipMember copy = members[i];
                if (rng.oneIn(2))
                    copy.name = members[rng.below(members.size())].name;
                members.insert(rng.below(members.size() + 1), copy);
            }
            break;
        case 2: // a name changed
            if (i >= 0)
                mutateBytes(members[i].name, rng);
            break;
        case 3: // a sheet that inflates far beyond its size
            // Only one such step in four plants the bomb, which replaces the member's body in
            // zipOf while its data here stays as it is.
            if (i >= 0 && rng.oneIn(4))
                packed.insert(members[i].name, inflationBomb());
            break;
        // Six draws in ten change a part's content, mostly through mutateXml.
        default:
            if (i >= 0) {
                if (rng.oneIn(8))
                    mutateBytes(members[i].data, rng);
                else
                    mutateXml(members[i].data, rng);
            }
            break;
        }
    }
    // Stored instead of deflated one time in four.
    QByteArray zip = zipOf(members, !rng.oneIn(4), packed);
    if (rng.oneIn(8)) {
        // The archive's own fields: sizes, offsets, counts and flags that lie.
        const QList<qsizetype> central = occurrences(zip, QByteArray::fromHex("504b0102"));
        if (!central.isEmpty() && rng.oneIn(2)) {
            // Offsets into a central entry; 4 bytes of an interesting value are written there, and
            // the at+4 check keeps the write inside the archive.
            const qsizetype fields[] = {8, 10, 20, 24, 28, 30, 42};
            const qsizetype at = central[rng.below(central.size())] + fields[rng.below(std::size(fields))];
            if (at + 4 <= zip.size())
                set32(zip, at, Interesting32[rng.below(std::size(Interesting32))]);
        } else {
            mutateBytes(zip, rng);
        }
    }
    return zip;
}

// BIFF records whose fields the .xls reader acts on (counts, sizes, indexes).
const quint16 BiffRecords[] = {0x0809, 0x0200, 0x0208, 0x00FD, 0x0203, 0x027E, 0x00BD,
                               0x00BE, 0x00FC, 0x003C, 0x0204, 0x0205, 0x0006, 0x00E0,
                               0x041E, 0x0085, 0x0042, 0x0022, 0x0201, 0x00FF};

// Takes the bytes by value. It also handles zip seeds one time in eight and any seed that unzip
// could not take apart.
QByteArray mutateXls(QByteArray b, Rng &rng)
{
    const qsizetype steps = 1 + rng.below(4);
    for (qsizetype s = 0; s < steps; ++s) {
        // One step in three changes random bytes.
        if (rng.oneIn(3)) {
            mutateBytes(b, rng);
            continue;
        }
        // A field of a record, overwritten in place so that the compound
        // file around it still holds together.
        QList<std::pair<qsizetype, quint16>> records;
        // Scans every offset, not only record boundaries, for a known record id whose stated
        // length fits in the buffer. Some hits are chance matches, but all lie inside b; at most
        // 8192 are kept.
        for (qsizetype at = 0; at + 4 <= b.size() && records.size() < 8192; ++at) {
            const quint16 id = le16(b, at);
            const quint16 len = le16(b, at + 2);
            if (len <= 8224 && at + 4 + len <= b.size() &&
                std::find(std::begin(BiffRecords), std::end(BiffRecords), id) != std::end(BiffRecords))
                records.push_back({at, len});
        }
        if (records.isEmpty()) {
            mutateBytes(b, rng);
            continue;
        }
        const auto [at, len] = records[rng.below(records.size())];
        const quint32 v = Interesting32[rng.below(std::size(Interesting32))];
        // One time in five, the low 16 bits overwrite the record's length field. Otherwise 2 or 4
        // bytes at a random offset in its body are overwritten; a body of length 0 is left alone.
        if (rng.oneIn(5)) {
            b[at + 2] = char(v & 0xff);
            b[at + 3] = char((v >> 8) & 0xff);
        } else if (len > 0) {
            const qsizetype field = at + 4 + rng.below(len);
            const int width = rng.oneIn(2) ? 4 : 2;
            for (int i = 0; i < width && field + i < b.size(); ++i)
                b[field + i] = char((v >> (8 * i)) & 0xff);
        }
    }
    return b;
}

struct Mutant {
    QByteArray bytes;
    // Chooses the file extension and which reader is the other one in main.
    bool zip = false;
    QString seed;
};

Mutant makeMutant(const QList<Seed> &seeds, quint64 runSeed, quint64 iteration)
{
    // The generator depends only on the run seed and the mutant number, so --replay N rebuilds
    // mutant N without making the ones before it.
    Rng rng(runSeed * 0x2545F4914F6CDD1DULL + iteration);
    const Seed &seed = seeds[rng.below(seeds.size())];
    Mutant m;
    m.seed = seed.name;
    // Zip seeds are mutated through their members seven times in eight; otherwise their whole
    // bytes go through mutateXls.
    if (seed.members && !rng.oneIn(8)) {
        m.bytes = mutateXlsx(*seed.members, rng);
        m.zip = true;
    } else {
        m.bytes = mutateXls(seed.bytes, rng);
        // Decided from the seed's bytes, so an archive mutated as bytes is still written as .xlsx.
        m.zip = seed.bytes.startsWith("PK");
    }
    return m;
}

// ------------------------------------------------------------------ watch

// What the watchdog, the death callback and the signal handlers need, set
// up before each input so that they allocate nothing.
struct Watch {
    // Set to the clock's time when an input starts and back to -1 when it ends. The watchdog
    // thread reads it, hence atomic.
    std::atomic<qint64> startedMs{-1}; // -1: idle
    // These buffers are filled before each input, so keepInput needs no allocation when called
    // from a signal handler or sanitizer callback.
    char current[4096] = {};
    char keep[4096] = {};
    char what[512] = {};
    QElapsedTimer clock;
};
Watch watch;

void writeErr(const char *text)
{
    // write(2) is async-signal-safe, unlike stdio; a failed write is ignored.
    const ssize_t ignored = ::write(2, text, strlen(text));
    (void)ignored;
}

void keepInput()
{
    // A rename within the crash folder; it needs no allocation. The what text with the replay
    // command is printed whether or not the rename succeeded.
    if (watch.current[0] && ::rename(watch.current, watch.keep) == 0) {
        writeErr("workbookfuzz: the input is kept as ");
        writeErr(watch.keep);
        writeErr("\n");
    }
    writeErr(watch.what);
}

#ifdef MVSALE_FUZZ_ASAN
// Called by the sanitizer runtime after a report, before it ends the process.
void onSanitizerDeath()
{
    writeErr("workbookfuzz: sanitizer report\n");
    keepInput();
}
#else
// After keeping the input, restores the default action and raises the signal again, so the process
// still dies of that signal.
void onSignal(int sig)
{
    writeErr("workbookfuzz: crashed\n");
    keepInput();
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}
#endif

qint64 residentMb()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    // The second field of /proc/self/statm counts resident pages; times the page size, in MB. The
    // result is 0 when the file cannot be read, which turns the memory limit off.
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) / (1024 * 1024) : 0;
}

// What the reader promises of a workbook it read (workbook.h): rows by
// number and cells by column, in order, each holding a value, all inside
// the limits. Empty text when it holds.
QString checkWorkbook(const Workbook &wb)
{
    using namespace WorkbookLimits;
    if (wb.sheets.size() > MaxSheets)
        return QStringLiteral("%1 sheets").arg(wb.sheets.size());
    qint64 cells = 0;
    for (const WorkbookSheet &sheet : wb.sheets) {
        const int width = sheet.columnCount();
        // columnCount of the sheet is the bound every cell column is checked against.
        if (width > MaxColumns)
            return QStringLiteral("sheet %1 is %2 columns wide").arg(sheet.name).arg(width);
        for (qsizetype r = 0; r < sheet.rows.size(); ++r) {
            const WorkbookRow &row = sheet.rows.at(r);
            // Row numbers must lie in 1..MaxRowNumber and rise strictly, and no row may be empty.
            // Rows 1, 2, 5 pass, while 2, 2 or 3, 1 fail.
            if (row.number < 1 || row.number > MaxRowNumber || row.cells.isEmpty() ||
                (r > 0 && sheet.rows.at(r - 1).number >= row.number))
                return QStringLiteral("sheet %1: row %2 is out of order, out of range or empty")
                    .arg(sheet.name)
                    .arg(row.number);
            for (qsizetype c = 0; c < row.cells.size(); ++c) {
                const WorkbookCell &cell = row.cells.at(c);
                // Columns must lie in [0, width) and rise strictly within a row, and no cell may
                // hold a null value.
                if (cell.column < 0 || cell.column >= width || CellIsNull(cell.value) ||
                    (c > 0 && row.cells.at(c - 1).column >= cell.column))
                    return QStringLiteral(
                               "sheet %1: cell %2 of row %3 is out of order, out of range or empty")
                        .arg(sheet.name)
                        .arg(cell.column)
                        .arg(row.number);
            }
            cells += row.cells.size();
        }
    }
    // The cell total over all sheets is checked only at the end.
    if (cells > MaxCells)
        return QStringLiteral("%1 cells").arg(cells);
    return {};
}

// ------------------------------------------------------------------ import

struct Importer {
    QSqlDatabase db;
    QString category;

    bool open(QString *error)
    {
        // A named connection, so it leaves the default connection alone; opened once per run.
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("workbookfuzz"));
        db.setDatabaseName(QStringLiteral(":memory:"));
        if (!db.open()) {
            *error = db.lastError().text();
            return false;
        }
        const auto dialect = SqlDialect::forDatabase(db);
        if (!Schema::create(db, *dialect, Schema::accountSetTables(), error))
            return false;
        QSqlQuery q(db);
        // Goods imports need a category, so one is created. The combined text has the form
        // id)name; for example, MainID 1 gives 1)五金.
        if (!q.exec(QStringLiteral("INSERT INTO ZlSpClass (ParentID, ClsName) VALUES (0, '五金')")) ||
            !q.exec(QStringLiteral("SELECT MainID FROM ZlSpClass")) || !q.next()) {
            *error = q.lastError().text();
            return false;
        }
        category = q.value(0).toString() + QStringLiteral(")五金");
        return true;
    }

    // The sheet's first columns in the order of the import templates.
    ImportMapping mappingFor(ImportKind kind) const
    {
        // Maps each field to its position in the list, e.g. for customers CusCode to 0 and CusName
        // to 1, plus fixed values for each kind.
        ImportMapping m;
        const char *const goods[] = {"SpCode", "SpSn", "SpName", "SpKg", "SpDw", "SpOutPrice", "SpNote"};
        const char *const customers[] = {"CusCode", "CusName", "CusMan",  "CusPhone", "CusAddr",  "CusEmail",
                                         "CusFax",  "CusUrl",  "CusBank", "CusTaxNo", "CusAccNo", "CusNote"};
        const char *const employees[] = {"EmpCode", "EmpName", "EmpPhone", "EmpAddr", "EmpInDate", "EmpNote"};
        auto map = [&m](const auto &columns) {
            int i = 0;
            for (const char *c : columns)
                m.columns.insert(QString::fromLatin1(c), i++);
        };
        switch (kind) {
        case ImportKind::Goods:
            map(goods);
            m.fixed = {{QStringLiteral("SpState"), QStringLiteral("正常")}};
            m.category = category;
            break;
        case ImportKind::Customers:
            map(customers);
            m.fixed = {{QStringLiteral("CusState"), QStringLiteral("正常")}};
            break;
        case ImportKind::Employees:
            map(employees);
            m.fixed = {{QStringLiteral("EmpSex"), QStringLiteral("男")},
                       {QStringLiteral("EmpState"), QStringLiteral("在职")}};
            break;
        }
        return m;
    }

    // Empty text when all went as it should.
    QString run(ImportKind kind, const WorkbookSheet &sheet, qint64 *imported)
    {
        // What the import dialog shows in its column boxes.
        MasterImport::columnNames(sheet);
        // The columns by their titles when the sheet has them, else the
        // first columns in the template's order, so that mutated titles
        // still get their rows imported.
        ImportMapping mapping;
        QString why;
        if (!MasterImport::mappingByTitles(kind, sheet, &mapping, &why)) {
            // A refusal of the titles must come with a reason; otherwise the positional mapping is
            // used.
            if (why.trimmed().isEmpty())
                return QStringLiteral("titles refused without a message");
            mapping = mappingFor(kind);
        }
        // Goods always get the run's category, also when the titles matched.
        if (kind == ImportKind::Goods)
            mapping.category = category;
        return outcome(kind, MasterImport::run(db, kind, sheet, mapping), imported);
    }

    QString runFile(ImportKind kind, const QString &file, qint64 *imported)
    {
        // Goes through the file path of the import, reading the file itself rather than an already
        // read sheet.
        MasterImport::FileImport job;
        job.kind = kind;
        job.file = file;
        job.category = category;
        return outcome(kind, MasterImport::importFile(db, job), imported);
    }

private:
    QString outcome(ImportKind kind, const ImportOutcome &o, qint64 *imported)
    {
        // Any outcome other than Imported must carry a message.
        if (o.status != ImportOutcome::Status::Imported && o.message.trimmed().isEmpty())
            return QStringLiteral("the import failed without a message");
        // After rows were imported the target table is emptied, so each mutant's import starts
        // from an empty table; the row count adds to *imported.
        if (o.status == ImportOutcome::Status::Imported && o.imported > 0) {
            *imported += o.imported;
            QSqlQuery q(db);
            if (!q.exec(QStringLiteral("DELETE FROM ") + MasterImport::tableOf(kind)))
                return q.lastError().text();
        }
        return {};
    }
};

// ------------------------------------------------------------------ main

struct Options {
    double seconds = 60;
    quint64 seed = 13;
    double inputSeconds = 10;
    qint64 memoryMb = 2048;
    // -1 means no replay.
    qint64 replay = -1;
    bool verbose = false;
    bool save = false;
    // A relative path, resolved against the working folder.
    QString crashes = QStringLiteral("workbookfuzz-crashes");
    QStringList seedPaths;
};

void usage()
{
    std::fputs("usage: mvsale-workbookfuzz [--seconds N] [--seed N] [--input-seconds N] [--memory-mb N]\n"
               "                           [--crashes DIR] [--replay N] [--verbose] [--save] "
               "SEED-FILE-OR-FOLDER...\n",
               stderr);
}

std::optional<Options> parse(const QStringList &args)
{
    Options o;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString &a = args[i];
        // A value option given last has no value. It then falls through to the -- check, which
        // rejects the whole command line.
        const bool hasValue = i + 1 < args.size();
        bool ok = true;
        if (a == QLatin1String("--seconds") && hasValue)
            o.seconds = args[++i].toDouble(&ok);
        else if (a == QLatin1String("--seed") && hasValue)
            o.seed = args[++i].toULongLong(&ok);
        else if (a == QLatin1String("--input-seconds") && hasValue)
            o.inputSeconds = args[++i].toDouble(&ok);
        else if (a == QLatin1String("--memory-mb") && hasValue)
            o.memoryMb = args[++i].toLongLong(&ok);
        else if (a == QLatin1String("--replay") && hasValue)
            o.replay = args[++i].toLongLong(&ok);
        else if (a == QLatin1String("--verbose"))
            o.verbose = true;
        else if (a == QLatin1String("--save"))
            o.save = true;
        else if (a == QLatin1String("--crashes") && hasValue)
            o.crashes = args[++i];
        else if (a.startsWith(QLatin1String("--")))
            return std::nullopt;
        else
            o.seedPaths << a;
        // A number that does not parse rejects the whole command line.
        if (!ok)
            return std::nullopt;
    }
    // At least one seed file or folder is required.
    if (o.seedPaths.isEmpty())
        return std::nullopt;
    return o;
}

QList<Seed> loadSeeds(const QStringList &paths, const QString &scratch)
{
    QStringList files;
    for (const QString &p : paths) {
        const QFileInfo info(p);
        if (info.isDir()) {
            QDir dir(p);
            // A folder contributes its .xls and .xlsx files sorted by name, so that the seed list,
            // and with it each mutant number, stays the same between runs. Paths that are neither
            // file nor folder are skipped.
            for (const QString &f :
                 dir.entryList({QStringLiteral("*.xls"), QStringLiteral("*.xlsx")}, QDir::Files, QDir::Name))
                files << dir.filePath(f);
        } else if (info.isFile()) {
            files << p;
        }
    }
    QList<Seed> seeds;
    for (const QString &f : std::as_const(files)) {
        Seed s{QFileInfo(f).fileName(), readFile(f), std::nullopt};
        // Unreadable and empty files are skipped.
        if (s.bytes.isEmpty())
            continue;
        s.members = unzip(s.bytes);
        seeds << s;
    }
    const QString written = scratch + QStringLiteral("/seed-xlsxwriter.xlsx");
    // When libxlsxwriter fails, this seed is left out.
    if (writeXlsxWriterSeed(written)) {
        Seed s{QStringLiteral("(built-in, libxlsxwriter)"), readFile(written), std::nullopt};
        s.members = unzip(s.bytes);
        seeds << s;
    }
    const QList<ZipMember> hand = handWrittenSeed();
    // The hand-written seed is always added, so the list is never empty, which makeMutant needs to
    // index into it.
    seeds << Seed{QStringLiteral("(built-in, hand-written)"), zipOf(hand, true), hand};
    return seeds;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const std::optional<Options> parsed = parse(app.arguments());
    if (!parsed) {
        usage();
        // Exit code 2 is for usage and setup trouble, kept apart from 1 for findings.
        return 2;
    }
    const Options &opt = *parsed;

    QTemporaryDir scratch;
    if (!scratch.isValid() || !QDir().mkpath(opt.crashes)) {
        std::fprintf(stderr, "workbookfuzz: cannot create a work folder\n");
        return 2;
    }
    const QList<Seed> seeds = loadSeeds(opt.seedPaths, scratch.path());
    int zipSeeds = 0;
    for (const Seed &s : seeds)
        zipSeeds += s.members ? 1 : 0;

    Importer importer;
    QString error;
    if (!importer.open(&error)) {
        std::fprintf(stderr, "workbookfuzz: no account set to import into: %s\n", qPrintable(error));
        return 2;
    }

    // The input under test lives in the crash folder, so that keeping it is a
    // rename on the same file system, safe in a signal handler.
    const QString crashDir = QDir(opt.crashes).absolutePath();
#ifdef MVSALE_FUZZ_ASAN
    // Under the sanitizer, its callback keeps the input; otherwise the handlers below do it for
    // fatal signals.
    __sanitizer_set_death_callback(onSanitizerDeath);
#else
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        ::signal(sig, onSignal);
#endif
    watch.clock.start();
    std::atomic<bool> done{false};
    // Polls every 50 ms. On a breach of time or memory it keeps the input and ends with _exit(1),
    // since the main thread is still inside the input and cannot be stopped in an orderly way.
    std::thread watchdog([&] {
        while (!done) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            const qint64 started = watch.startedMs;
            const char *fault = nullptr;
            // For example, with the default 10 seconds, an input is stopped once it has run more
            // than 10000 ms.
            if (started >= 0 && watch.clock.elapsed() - started > qint64(opt.inputSeconds * 1000))
                fault = "workbookfuzz: the input takes too long\n";
            else if (started >= 0 && residentMb() > opt.memoryMb)
                fault = "workbookfuzz: the input takes too much memory\n";
            if (fault) {
                writeErr(fault);
                keepInput();
                ::_exit(1);
            }
        }
    });

    std::printf("workbookfuzz: %lld seeds (%d zip), seed %llu, %g s, at most %g s and %lld MB per input\n",
                qlonglong(seeds.size()), zipSeeds, static_cast<unsigned long long>(opt.seed), opt.seconds,
                opt.inputSeconds, opt.memoryMb);
    std::fflush(stdout);

    QElapsedTimer run;
    run.start();
    qint64 inputs = 0, read = 0, refused = 0, imported = 0, zipInputs = 0, zipRead = 0;
    int failures = 0;
    // A replay runs just mutant N: the loop starts at N and stops after it. Otherwise it starts at
    // 0 and runs until --seconds have passed.
    const qint64 first = opt.replay >= 0 ? opt.replay : 0;
    for (qint64 i = first;; ++i) {
        if (opt.replay >= 0 ? i > opt.replay : run.elapsed() >= qint64(opt.seconds * 1000))
            break;
        const Mutant m = makeMutant(seeds, opt.seed, quint64(i));
        const QString ext = m.zip ? QStringLiteral("xlsx") : QStringLiteral("xls");
        const QString current = crashDir + QStringLiteral("/.current.") + ext;
        // The kept name holds the run seed and the mutant number, e.g. seed13-42.xlsx, which is
        // what --seed and --replay take.
        const QString keep = crashDir + QStringLiteral("/seed%1-%2.%3").arg(opt.seed).arg(i).arg(ext);
        // The paths are copied into the fixed buffers before the input runs; qstrncpy cuts them to
        // fit and terminates them.
        qstrncpy(watch.current, QFile::encodeName(current).constData(), sizeof watch.current);
        qstrncpy(watch.keep, QFile::encodeName(keep).constData(), sizeof watch.keep);
        std::snprintf(
            watch.what, sizeof watch.what,
            "workbookfuzz: mutant %lld of seed %llu from %s; again with --seed %llu --replay %lld\n",
            static_cast<long long>(i), static_cast<unsigned long long>(opt.seed), qPrintable(m.seed),
            static_cast<unsigned long long>(opt.seed), static_cast<long long>(i));
        if (!writeFile(current, m.bytes)) {
            std::fprintf(stderr, "workbookfuzz: cannot write %s\n", qPrintable(current));
            return 2;
        }

        watch.startedMs = watch.clock.elapsed();
        QString fault;
        Workbook wb;
        QString message;
        zipInputs += m.zip ? 1 : 0;
        if (ReadWorkbook(current, &wb, &message)) {
            ++read;
            zipRead += m.zip ? 1 : 0;
            fault = checkWorkbook(wb);
            for (const WorkbookSheet &sheet : std::as_const(wb.sheets)) {
                if (!fault.isEmpty())
                    break;
                // The import kind rotates with the mutant number through the first three values of
                // ImportKind. The loop stops at the first fault.
                fault = importer.run(ImportKind(i % 3), sheet, &imported);
            }
        } else {
            ++refused;
            if (message.trimmed().isEmpty())
                fault = QStringLiteral("refused without a message");
            else if (!wb.sheets.isEmpty())
                fault = QStringLiteral("refused, but the workbook was changed: %1").arg(message);
        }
        // The other reader on the same bytes: each must turn away what is
        // not its format, whatever it looks like.
        Workbook other;
        QString otherMessage;
        // The reader of the format the mutant is not written in must refuse it with a message, or
        // read it.
        const bool otherRead = m.zip ? ReadXlsWorkbookData(m.bytes, current, &other, &otherMessage)
                                     : ReadXlsxWorkbookData(m.bytes, current, &other, &otherMessage);
        if (fault.isEmpty() && !otherRead && otherMessage.trimmed().isEmpty())
            fault = QStringLiteral("the other reader refused without a message");
        // Now and then the whole import of a file, as the command line runs it.
        if (fault.isEmpty() && i % 16 == 0)
            fault = importer.runFile(ImportKind(i % 3), current, &imported);
        // Back to idle before printing, so the watchdog does not count output time against the
        // input.
        watch.startedMs = -1;
        if (opt.verbose) // what each mutant came to, for tuning the mutations
            std::printf("%lld %s: %s\n", static_cast<long long>(i), qPrintable(m.seed),
                        message.isEmpty() ? "read" : qPrintable(message.simplified()));
        ++inputs;

        // With --save, passing mutants are kept too, under their replay names.
        if (opt.save && fault.isEmpty()) // every mutant kept, to look at (with --replay)
            QFile::rename(current, keep);
        if (!fault.isEmpty()) {
            ++failures;
            QFile::rename(current, keep);
            std::fprintf(stderr, "workbookfuzz: %s\n%s", qPrintable(fault), watch.what);
            std::fprintf(stderr, "workbookfuzz: the input is kept as %s\n", qPrintable(keep));
            // The run stops after ten faults.
            if (failures >= 10)
                break;
        }
    }
    done = true;
    watchdog.join();
    // The current input is left over under either extension; both are removed.
    QFile::remove(crashDir + QStringLiteral("/.current.xls"));
    QFile::remove(crashDir + QStringLiteral("/.current.xlsx"));
    QDir().rmdir(crashDir); // only when nothing was kept

    // The .xls counts are the differences between all inputs and reads and the .xlsx ones.
    std::printf(
        "workbookfuzz: %lld inputs in %.1f s (.xlsx %lld, %lld read; .xls %lld, %lld read): %lld read, "
        "%lld refused, %lld rows imported; %d faults\n",
        inputs, run.elapsed() / 1000.0, zipInputs, zipRead, inputs - zipInputs, read - zipRead, read, refused,
        imported, failures);
    return failures ? 1 : 0;
}
