// The .xlsx reader: a zip archive of XML parts, unpacked and parsed as a
// stream so that no part is ever held whole, and every limit is checked
// while the data arrives.

#include "workbook.h"
#include "workbookreader.h"

#include <QHash>
#include <QIODevice>
#include <QSet>
#include <QXmlStreamReader>

#include <zlib.h>

#include <cstring>
#include <memory>

using namespace WorkbookLimits;
using namespace WorkbookReading;

namespace {

// Bytes of XML without a '<': longer than any cell (32,767 characters) or
// tag a workbook holds. The XML reader keeps such a run whole in memory, so
// a longer one is refused before it is read.
constexpr qint64 MaxXmlRun = 1024 * 1024;
// Elements inside each other: a worksheet needs fewer than ten.
constexpr int MaxXmlDepth = 100;

quint32 le32(const QByteArray &b, qsizetype at)
{
    const auto *p = reinterpret_cast<const uchar *>(b.constData() + at);
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}
quint16 le16(const QByteArray &b, qsizetype at)
{
    const auto *p = reinterpret_cast<const uchar *>(b.constData() + at);
    return quint16(p[0] | p[1] << 8);
}

struct Member {
    quint16 flags = 0;
    quint16 method = 0;
    quint32 crc = 0;
    quint32 compressed = 0;
    quint32 size = 0;
    quint32 localHeader = 0;
};

// The members of a zip archive, from its central directory. Only what a
// workbook uses is supported: stored and deflated members, no zip64, no
// zip encryption.
class ZipArchive {
public:
    enum class Status { Ok, Damaged, Encrypted };

    Status open(const QByteArray &data)
    {
        m_data = data;
        const qsizetype size = m_data.size();
        if (size < 22)
            return Status::Damaged;
        qsizetype eocd = -1;
        for (qsizetype at = size - 22; at >= 0 && at >= size - 22 - 65535; --at)
            if (le32(m_data, at) == 0x06054b50u) {
                eocd = at;
                break;
            }
        if (eocd < 0)
            return Status::Damaged;
        const int count = le16(m_data, eocd + 10);
        const qsizetype dirSize = le32(m_data, eocd + 12);
        qsizetype at = le32(m_data, eocd + 16);
        if (at + dirSize > eocd)
            return Status::Damaged;
        const qsizetype end = at + dirSize;
        for (int i = 0; i < count; ++i) {
            if (at + 46 > end || le32(m_data, at) != 0x02014b50u)
                return Status::Damaged;
            Member m;
            m.flags = le16(m_data, at + 8);
            m.method = le16(m_data, at + 10);
            m.crc = le32(m_data, at + 16);
            m.compressed = le32(m_data, at + 20);
            m.size = le32(m_data, at + 24);
            const int nameLen = le16(m_data, at + 28);
            const int extraLen = le16(m_data, at + 30);
            const int commentLen = le16(m_data, at + 32);
            m.localHeader = le32(m_data, at + 42);
            if (at + 46 + nameLen > end)
                return Status::Damaged;
            if (m.flags & 0x41) // traditional or strong encryption
                return Status::Encrypted;
            // Part names of a workbook do not depend on letter case.
            const QString name = QString::fromUtf8(m_data.constData() + at + 46, nameLen).toLower();
            m_members.insert(name, m);
            at += 46 + nameLen + extraLen + commentLen;
        }
        return Status::Ok;
    }

    const Member *find(const QString &name) const
    {
        const auto it = m_members.constFind(name.toLower());
        return it == m_members.cend() ? nullptr : &*it;
    }
    const QByteArray &data() const { return m_data; }

private:
    QByteArray m_data;
    QHash<QString, Member> m_members;
};

// What the parts of one archive may unpack to together: MaxUnpackedBytes,
// and no more than MaxPackingRatio times the archive itself, so that a small
// file is no way round the ratio (several sheets naming one part unpack it
// again each time).
struct Unpacking {
    explicit Unpacking(qint64 archiveSize)
        : limit(std::min(MaxUnpackedBytes, std::max(MinRatioCheckedBytes, MaxPackingRatio * archiveSize)))
    {
    }
    qint64 done = 0;
    qint64 limit;
};

// One member of the archive as a stream of its unpacked bytes. It refuses to
// start on a member whose header claims more than MaxPartBytes, or far more
// than its packed size can honestly hold (MaxPackingRatio), and stops,
// failing the read, as soon as the member gives more than its header
// declared, the whole archive more than its Unpacking allows, or the XML a run
// longer than MaxXmlRun: a member claiming a few kilobytes and inflating to
// gigabytes costs no more than the kilobytes it claimed.
class MemberDevice : public QIODevice {
public:
    enum class Failure { None, Damaged, PartTooLarge, PackedTooTightly, UnpackedTooLarge, RunTooLong };

