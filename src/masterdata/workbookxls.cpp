// The .xls reader (Excel 5.0 to 2003): a compound file holding a BIFF
// "Workbook" (or "Book") stream. Every length, offset and chain in the file
// is checked against the bytes that are really there; the dimensions a
// sheet declares are never used, only the cells it holds.

#include "workbook.h"
#include "workbookreader.h"

#include <QByteArrayView>
#include <QHash>
#include <QStringDecoder>

#include <cstring>

using namespace WorkbookLimits;
using namespace WorkbookReading;

namespace {

constexpr quint32 EndOfChain = 0xFFFFFFFEu;
constexpr quint32 MaxRegularSector = 0xFFFFFFFAu;
// Nested sub-streams (a chart inside a sheet) deeper than any file has.
constexpr int MaxSubstreamDepth = 16;
// BIFF8's longest record.
constexpr int MaxRecordSize = 8224;
constexpr double Days1900To1904 = 1462;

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

class CompoundFile {
public:
    struct Entry {
        QString name;
        int type = 0; // 1 storage, 2 stream, 5 root
        quint32 start = 0;
        quint64 size = 0;
    };

    // False when the file's structure is damaged.
    bool open(const QByteArray &data)
    {
        m_data = data;
        if (m_data.size() < 512)
            return false;
        const int major = u16(m_data, 0x1A);
        const int shift = u16(m_data, 0x1E);
        if (!((major == 3 && shift == 9) || (major == 4 && shift == 12)) || u16(m_data, 0x20) != 6)
            return false;
        m_sectorSize = qsizetype(1) << shift;
        m_major = major;
        const qsizetype maxSectors = m_data.size() / m_sectorSize + 1;

        // The sectors that hold the allocation table: 109 named in the
        // header, the rest in a chain of DIFAT sectors.
        const quint32 fatSectors = u32(m_data, 0x2C);
        if (fatSectors > quint64(maxSectors))
            return false;
        QList<quint32> fatSectorList;
        for (int i = 0; i < 109 && quint32(fatSectorList.size()) < fatSectors; ++i)
            fatSectorList << u32(m_data, 0x4C + 4 * i);
        quint32 difat = u32(m_data, 0x44);
        const quint32 difatCount = u32(m_data, 0x48);
        for (quint32 d = 0; d < difatCount && quint32(fatSectorList.size()) < fatSectors; ++d) {
            qsizetype at = 0;
            if (d >= quint64(maxSectors) || !sectorOffset(difat, &at) || at + m_sectorSize > m_data.size())
                return false;
            const qsizetype perSector = m_sectorSize / 4 - 1;
            for (qsizetype i = 0; i < perSector && quint32(fatSectorList.size()) < fatSectors; ++i)
                fatSectorList << u32(m_data, at + 4 * i);
            difat = u32(m_data, at + 4 * perSector);
        }
        if (quint32(fatSectorList.size()) != fatSectors)
            return false;
        m_fat.reserve(qsizetype(fatSectors) * (m_sectorSize / 4));
        for (const quint32 s : std::as_const(fatSectorList)) {
            qsizetype at = 0;
            if (!sectorOffset(s, &at) || at + m_sectorSize > m_data.size())
                return false;
            for (qsizetype i = 0; i < m_sectorSize / 4; ++i)
                m_fat << u32(m_data, at + 4 * i);
        }

        // The directory: 128-byte entries in a chain of sectors.
        QByteArray directory;
        if (!readChain(u32(m_data, 0x30), -1, false, &directory))
            return false;
        for (qsizetype at = 0; at + 128 <= directory.size(); at += 128) {
            const QByteArrayView e(directory.constData() + at, 128);
            Entry entry;
            const int nameBytes = u16(e, 64);
            if (nameBytes >= 2 && nameBytes <= 64)
                entry.name = utf16Text(e.data(), nameBytes / 2 - 1);
            entry.type = e.at(66);
            entry.start = u32(e, 116);
            entry.size = m_major == 3 ? u32(e, 120) : quint64(u32(e, 120)) | quint64(u32(e, 124)) << 32;
            m_entries << entry;
        }
        if (m_entries.isEmpty() || m_entries.first().type != 5)
            return false;

        // Streams under the cut-off live in the mini stream, in 64-byte
        // sectors with a table of their own.
        m_cutoff = u32(m_data, 0x38);
        const Entry &root = m_entries.first();
        if (root.size > 0) {
            if (root.size > quint64(m_data.size()) ||
                !readChain(root.start, qint64(root.size), false, &m_mini))
                return false;
            QByteArray table;
            if (u32(m_data, 0x40) > 0 && !readChain(u32(m_data, 0x3C), -1, false, &table))
                return false;
            for (qsizetype i = 0; i + 4 <= table.size(); i += 4)
                m_miniFat << u32(table, i);
        }
        return true;
    }

