// The .xls reader (Excel 5.0 to 2003): a compound file holding a BIFF
// "Workbook" (or "Book") stream. The compound file is opened by libgsf, after
// a check of what libgsf cannot be given safely; the BIFF records are read
// here. Every length and offset in the records is checked against the bytes
// that are really there; the dimensions a sheet declares are never used,
// only the cells it holds.

#include "workbook.h"
#include "workbookreader.h"

#include <QBitArray>
#include <QByteArrayView>
#include <QHash>
#include <QScopeGuard>
#include <QStringDecoder>

#include <gsf/gsf-infile-impl.h>
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-utils.h>

#include <cstring>
#include <memory>
#include <mutex>

using namespace WorkbookLimits;
using namespace WorkbookReading;

namespace {

constexpr quint32 EndOfChain = 0xFFFFFFFEu;
constexpr quint32 MaxRegularSector = 0xFFFFFFFAu;
// Nested sub-streams (a chart inside a sheet) deeper than any file has.
constexpr int MaxSubstreamDepth = 16;

quint16 u16(QByteArrayView b, qsizetype at)
{
    const auto *p = reinterpret_cast<const uchar *>(b.data() + at);
    return quint16(p[0] | p[1] << 8);
}
quint32 u32(QByteArrayView b, qsizetype at)
{
    const auto *p = reinterpret_cast<const uchar *>(b.data() + at);
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}
double f64(QByteArrayView b, qsizetype at)
{
    quint64 bits = quint64(u32(b, at)) | quint64(u32(b, at + 4)) << 32;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// ---- the compound file --------------------------------------------------

// What libgsf must not be given. It walks the tree of directory entries
// recursively, a stack frame for each level: a crafted chain of entries tens
// of thousands deep (a few megabytes) overflows the stack and ends the
// program. So the directory is walked here first, without recursion,
// following only the allocation table's entries for the directory's own
// chain; a chain that is cut, loops or leaves the file is damage.
enum class ContainerCheck { Fine, Damaged, TooManyEntries, TooDeep };

ContainerCheck checkContainer(QByteArrayView data)
{
    if (data.size() < 512)
        return ContainerCheck::Damaged;
    const int shift = u16(data, 0x1E);
    if (shift != 9 && shift != 12)
        return ContainerCheck::Damaged;
    const qsizetype sectorSize = qsizetype(1) << shift;
    const qsizetype perSector = sectorSize / 4;
    const qsizetype sectors = data.size() / sectorSize; // after the header
    auto sectorOffset = [&](quint32 sector, qsizetype *at) {
        if (sector > MaxRegularSector || qsizetype(sector) >= sectors)
            return false;
        *at = (qsizetype(sector) + 1) * sectorSize;
        return *at + sectorSize <= data.size();
    };

    // The sectors of the allocation table: 109 named in the header, the
    // rest in a chain of further sectors.
    const quint32 fatCount = u32(data, 0x2C);
    if (qsizetype(fatCount) > sectors)
        return ContainerCheck::Damaged;
    QList<quint32> fatSectors;
    for (int i = 0; i < 109 && quint32(fatSectors.size()) < fatCount; ++i)
        fatSectors << u32(data, 0x4C + 4 * i);
    quint32 more = u32(data, 0x44);
    for (qsizetype steps = 0; quint32(fatSectors.size()) < fatCount; ++steps) {
        qsizetype at = 0;
        if (steps >= sectors || !sectorOffset(more, &at))
            return ContainerCheck::Damaged;
        for (qsizetype i = 0; i < perSector - 1 && quint32(fatSectors.size()) < fatCount; ++i)
            fatSectors << u32(data, at + 4 * i);
        more = u32(data, at + 4 * (perSector - 1));
    }
    auto next = [&](quint32 sector, quint32 *out) {
        qsizetype at = 0;
        if (qsizetype(sector / perSector) >= fatSectors.size() ||
            !sectorOffset(fatSectors.at(sector / perSector), &at))
            return false;
        *out = u32(data, at + 4 * (sector % perSector));
        return true;
    };

    // The directory's sectors, then its tree from the root entry.
    QList<qsizetype> directory;
    for (quint32 sector = u32(data, 0x30); sector != EndOfChain;) {
        qsizetype at = 0;
        if (directory.size() >= sectors || !sectorOffset(sector, &at) || !next(sector, &sector))
            return ContainerCheck::Damaged;
        directory << at;
    }
    const qsizetype entriesPerSector = sectorSize / 128;
    const qsizetype entries = directory.size() * entriesPerSector;
    QBitArray seen(entries);
    QList<std::pair<quint32, int>> pending{{0, 0}};
    int count = 0;
    while (!pending.isEmpty()) {
        const auto [entry, depth] = pending.takeLast();
        // libgsf itself passes over an entry named twice or out of range.
        if (qsizetype(entry) >= entries || seen.testBit(entry))
            continue;
        seen.setBit(entry);
        if (++count > MaxContainerEntries)
            return ContainerCheck::TooManyEntries;
        if (depth > MaxContainerDepth)
            return ContainerCheck::TooDeep;
        const qsizetype at = directory.at(entry / entriesPerSector) + (entry % entriesPerSector) * 128;
        pending.append({u32(data, at + 68), depth + 1}); // left sibling
        pending.append({u32(data, at + 72), depth + 1}); // right sibling
        const int type = quint8(data.at(at + 66));
        if (type == 1 || type == 5) // a storage: its children
            pending.append({u32(data, at + 76), depth + 1});
    }
    return ContainerCheck::Fine;
}

struct Unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T> using GsfRef = std::unique_ptr<T, Unref>;

// Whether libgsf has complained of the file opened on this thread.
thread_local bool *gsfComplaint = nullptr;

void gsfLog(const gchar *domain, GLogLevelFlags level, const gchar *message, gpointer)
{
    if (gsfComplaint) {
        *gsfComplaint = true;
        return;
    }
    g_log_default_handler(domain, level, message, nullptr);
}

void initGsf()
{
    static std::once_flag once;
    std::call_once(once, [] {
        gsf_init();
        // Its warnings about a damaged file are for us, not for stderr.
        const auto levels = GLogLevelFlags(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION);
        for (const char *domain : {"libgsf", "libgsf:msole"})
            g_log_set_handler(domain, levels, gsfLog, nullptr);
    });
}

enum class Container { Workbook, NotWorkbook, Encrypted, Damaged };

// The workbook stream of a compound file (BIFF8 calls it "Workbook", BIFF5
// "Book"), read through libgsf, which reads `data` in place and keeps
// nothing of it after the return.
Container readWorkbookStream(const QByteArray &data, QByteArray *stream)
{
    initGsf();
    bool complained = false;
    gsfComplaint = &complained;
    const auto stopListening = qScopeGuard([] { gsfComplaint = nullptr; });

    GsfRef<GsfInput> input(
        gsf_input_memory_new(reinterpret_cast<const guint8 *>(data.constData()), data.size(), FALSE));
    GError *error = nullptr;
    GsfRef<GsfInfile> file(gsf_infile_msole_new(input.get(), &error));
    if (error)
        g_error_free(error);
    if (!file)
        return Container::Damaged;

    int book = -1;
    bool isWorkbook = false;
    const int children = gsf_infile_num_children(file.get());
    for (int i = 0; i < children; ++i) {
        const char *raw = gsf_infile_name_by_index(file.get(), i);
        const QString name = raw ? QString::fromUtf8(raw) : QString();
        if (name.compare(QLatin1String("EncryptedPackage"), Qt::CaseInsensitive) == 0)
            return Container::Encrypted; // an .xlsx saved with a password
        if (name.compare(QLatin1String("Workbook"), Qt::CaseInsensitive) == 0) {
            book = i;
            isWorkbook = true;
        } else if (!isWorkbook && name.compare(QLatin1String("Book"), Qt::CaseInsensitive) == 0) {
            book = i;
        }
    }
    if (book < 0) // a stream libgsf left out may have been the workbook
        return complained ? Container::Damaged : Container::NotWorkbook;

    // The class's own call, which reports a failure instead of printing it.
    GsfInfileClass *infile = GSF_INFILE_CLASS(G_OBJECT_GET_CLASS(file.get()));
    GsfRef<GsfInput> child(infile->child_by_index(file.get(), book, &error));
    if (error)
        g_error_free(error);
    if (!child)
        return Container::Damaged;
    const gsf_off_t size = gsf_input_size(child.get());
    if (size < 0 || size > data.size())
        return Container::Damaged;
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    for (qsizetype done = 0; done < bytes.size();) {
        const qsizetype step = std::min<qsizetype>(bytes.size() - done, 1 << 20);
        if (!gsf_input_read(child.get(), step, reinterpret_cast<guint8 *>(bytes.data() + done)))
            return Container::Damaged;
        done += step;
    }
    *stream = std::move(bytes);
    return Container::Workbook;
}

// ---- BIFF records ------------------------------------------------------

struct Record {
    quint16 type = 0;
    QByteArrayView data;
};

class Records {
public:
    Records(QByteArrayView stream, qsizetype at) : m_stream(stream), m_at(at) {}

    // The next record; false at the end of the stream or, with *bad, on a
    // record that runs past it. A record longer than the 8,224 bytes BIFF8
    // allows is read all the same, as Excel does: some writers make them.
    bool next(Record *r, bool *bad)
    {
        *bad = false;
        if (m_at < 0 || m_at + 4 > m_stream.size())
            return false;
        r->type = u16(m_stream, m_at);
        const int size = u16(m_stream, m_at + 2);
        if (m_at + 4 + size > m_stream.size()) {
            *bad = true;
            return false;
        }
        r->data = m_stream.sliced(m_at + 4, size);
        m_at += 4 + size;
        return true;
    }

    // The type of the record after the current one; 0 at the end.
    quint16 peekType() const { return m_at >= 0 && m_at + 4 <= m_stream.size() ? u16(m_stream, m_at) : 0; }

private:
    QByteArrayView m_stream;
    qsizetype m_at;
};

// The shared text table: the SST record and the CONTINUE records after it,
// read as one run of bytes except that characters split across two records
// start again with their option byte.
class Segments {
public:
    explicit Segments(const QList<QByteArrayView> &parts) : m_parts(parts)
    {
        for (const QByteArrayView p : parts)
            m_left += p.size();
    }

    qint64 left() const { return m_left; }

    bool bytes(qsizetype n, QByteArray *out)
    {
        if (n > m_left)
            return false;
        out->clear();
        while (out->size() < n) {
            if (!advance())
                return false;
            const qsizetype take = std::min(n - out->size(), m_parts.at(m_part).size() - m_pos);
            out->append(m_parts.at(m_part).data() + m_pos, take);
            m_pos += take;
            m_left -= take;
        }
        return true;
    }

    bool skip(qint64 n)
    {
        if (n < 0 || n > m_left)
            return false;
        while (n > 0) {
            if (!advance())
                return false;
            const qint64 take = std::min<qint64>(n, m_parts.at(m_part).size() - m_pos);
            m_pos += take;
            m_left -= take;
            n -= take;
        }
        return true;
    }

    bool chars(int count, bool wide, QString *out)
    {
        out->clear();
        out->reserve(count);
        while (out->size() < count) {
            if (m_part >= m_parts.size())
                return false;
            if (m_pos == m_parts.at(m_part).size()) {
                // Characters go on in the next record, after their option byte.
                QByteArray option;
                if (!nextPart() || !bytes(1, &option))
                    return false;
                wide = option.at(0) & 1;
                if (m_pos == m_parts.at(m_part).size())
                    continue;
            }
            const QByteArrayView part = m_parts.at(m_part);
            const qsizetype width = wide ? 2 : 1;
            const qsizetype n = std::min<qsizetype>(count - out->size(), (part.size() - m_pos) / width);
            if (n == 0)
                return false;
            const char *p = part.data() + m_pos;
            if (wide)
                out->append(utf16Text(p, n));
            else
                out->append(QString::fromLatin1(p, n));
            m_pos += n * width;
            m_left -= n * width;
        }
        return true;
    }

private:
    QList<QByteArrayView> m_parts;
    qsizetype m_part = 0;
    qsizetype m_pos = 0;
    qint64 m_left = 0;

    // Moves past exhausted records; false at the end.
    bool advance()
    {
        while (m_part < m_parts.size() && m_pos == m_parts.at(m_part).size()) {
            ++m_part;
            m_pos = 0;
        }
        return m_part < m_parts.size();
    }
    bool nextPart()
    {
        ++m_part;
        m_pos = 0;
        return m_part < m_parts.size();
    }
};

QByteArray decoderName(int codePage)
{
    switch (codePage) {
    case 437:
        return "IBM437";
    case 932:
        return "Shift_JIS";
    case 936:
        return "GBK";
    case 949:
        return "windows-949";
    case 950:
    case 10002: // Macintosh, traditional Chinese
        return "Big5";
    case 10008: // Macintosh, simplified Chinese: GB 2312, which GBK contains
        return "GBK";
    case 10001:
        return "Shift_JIS";
    case 54936:
        return "GB18030";
    case 1250:
    case 1251:
    case 1253:
    case 1254:
    case 1255:
    case 1256:
    case 1257:
    case 1258:
        return "windows-" + QByteArray::number(codePage);
    case 10000:
    case 32768:
        return "macintosh";
    default:
        return "windows-1252";
    }
}

struct SheetEntry {
    QString name;
    quint32 offset = 0;
};

class XlsReader {
public:
    XlsReader(Context &context, QByteArrayView stream) : m_context(context), m_stream(stream) {}

    bool read(Workbook *workbook)
    {
        QList<SheetEntry> sheets;
        QList<QByteArrayView> sst;
        if (!readGlobals(&sheets, &sst))
            return false;
        if (!sst.isEmpty() && !readSharedStrings(sst))
            return false;
        Workbook wb;
        for (const SheetEntry &entry : std::as_const(sheets)) {
            SheetBuilder sheet(m_context, entry.name);
            bool worksheet = true;
            if (!readSheet(entry, sheet, &worksheet))
                return false;
            if (worksheet)
                wb.sheets << sheet.take();
        }
        *workbook = std::move(wb);
        return true;
    }

private:
    Context &m_context;
    QByteArrayView m_stream;
    bool m_biff8 = true;
    int m_codePage = 1252;
    bool m_date1904 = false;
    QList<quint16> m_xfFormats;         // number format of each cell style
    QHash<int, NumberFormat> m_formats; // the workbook's own number formats
    QStringList m_sharedStrings;
    qint64 m_scanned = 0;

    QString decode(QByteArrayView bytes) const
    {
        QStringDecoder decoder(decoderName(m_codePage).constData());
        return decoder.isValid() ? decoder.decode(bytes) : QString::fromLatin1(bytes);
    }

    // A string inside one record at *at: BIFF8's XLUnicodeString (a count of
    // `countBytes` bytes, option byte, characters), BIFF5's count and bytes
    // in the workbook's code page. False when it runs past the record.
    bool string(QByteArrayView rec, qsizetype *at, int countBytes, QString *out) const
    {
        if (*at + countBytes > rec.size())
            return false;
        const int count = countBytes == 1 ? quint8(rec.at(*at)) : u16(rec, *at);
        *at += countBytes;
        if (!m_biff8) {
            if (*at + count > rec.size())
                return false;
            *out = decode(rec.sliced(*at, count));
            *at += count;
            return true;
        }
        if (*at + 1 > rec.size())
            return false;
        const quint8 option = quint8(rec.at(*at));
        *at += 1;
        qint64 skipAfter = 0;
        if (option & 0x08) {
            if (*at + 2 > rec.size())
                return false;
            skipAfter += 4 * qint64(u16(rec, *at));
            *at += 2;
        }
        if (option & 0x04) {
            if (*at + 4 > rec.size())
                return false;
            skipAfter += u32(rec, *at);
            *at += 4;
        }
        const qsizetype bytes = (option & 1) ? 2 * qsizetype(count) : count;
        if (*at + bytes > rec.size())
            return false;
        const char *p = rec.data() + *at;
        *out = (option & 1) ? utf16Text(p, count) : QString::fromLatin1(p, count);
        *at += bytes;
        if (skipAfter > rec.size() - *at)
            return false;
        *at += qsizetype(skipAfter);
        return true;
    }

    bool readGlobals(QList<SheetEntry> *sheets, QList<QByteArrayView> *sst)
    {
        Records records(m_stream, 0);
        Record r;
        bool bad = false;
        if (!records.next(&r, &bad) || r.type != 0x0809 || r.data.size() < 4)
            return m_context.damaged();
        const int version = u16(r.data, 0);
        if (version == 0x0500)
            m_biff8 = false;
        else if (version != 0x0600)
            return m_context.invalid(QStringLiteral("只能读取 Excel 5.0 及以后版本保存的 .xls 文件。"));
        if (u16(r.data, 2) != 0x0005)
            return m_context.damaged();
        bool inSst = false;
        while (records.next(&r, &bad)) {
            const QByteArrayView d = r.data;
            if (r.type == 0x003C && inSst) { // CONTINUE of the shared text table
                sst->append(d);
                continue;
            }
            inSst = false;
            switch (r.type) {
            case 0x000A: // EOF
                return true;
            case 0x002F: // FILEPASS: the rest is encrypted
                return m_context.passwordProtected();
            case 0x0042: // CODEPAGE
                if (d.size() >= 2)
                    m_codePage = u16(d, 0);
                break;
            case 0x0022: // DATEMODE
                if (d.size() >= 2 && u16(d, 0) == 1)
                    m_date1904 = true;
                break;
            case 0x041E: { // FORMAT
                QString code;
                qsizetype at = 2;
                if (d.size() < 2 || !string(d, &at, m_biff8 ? 2 : 1, &code))
                    return m_context.damaged();
                if (m_formats.size() < MaxStyles)
                    m_formats.insert(u16(d, 0), numberFormat(code));
                break;
            }
            case 0x00E0: // XF
                if (d.size() < 4)
                    return m_context.damaged();
                if (m_xfFormats.size() < MaxStyles)
                    m_xfFormats << u16(d, 2);
                break;
            case 0x0085: { // BOUNDSHEET
                if (d.size() < 6)
                    return m_context.damaged();
                SheetEntry entry;
                entry.offset = u32(d, 0);
                qsizetype at = 6;
                if (!string(d, &at, 1, &entry.name))
                    return m_context.damaged();
                // Charts, macro and module sheets hold no cells to import.
                if (quint8(d.at(5)) != 0)
                    break;
                if (sheets->size() >= MaxSheets)
                    return m_context.tooManySheets();
                if (!m_context.addText(entry.name.size()))
                    return false;
                sheets->append(entry);
                break;
            }
            case 0x00FC: // SST
                if (!sst->isEmpty())
                    return m_context.damaged();
                sst->append(d);
                inSst = true;
                break;
            default:
                break;
            }
        }
        return m_context.damaged(); // cut before the end of the globals
    }

    bool readSharedStrings(const QList<QByteArrayView> &parts)
    {
        Segments sst(parts);
        QByteArray head;
        if (!sst.bytes(8, &head))
            return m_context.damaged();
        const quint32 unique = u32(head, 4);
        // Every entry takes at least three bytes: the count is never trusted
        // further than the bytes that are there.
        m_sharedStrings.reserve(qsizetype(std::min<qint64>(unique, sst.left() / 3)));
        for (quint32 i = 0; i < unique && sst.left() > 0; ++i) {
            if (m_sharedStrings.size() >= MaxSharedStrings)
                return m_context.tooManySharedStrings();
            QByteArray h;
            if (!sst.bytes(3, &h))
                return m_context.damaged();
            const int count = u16(h, 0);
            const quint8 option = quint8(h.at(2));
            qint64 skipAfter = 0;
            if (option & 0x08) {
                QByteArray runs;
                if (!sst.bytes(2, &runs))
                    return m_context.damaged();
                skipAfter += 4 * qint64(u16(runs, 0));
            }
            if (option & 0x04) {
                QByteArray ext;
                if (!sst.bytes(4, &ext))
                    return m_context.damaged();
                skipAfter += u32(ext, 0);
            }
            QString text;
            if (!sst.chars(count, option & 1, &text) || !sst.skip(skipAfter))
                return m_context.damaged();
            if (text.size() > MaxCellText)
                return m_context.invalid(QStringLiteral("共享文字表中的第 %1 条文字超过 %2 个字。")
                                             .arg(m_sharedStrings.size() + 1)
                                             .arg(MaxCellText));
            if (!m_context.addText(text.size()))
                return false;
            m_sharedStrings << text;
        }
        return true;
    }

    QVariant number(int xf, double value) const
    {
        if (xf < 0 || xf >= m_xfFormats.size())
            return numberCell(value);
        const int id = m_xfFormats.at(xf);
        const auto custom = m_formats.constFind(id);
        return formattedNumber(value, custom != m_formats.cend() ? *custom : builtinNumberFormat(id),
                               m_date1904);
    }

    // The text of a formula, from its STRING record and the CONTINUE
    // records a long one goes on in (each starting again with its option
    // byte, as in the shared text table).
    bool formulaText(QByteArrayView first, Records &records, QString *text)
    {
        if (!m_biff8) {
            qsizetype at = 0;
            return string(first, &at, 2, text);
        }
        QList<QByteArrayView> parts{first};
        Record r;
        bool bad = false;
        while (records.peekType() == 0x003C && records.next(&r, &bad))
            parts << r.data;
        Segments segments(parts);
        QByteArray head;
        if (!segments.bytes(2, &head))
            return false;
        const int count = u16(head, 0);
        if (count == 0) { // no text needs no option byte, and not every writer gives one
            text->clear();
            return true;
        }
        QByteArray option;
        QByteArray skipped;
        if (!segments.bytes(1, &option))
            return false;
        if ((option.at(0) & 0x08) && !segments.bytes(2, &skipped)) // formatting runs, counted after the text
            return false;
        if ((option.at(0) & 0x04) && !segments.bytes(4, &skipped)) // phonetic text, after the text
            return false;
        return segments.chars(count, option.at(0) & 1, text);
    }

    static double rk(quint32 v)
    {
        double d;
        if (v & 2) {
            d = double(qint32(v) >> 2);
        } else {
            const quint64 bits = quint64(v & 0xFFFFFFFCu) << 32;
            std::memcpy(&d, &bits, sizeof d);
        }
        return (v & 1) ? d / 100 : d;
    }

    // The cells of a sheet; *worksheet false for a sheet that holds none to
    // import (a chart, macro or dialog sheet under a worksheet's name).
    bool readSheet(const SheetEntry &entry, SheetBuilder &sheet, bool *worksheet)
    {
        if (entry.offset >= quint64(m_stream.size()))
            return m_context.damaged();
        Records records(m_stream, entry.offset);
        Record r;
        bool bad = false;
        if (!records.next(&r, &bad) || r.type != 0x0809 || r.data.size() < 4)
            return m_context.damaged();
        if (u16(r.data, 2) != 0x0010) {
            *worksheet = false;
            return true;
        }
        int depth = 0;
        bool stringPending = false; // a formula's text follows in a STRING record
        int pendingRow = 0;
        int pendingColumn = 0;
        while (records.next(&r, &bad)) {
            // Sheets that share their records are read once each, not again and again.
            m_scanned += 4 + r.data.size();
            if (m_scanned > 2 * m_stream.size())
                return m_context.damaged();
            const QByteArrayView d = r.data;
            // Charts and other sub-streams inside the sheet, with whatever
            // records they hold, are passed over.
            if (r.type == 0x0809) {
                if (++depth > MaxSubstreamDepth)
                    return m_context.damaged();
                continue;
            }
            if (r.type == 0x000A) {
                if (depth == 0)
                    return true;
                --depth;
                continue;
            }
            if (depth > 0)
                continue;
            const bool isCell = r.type == 0x0203 || r.type == 0x027E || r.type == 0x00BD ||
                                r.type == 0x00FD || r.type == 0x0204 || r.type == 0x00D6 ||
                                r.type == 0x0205 || r.type == 0x0006;
            if (isCell && d.size() < 6)
                return m_context.damaged();
            const int row = isCell ? u16(d, 0) + 1 : 0;
            const int column = isCell ? u16(d, 2) : 0;
            const int xf = isCell ? u16(d, 4) : 0;
            if (isCell)
                stringPending = false;
            bool ok = true;
            switch (r.type) {
            case 0x0081: // WSBOOL: a dialog sheet says so here
                if (d.size() >= 2 && (u16(d, 0) & 0x0010))
                    *worksheet = false;
                break;
            case 0x0203: // NUMBER
                if (d.size() < 14)
                    return m_context.damaged();
                ok = sheet.add(row, column, number(xf, f64(d, 6)));
                break;
            case 0x027E: // RK
                if (d.size() < 10)
                    return m_context.damaged();
                ok = sheet.add(row, column, number(xf, rk(u32(d, 6))));
                break;
            case 0x00BD: { // MULRK: one row, consecutive columns
                const qsizetype n = (d.size() - 6) / 6;
                if (n < 1 || (d.size() - 6) % 6 != 0 || u16(d, d.size() - 2) != column + n - 1)
                    return m_context.damaged();
                for (qsizetype i = 0; i < n && ok; ++i)
                    ok = sheet.add(row, column + int(i), number(u16(d, 4 + 6 * i), rk(u32(d, 6 + 6 * i))));
                break;
            }
            case 0x00FD: { // LABELSST
                if (d.size() < 10)
                    return m_context.damaged();
                const quint32 index = u32(d, 6);
                if (index >= quint32(m_sharedStrings.size()))
                    return m_context.damaged();
                ok = sheet.add(row, column, m_sharedStrings.at(index), false);
                break;
            }
            case 0x0204:   // LABEL
            case 0x00D6: { // RSTRING
                QString text;
                qsizetype at = 6;
                if (!string(d, &at, 2, &text))
                    return m_context.damaged();
                ok = sheet.add(row, column, text);
                break;
            }
            case 0x0205: // BOOLERR: TRUE/FALSE, or an error and never a number
                if (d.size() < 8)
                    return m_context.damaged();
                ok = sheet.add(row, column,
                               d.at(7) ? QVariant(errorText(quint8(d.at(6)))) : QVariant(d.at(6) != 0));
                break;
            case 0x0006: // FORMULA: the value it had when the file was saved
                if (d.size() < 20)
                    return m_context.damaged();
                if (u16(d, 12) != 0xFFFF) {
                    ok = sheet.add(row, column, number(xf, f64(d, 6)));
                } else if (d.at(6) == 0) { // text, in the STRING record that follows
                    stringPending = true;
                    pendingRow = row;
                    pendingColumn = column;
                } else if (d.at(6) == 1) {
                    ok = sheet.add(row, column, QVariant(d.at(8) != 0));
                } else if (d.at(6) == 2) {
                    ok = sheet.add(row, column, errorText(quint8(d.at(8))));
                } // 3: empty text
                break;
            case 0x0207: // STRING: the text of the formula before
                if (stringPending) {
                    QString text;
                    if (!formulaText(d, records, &text))
                        return m_context.damaged();
                    ok = sheet.add(pendingRow, pendingColumn, text);
                    stringPending = false;
                }
                break;
            default:
                break;
            }
            if (!ok)
                return false;
        }
        return m_context.damaged(); // cut before the sheet's end
    }
};

} // namespace

bool ReadXlsWorkbookData(const QByteArray &data, const QString &fileName, Workbook *workbook, QString *error)
{
    Context context(fileName);
    // Sectors are whole in the structure; a file whose last one is cut
    // short (some writers leave off its unused end) is read as if it were
    // whole.
    const qsizetype sectorSize = data.size() >= 0x20 && u16(data, 0x1E) == 12 ? 4096 : 512;
    const qsizetype missing = (sectorSize - data.size() % sectorSize) % sectorSize;
    const QByteArray whole = missing == 0 ? data : data + QByteArray(missing, '\0');

    QByteArray stream;
    bool ok = false;
    switch (checkContainer(whole)) {
    case ContainerCheck::Damaged:
        context.damaged();
        break;
    case ContainerCheck::TooManyEntries:
        context.invalid(QStringLiteral("其中的目录有超过 %1 个条目。").arg(MaxContainerEntries));
        break;
    case ContainerCheck::TooDeep:
        context.invalid(QStringLiteral("其中的目录嵌套超过 %1 层。").arg(MaxContainerDepth));
        break;
    case ContainerCheck::Fine:
        switch (readWorkbookStream(whole, &stream)) {
        case Container::Workbook:
            ok = XlsReader(context, stream).read(workbook);
            break;
        case Container::NotWorkbook:
            context.notWorkbook();
            break;
        case Container::Encrypted:
            context.passwordProtected();
            break;
        case Container::Damaged:
            context.damaged();
            break;
        }
        break;
    }
    if (!ok && error)
        *error = context.error();
    return ok;
}