    MemberDevice(const QByteArray &zip, const Member &member, Unpacking *unpacking)
        : m_zip(zip), m_member(member), m_unpacking(unpacking)
    {
    }
    ~MemberDevice() override
    {
        if (m_inflating)
            inflateEnd(&m_zs);
    }

    // False with failure() when the member cannot be read at all.
    bool start()
    {
        if (m_member.size > MaxPartBytes)
            return fail(Failure::PartTooLarge);
        if (m_member.size > MinRatioCheckedBytes &&
            m_member.size > MaxPackingRatio * qint64(m_member.compressed))
            return fail(Failure::PackedTooTightly);
        const qsizetype lh = m_member.localHeader;
        if (lh + 30 > m_zip.size() || le32(m_zip, lh) != 0x04034b50u)
            return fail(Failure::Damaged);
        m_start = lh + 30 + le16(m_zip, lh + 26) + le16(m_zip, lh + 28);
        if (m_start + qsizetype(m_member.compressed) > m_zip.size())
            return fail(Failure::Damaged);
        if (m_member.method == 8) {
            if (inflateInit2(&m_zs, -MAX_WBITS) != Z_OK)
                return fail(Failure::Damaged);
            m_inflating = true;
            m_zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(m_zip.constData() + m_start));
            m_zs.avail_in = m_member.compressed;
        } else if (m_member.method != 0) {
            return fail(Failure::Damaged);
        }
        return open(QIODevice::ReadOnly);
    }

    Failure failure() const { return m_failure; }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (m_failure != Failure::None)
            return -1;
        if (m_finished || maxSize <= 0)
            return 0;
        // One byte more than declared is enough to know the header lied.
        const qint64 room = std::min<qint64>({maxSize, qint64(m_member.size) - m_out + 1, 1 << 20});
        qint64 produced = 0;
        if (m_member.method == 0) {
            produced = std::min<qint64>(room, qint64(m_member.compressed) - m_in);
            std::memcpy(data, m_zip.constData() + m_start + m_in, size_t(produced));
            m_in += produced;
            if (m_in == qint64(m_member.compressed))
                m_finished = true;
        } else {
            m_zs.next_out = reinterpret_cast<Bytef *>(data);
            m_zs.avail_out = uInt(room);
            while (m_zs.avail_out > 0) {
                const int rc = inflate(&m_zs, Z_NO_FLUSH);
                if (rc == Z_STREAM_END) {
                    m_finished = true;
                    break;
                }
                if (rc != Z_OK) // a cut or garbled stream
                    return fail(Failure::Damaged);
            }
            produced = room - m_zs.avail_out;
        }
        m_out += produced;
        m_unpacking->done += produced;
        if (m_out > qint64(m_member.size))
            return fail(Failure::Damaged);
        if (m_unpacking->done > m_unpacking->limit)
            return fail(m_unpacking->limit < MaxUnpackedBytes ? Failure::PackedTooTightly
                                                              : Failure::UnpackedTooLarge);
        for (qint64 i = 0; i < produced;) {
            const void *lt = std::memchr(data + i, '<', size_t(produced - i));
            const qint64 stop = lt ? static_cast<const char *>(lt) - data : produced;
            m_run += stop - i;
            if (m_run > MaxXmlRun)
                return fail(Failure::RunTooLong);
            if (lt)
                m_run = 0;
            i = stop + 1;
        }
        m_crc = crc32(m_crc, reinterpret_cast<const Bytef *>(data), uInt(produced));
        if (m_finished && (m_out != qint64(m_member.size) || m_crc != m_member.crc))
            return fail(Failure::Damaged);
        return produced;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    const QByteArray &m_zip;
    Member m_member;
    Unpacking *m_unpacking;
    qsizetype m_start = 0;
    z_stream m_zs{};
    bool m_inflating = false;
    bool m_finished = false;
    qint64 m_in = 0;
    qint64 m_out = 0;
    qint64 m_run = 0;
    uLong m_crc = crc32(0, nullptr, 0);
    Failure m_failure = Failure::None;

    bool fail(Failure f)
    {
        m_failure = f;
        return false;
    }
};