    const QList<Entry> &entries() const { return m_entries; }

    // A stream's bytes; false when its chain does not hold them.
    bool readStream(const Entry &entry, QByteArray *out) const
    {
        if (entry.size > quint64(m_data.size()))
            return false;
        return readChain(entry.start, qint64(entry.size), entry.size < m_cutoff, out);
    }

private:
    QByteArray m_data;
    qsizetype m_sectorSize = 512;
    int m_major = 3;
    quint32 m_cutoff = 4096;
    QList<quint32> m_fat;
    QList<quint32> m_miniFat;
    QByteArray m_mini;
    QList<Entry> m_entries;

    bool sectorOffset(quint32 sector, qsizetype *at) const
    {
        if (sector > MaxRegularSector)
            return false;
        *at = (qsizetype(sector) + 1) * m_sectorSize;
        return *at < m_data.size();
    }

    // Follows a chain from `start`, appending `size` bytes (or every sector
    // up to the end of the chain when size is negative). A chain that
    // loops, leaves its table or the file, or ends short is damage.
    bool readChain(quint32 start, qint64 size, bool mini, QByteArray *out) const
    {
        const QList<quint32> &table = mini ? m_miniFat : m_fat;
        const QByteArray &source = mini ? m_mini : m_data;
        const qsizetype unit = mini ? 64 : m_sectorSize;
        out->clear();
        if (size == 0)
            return true;
        if (size > 0)
            out->reserve(qsizetype(size));
        quint32 sector = start;
        for (qsizetype steps = 0;; ++steps) {
            if (size < 0 && sector == EndOfChain)
                return true;
            if (sector >= quint32(table.size()) || steps >= table.size())
                return false;
            qsizetype at = 0;
            if (mini) {
                at = qsizetype(sector) * 64;
                if (at >= source.size())
                    return false;
            } else if (!sectorOffset(sector, &at)) {
                return false;
            }
            qsizetype n = std::min(unit, source.size() - at);
            if (size >= 0)
                n = std::min<qsizetype>(n, qsizetype(size) - out->size());
            else if (n < unit)
                return false;
            out->append(source.constData() + at, n);
            if (size >= 0 && out->size() == size)
                return true;
            if (n < unit)
                return false;
            sector = table.at(sector);
        }
    }
};

// ---- BIFF records ------------------------------------------------------

struct Record {
    quint16 type = 0;
    QByteArrayView data;
};

class Records {
public:
    Records(QByteArrayView stream, qsizetype at) : m_stream(stream), m_at(at) {}