// An XML part as tokens. Refuses a document type declaration (through which
// XML pulls in outside files and expands entities; no workbook has one),
// nesting deeper than MaxXmlDepth, and whatever the member's stream refused.
class XmlPart {
public:
    XmlPart(Context &context, const ZipArchive &zip, const Member &member, Unpacking *unpacking)
        : m_context(context), m_device(zip.data(), member, unpacking)
    {
        if (m_device.start())
            m_xml.setDevice(&m_device);
    }

    // The next token; false at the end of the part or on any error.
    bool next()
    {
        if (!m_device.isOpen() || m_xml.atEnd())
            return false;
        switch (m_xml.readNext()) {
        case QXmlStreamReader::DTD:
            m_dtd = true;
            m_xml.raiseError();
            return false;
        case QXmlStreamReader::EntityReference:
            m_xml.raiseError();
            return false;
        case QXmlStreamReader::StartElement:
            if (++m_depth > MaxXmlDepth) {
                m_tooDeep = true;
                m_xml.raiseError();
                return false;
            }
            return true;
        case QXmlStreamReader::EndElement:
            --m_depth;
            return true;
        case QXmlStreamReader::Invalid:
            return false;
        default:
            return true;
        }
    }

    bool isStart(QLatin1StringView name) const { return m_xml.isStartElement() && m_xml.name() == name; }
    bool isEnd(QLatin1StringView name) const { return m_xml.isEndElement() && m_xml.name() == name; }
    QStringView attribute(QLatin1StringView name) const { return m_xml.attributes().value(name); }
    const QXmlStreamReader &xml() const { return m_xml; }

    // The text of the element just started, its end consumed.
    QString text()
    {
        QString t = m_xml.readElementText();
        --m_depth;
        return t;
    }

    // True when the part was read to its end without a fault; otherwise the
    // reason is in the context.
    bool finish()
    {
        if (m_context.failed())
            return false;
        switch (m_device.failure()) {
        case MemberDevice::Failure::None:
            break;
        case MemberDevice::Failure::Damaged:
            return m_context.damaged();
        case MemberDevice::Failure::PartTooLarge:
            return m_context.partTooLarge();
        case MemberDevice::Failure::PackedTooTightly:
            return m_context.packedTooTightly();
        case MemberDevice::Failure::UnpackedTooLarge:
            return m_context.unpackedTooLarge();
        case MemberDevice::Failure::RunTooLong:
            return m_context.invalid(QStringLiteral("其中有一段超过 1 MB 的连续文字。"));
        }
        if (m_dtd)
            return m_context.invalid(QStringLiteral(
                "其中的XML含有文档类型定义（DTD），可能引用外部文件或实体，为安全起见不予读取。"));
        if (m_tooDeep)
            return m_context.invalid(QStringLiteral("其中的XML嵌套超过 %1 层。").arg(MaxXmlDepth));
        if (!m_device.isOpen() || m_xml.hasError())
            return m_context.damaged();
        return true;
    }

private:
    Context &m_context;
    MemberDevice m_device;
    QXmlStreamReader m_xml;
    int m_depth = 0;
    bool m_dtd = false;
    bool m_tooDeep = false;
};

bool isHexDigit(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
           (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

// Text with Excel's escapes decoded: "_x000D_" is a carriage return, any
// "_xHHHH_" the character of that code, and "_x005F_" the underscore that
// keeps a following "_xHHHH_" as it is written.
QString decodeEscapes(const QString &text)
{
    if (!text.contains(QLatin1String("_x")))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        if (text.at(i) == QLatin1Char('_') && i + 6 < text.size() && text.at(i + 1) == QLatin1Char('x') &&
            text.at(i + 6) == QLatin1Char('_') && isHexDigit(text.at(i + 2)) && isHexDigit(text.at(i + 3)) &&
            isHexDigit(text.at(i + 4)) && isHexDigit(text.at(i + 5))) {
            out += QChar(char16_t(QStringView(text).mid(i + 2, 4).toUShort(nullptr, 16)));
            i += 7;
        } else {
            out += text.at(i++);
        }
    }
    return out;
}

// Text of an <si> or <is> (the element just started): its <t> runs, without
// phonetic guides, escapes decoded. Empty with *tooLong when it passes
// MaxCellText.
QString readRichText(XmlPart &part, bool *tooLong)
{
    const QString endTag = part.xml().name().toString();
    QString text;
    int phonetic = 0;
    *tooLong = false;
    while (part.next()) {
        if (part.xml().isStartElement()) {
            if (part.xml().name() == QLatin1String("rPh")) {
                ++phonetic;
            } else if (part.xml().name() == QLatin1String("t") && phonetic == 0) {
                const QString run = decodeEscapes(part.text());
                if (text.size() + run.size() > MaxCellText)
                    *tooLong = true;
                else
                    text += run;
            }
        } else if (part.xml().isEndElement()) {
            if (part.xml().name() == QLatin1String("rPh"))
                --phonetic;
            else if (part.xml().name() == endTag)
                break;
        }
    }
    return *tooLong ? QString() : text;
}

bool isAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
}
bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// A row number as the file writes it: 1 to MaxRowNumber, digits only.
bool parseRowNumber(QStringView text, int *row)
{
    if (text.isEmpty() || text.size() > 7)
        return false;
    int r = 0;
    for (const QChar c : text) {
        if (!isAsciiDigit(c))
            return false;
        r = r * 10 + (c.unicode() - '0');
    }
    if (r < 1 || r > MaxRowNumber)
        return false;
    *row = r;
    return true;
}