    // The next record; false at the end of the stream or, with *bad, on a
    // record that runs past it or is longer than BIFF allows.
    bool next(Record *r, bool *bad)
    {
        *bad = false;
        if (m_at < 0 || m_at + 4 > m_stream.size())
            return false;
        r->type = u16(m_stream, m_at);
        const int size = u16(m_stream, m_at + 2);
        if (size > MaxRecordSize || m_at + 4 + size > m_stream.size()) {
            *bad = true;
            return false;
        }
        r->data = m_stream.sliced(m_at + 4, size);
        m_at += 4 + size;
        return true;
    }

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
        return "Big5";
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
            if (!readSheet(entry, sheet))
                return false;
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
    double m_dateShift = 0;
    QList<quint16> m_xfFormats;     // number format of each cell style
    QHash<int, bool> m_dateFormats; // custom number formats that show a date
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
                    m_dateShift = Days1900To1904;
                break;
            case 0x041E: { // FORMAT
                QString code;
                qsizetype at = 2;
                if (d.size() < 2 || !string(d, &at, m_biff8 ? 2 : 1, &code))
                    return m_context.damaged();
                if (m_dateFormats.size() < MaxStyles)
                    m_dateFormats.insert(u16(d, 0), isDateFormatCode(code));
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

    bool isDateStyle(int xf) const
    {
        if (xf < 0 || xf >= m_xfFormats.size())
            return false;
        const int format = m_xfFormats.at(xf);
        return m_dateFormats.value(format, isBuiltinDateFormat(format));
    }

    QVariant number(int xf, double value) const
    {
        return isDateStyle(xf) ? dateCell(value + m_dateShift) : numberCell(value);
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

    bool readSheet(const SheetEntry &entry, SheetBuilder &sheet)
    {
        if (entry.offset >= quint64(m_stream.size()))
            return m_context.damaged();
        Records records(m_stream, entry.offset);
        Record r;
        bool bad = false;
        if (!records.next(&r, &bad) || r.type != 0x0809 || r.data.size() < 4)
            return m_context.damaged();
        if (u16(r.data, 2) != 0x0010) // no worksheet after all: nothing to read
            return true;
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
            case 0x0205: // BOOLERR
                if (d.size() < 8)
                    return m_context.damaged();
                ok = sheet.add(row, column,
                               d.at(7) ? QVariant(errorText(quint8(d.at(6)))) : QVariant(d.at(6) != 0));
                break;
            case 0x0006: // FORMULA: the value it had when saved
                if (d.size() < 20)
                    return m_context.damaged();
                if (u16(d, 12) != 0xFFFF) {
                    ok = sheet.add(row, column, number(xf, f64(d, 6)));
                } else if (d.at(6) == 0) {
                    stringPending = true;
                    pendingRow = row;
                    pendingColumn = column;
                } else if (d.at(6) == 1) {
                    ok = sheet.add(row, column, QVariant(d.at(8) != 0));
                } else if (d.at(6) == 2) {
                    ok = sheet.add(row, column, errorText(quint8(d.at(8))));
                }
                break;
            case 0x0207: // STRING: the text of the formula before
                if (stringPending) {
                    QString text;
                    qsizetype at = 0;
                    if (!string(d, &at, 2, &text))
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
    CompoundFile file;
    bool ok = false;
    if (!file.open(data)) {
        context.damaged();
    } else {
        const CompoundFile::Entry *book = nullptr;
        bool encrypted = false;
        for (const CompoundFile::Entry &e : file.entries()) {
            if (e.type != 2)
                continue;
            if (e.name.compare(QLatin1String("EncryptedPackage"), Qt::CaseInsensitive) == 0)
                encrypted = true;
            // BIFF8 calls its stream "Workbook", BIFF5 "Book".
            if (e.name.compare(QLatin1String("Workbook"), Qt::CaseInsensitive) == 0 ||
                (!book && e.name.compare(QLatin1String("Book"), Qt::CaseInsensitive) == 0))
                book = &e;
        }
        QByteArray stream;
        if (encrypted) // an .xlsx saved with a password
            context.passwordProtected();
        else if (!book)
            context.notWorkbook();
        else if (!file.readStream(*book, &stream))
            context.damaged();
        else
            ok = XlsReader(context, stream).read(workbook);
    }
    if (!ok && error)
        *error = context.error();
    return ok;
}