// "BC12" -> column 54 (zero-based) and row 12. False for anything that is
// no reference inside Excel's grid; at most three letters are ever added up.
bool parseReference(QStringView ref, int *column, int *row)
{
    qsizetype i = 0;
    int col = 0;
    for (; i < ref.size() && isAsciiLetter(ref.at(i)); ++i) {
        if (i == 3)
            return false;
        col = col * 26 + (ref.at(i).toUpper().unicode() - 'A' + 1);
    }
    if (i == 0 || col > MaxColumnNumber)
        return false;
    if (!parseRowNumber(ref.mid(i), row))
        return false;
    *column = col - 1;
    return true;
}

QString resolveTarget(const QString &target)
{
    if (target.startsWith(QLatin1Char('/')))
        return target.mid(1);
    QString t = target;
    QString base = QStringLiteral("xl/");
    while (t.startsWith(QLatin1String("../"))) {
        t = t.mid(3);
        base.clear();
    }
    return base + t;
}

struct SheetRef {
    QString name;
    QString relId;
};

struct Target {
    QString part;
    QString type; // the relationship's type, which tells a chart sheet
};

// Sheets of the workbook that hold no cells to import.
bool isOtherSheet(const QString &relationshipType)
{
    for (const char *kind : {"/chartsheet", "/dialogsheet", "/xlMacrosheet", "/xlIntlMacrosheet"})
        if (relationshipType.endsWith(QLatin1String(kind), Qt::CaseInsensitive))
            return true;
    return false;
}

struct Styles {
    QList<NumberFormat> formats; // by cell style index
    bool date1904 = false;
};

class XlsxReader {
public:
    XlsxReader(Context &context, const ZipArchive &zip) : m_context(context), m_zip(zip) {}

    bool read(Workbook *workbook)
    {
        const Member *book = m_zip.find(QStringLiteral("xl/workbook.xml"));
        if (!book)
            return m_context.notWorkbook();
        QList<SheetRef> refs;
        if (!readWorkbookPart(*book, &refs))
            return false;
        QHash<QString, Target> targets;
        QSet<QString> wanted;
        for (const SheetRef &r : std::as_const(refs))
            wanted.insert(r.relId);
        if (const Member *rels = m_zip.find(QStringLiteral("xl/_rels/workbook.xml.rels")))
            if (!readRelationships(*rels, wanted, &targets))
                return false;
        if (const Member *strings = m_zip.find(QStringLiteral("xl/sharedStrings.xml")))
            if (!readSharedStrings(*strings))
                return false;
        if (const Member *styles = m_zip.find(QStringLiteral("xl/styles.xml")))
            if (!readStyles(*styles))
                return false;

        Workbook wb;
        for (qsizetype i = 0; i < refs.size(); ++i) {
            const Target found = targets.value(refs.at(i).relId);
            // Chart, dialog and macro sheets are not offered as data.
            if (isOtherSheet(found.type))
                continue;
            const QString target =
                found.part.isEmpty() ? QStringLiteral("xl/worksheets/sheet%1.xml").arg(i + 1) : found.part;
            SheetBuilder sheet(m_context, refs.at(i).name);
            if (const Member *part = m_zip.find(target))
                if (!readSheet(*part, refs.at(i).name, sheet))
                    return false;
            wb.sheets << sheet.take();
        }
        *workbook = std::move(wb);
        return true;
    }

private:
    Context &m_context;
    const ZipArchive &m_zip;
    Unpacking m_unpacking{m_zip.data().size()};
    QStringList m_sharedStrings;
    Styles m_styles;

    bool readWorkbookPart(const Member &member, QList<SheetRef> *refs)
    {
        XmlPart part(m_context, m_zip, member, &m_unpacking);
        while (part.next()) {
            if (part.isStart(QLatin1String("workbookPr"))) {
                const QStringView v = part.attribute(QLatin1String("date1904"));
                if (v == QLatin1String("1") || v == QLatin1String("true"))
                    m_styles.date1904 = true;
            } else if (part.isStart(QLatin1String("sheet"))) {
                if (refs->size() >= MaxSheets)
                    return m_context.tooManySheets();
                SheetRef ref;
                ref.name = part.attribute(QLatin1String("name")).toString();
                for (const QXmlStreamAttribute &a : part.xml().attributes())
                    if (a.name() == QLatin1String("id"))
                        ref.relId = a.value().toString();
                if (!m_context.addText(ref.name.size() + ref.relId.size()))
                    return false;
                refs->append(ref);
            }
        }
        return part.finish();
    }

    bool readRelationships(const Member &member, const QSet<QString> &wanted, QHash<QString, Target> *targets)
    {
        XmlPart part(m_context, m_zip, member, &m_unpacking);
        while (part.next()) {
            if (!part.isStart(QLatin1String("Relationship")))
                continue;
            const QString id = part.attribute(QLatin1String("Id")).toString();
            if (!wanted.contains(id) || targets->contains(id))
                continue;
            Target target{resolveTarget(part.attribute(QLatin1String("Target")).toString()),
                          part.attribute(QLatin1String("Type")).toString()};
            if (!m_context.addText(target.part.size() + target.type.size()))
                return false;
            targets->insert(id, target);
        }
        return part.finish();
    }

    bool readSharedStrings(const Member &member)
    {
        XmlPart part(m_context, m_zip, member, &m_unpacking);
        while (part.next()) {
            if (!part.isStart(QLatin1String("si")))
                continue;
            if (m_sharedStrings.size() >= MaxSharedStrings)
                return m_context.tooManySharedStrings();
            bool tooLong = false;
            const QString text = readRichText(part, &tooLong);
            if (tooLong)
                return m_context.invalid(QStringLiteral("共享文字表中的第 %1 条文字超过 %2 个字。")
                                             .arg(m_sharedStrings.size() + 1)
                                             .arg(MaxCellText));
            if (!m_context.addText(text.size()))
                return false;
            m_sharedStrings << text;
        }
        return part.finish();
    }

    bool readStyles(const Member &member)
    {
        XmlPart part(m_context, m_zip, member, &m_unpacking);
        QHash<int, NumberFormat> custom;
        bool inCellXfs = false;
        while (part.next()) {
            if (part.xml().isStartElement()) {
                if (part.isStart(QLatin1String("numFmt"))) {
                    if (custom.size() < MaxStyles)
                        custom.insert(part.attribute(QLatin1String("numFmtId")).toInt(),
                                      numberFormat(part.attribute(QLatin1String("formatCode")).toString()));
                } else if (part.isStart(QLatin1String("cellXfs"))) {
                    inCellXfs = true;
                } else if (inCellXfs && part.isStart(QLatin1String("xf"))) {
                    if (m_styles.formats.size() < MaxStyles) {
                        const int id = part.attribute(QLatin1String("numFmtId")).toInt();
                        const auto it = custom.constFind(id);
                        m_styles.formats << (it != custom.cend() ? *it : builtinNumberFormat(id));
                    }
                }
            } else if (part.isEnd(QLatin1String("cellXfs"))) {
                inCellXfs = false;
            }
        }
        return part.finish();
    }

    bool readSheet(const Member &member, const QString &sheetName, SheetBuilder &sheet)
    {
        XmlPart part(m_context, m_zip, member, &m_unpacking);
        int rowNumber = 0; // of the row being read, or of the last one
        int nextColumn = 0;
        bool inRow = false;
        while (part.next()) {
            if (part.isStart(QLatin1String("row"))) {
                const QStringView r = part.attribute(QLatin1String("r"));
                if (r.isNull()) {
                    if (rowNumber >= MaxRowNumber)
                        return m_context.badReference(sheetName,
                                                      QStringLiteral("第 %1 行").arg(qint64(rowNumber) + 1));
                    ++rowNumber;
                } else if (!parseRowNumber(r, &rowNumber)) {
                    return m_context.badReference(sheetName, r);
                }
                nextColumn = 0;
                inRow = true;
            } else if (part.isEnd(QLatin1String("row"))) {
                inRow = false;
            } else if (part.isStart(QLatin1String("c"))) {
                if (!inRow)
                    return m_context.damaged();
                int column = nextColumn;
                const QStringView ref = part.attribute(QLatin1String("r"));
                if (!ref.isNull()) {
                    int refRow = 0;
                    if (!parseReference(ref, &column, &refRow))
                        return m_context.badReference(sheetName, ref);
                    if (refRow != rowNumber)
                        return m_context.invalid(
                            QStringLiteral("工作表“%1”的单元格 %2 不在它所在的第 %3 行。")
                                .arg(sheetName, ref.left(20).toString())
                                .arg(rowNumber));
                } else if (column >= MaxColumnNumber) {
                    return m_context.badReference(sheetName, CellReference(column, rowNumber));
                }
                nextColumn = column + 1;
                if (!readCell(part, sheetName, rowNumber, column, sheet))
                    return false;
            }
        }
        return part.finish();
    }

    // The <c> element just started, read to its end.
    bool readCell(XmlPart &part, const QString &sheetName, int rowNumber, int column, SheetBuilder &sheet)
    {
        const QString type = part.attribute(QLatin1String("t")).toString();
        const int style = part.attribute(QLatin1String("s")).toInt();
        QString raw;
        bool haveValue = false;
        QString inlineText;
        bool haveInline = false;
        bool tooLong = false;
        while (part.next()) {
            if (part.isStart(QLatin1String("v"))) {
                raw = part.text();
                haveValue = true;
            } else if (part.isStart(QLatin1String("is"))) {
                inlineText = readRichText(part, &tooLong);
                haveInline = true;
            } else if (part.isEnd(QLatin1String("c"))) {
                break;
            }
        }
        if (m_context.failed() || part.xml().hasError())
            return part.finish();
        if (tooLong)
            return m_context.invalid(QStringLiteral("工作表“%1”单元格 %2 的文字超过 %3 个字。")
                                         .arg(sheetName, CellReference(column, rowNumber))
                                         .arg(MaxCellText));

        QVariant value;
        bool newText = true;
        if (type == QLatin1String("inlineStr")) {
            value = inlineText;
        } else if (!haveValue || raw.isEmpty()) {
            // <c t="s"/>, <v/>: a cell without a value is an empty cell.
            if (haveInline)
                value = inlineText;
        } else if (type == QLatin1String("s")) {
            bool ok = false;
            const qint64 i = raw.trimmed().toLongLong(&ok);
            if (!ok || i < 0 || i >= m_sharedStrings.size())
                return m_context.damaged();
            value = m_sharedStrings.at(i);
            newText = false;
        } else if (type == QLatin1String("str")) {
            value = decodeEscapes(raw);
        } else if (type == QLatin1String("e")) {
            value = raw; // "#N/A" and the like: an error, never a number
        } else if (type == QLatin1String("b")) {
            value = raw.trimmed() == QLatin1String("1");
        } else if (type == QLatin1String("d")) {
            const QDateTime dt = QDateTime::fromString(raw, Qt::ISODate);
            value = dt.isValid() ? QVariant(dt) : QVariant(raw);
        } else {
            bool ok = false;
            const double d = raw.toDouble(&ok);
            if (!ok)
                value = raw;
            else if (style >= 0 && style < m_styles.formats.size())
                value = formattedNumber(d, m_styles.formats.at(style), m_styles.date1904);
            else
                value = numberCell(d);
        }
        return sheet.add(rowNumber, column, value, newText);
    }
};

} // namespace

bool ReadXlsxWorkbookData(const QByteArray &data, const QString &fileName, Workbook *workbook, QString *error)
{
    Context context(fileName);
    ZipArchive zip;
    bool ok = false;
    switch (zip.open(data)) {
    case ZipArchive::Status::Ok:
        ok = XlsxReader(context, zip).read(workbook);
        break;
    case ZipArchive::Status::Encrypted:
        context.passwordProtected();
        break;
    case ZipArchive::Status::Damaged:
        context.damaged();
        break;
    }
    if (!ok && error)
        *error = context.error().isEmpty()
                     ? QStringLiteral("EXCEL文件“%1”已损坏，无法读取。").arg(context.shownName())
                     : context.error();
    return ok;
}
