#include "workbook.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <freexl.h>
#include <zlib.h>

#include <cmath>

namespace {

QString notWorkbookText(const QString &fileName)
{
    return QStringLiteral("文件“%1”不是EXCEL工作簿。").arg(QFileInfo(fileName).fileName());
}
QString damagedText(const QString &fileName)
{
    return QStringLiteral("EXCEL文件“%1”已损坏，无法读取。").arg(QFileInfo(fileName).fileName());
}
QString protectedText()
{
    return QStringLiteral("EXCEL文件设有密码保护，请先在EXCEL中取消密码后再导入。");
}

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// Rows padded to one width, empty rows at the end dropped.
void normalise(WorkbookSheet &sheet)
{
    auto isEmpty = [](const QVariantList &row) {
        for (const QVariant &v : row)
            if (!CellIsNull(v))
                return false;
        return true;
    };
    while (!sheet.rows.isEmpty() && isEmpty(sheet.rows.last()))
        sheet.rows.removeLast();
    qsizetype width = 0;
    for (const QVariantList &row : std::as_const(sheet.rows))
        width = std::max(width, row.size());
    // Columns empty in every row at the right are no columns.
    while (width > 0) {
        bool used = false;
        for (const QVariantList &row : std::as_const(sheet.rows))
            if (row.size() >= width && !CellIsNull(row.at(width - 1))) {
                used = true;
                break;
            }
        if (used)
            break;
        --width;
    }
    for (QVariantList &row : sheet.rows)
        row.resize(width);
}

bool hasAnyData(const Workbook &wb)
{
    for (const WorkbookSheet &s : wb.sheets)
        if (!s.rows.isEmpty())
            return true;
    return false;
}

// ---- .xlsx: a zip archive of XML parts -------------------------------------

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

// Reads the members of a zip archive from its central directory. Only what a
// workbook uses is supported: stored and deflated members, no zip64, no
// zip encryption.
class ZipArchive {
public:
    enum class Status { Ok, Damaged, Encrypted };

    Status open(QByteArray data)
    {
        m_data = std::move(data);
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
        qsizetype at = le32(m_data, eocd + 16);
        for (int i = 0; i < count; ++i) {
            if (at + 46 > size || le32(m_data, at) != 0x02014b50u)
                return Status::Damaged;
            Member m;
            m.flags = le16(m_data, at + 8);
            m.method = le16(m_data, at + 10);
            m.compressed = le32(m_data, at + 20);
            m.size = le32(m_data, at + 24);
            const int nameLen = le16(m_data, at + 28);
            const int extraLen = le16(m_data, at + 30);
            const int commentLen = le16(m_data, at + 32);
            m.localHeader = le32(m_data, at + 42);
            if (at + 46 + nameLen > size)
                return Status::Damaged;
            const QString name = QString::fromUtf8(m_data.constData() + at + 46, nameLen);
            if (m.flags & 1)
                return Status::Encrypted;
            m_members.insert(name, m);
            at += 46 + nameLen + extraLen + commentLen;
        }
        return Status::Ok;
    }

    bool contains(const QString &name) const { return m_members.contains(name); }

    // False when the member is missing or cannot be unpacked.
    bool read(const QString &name, QByteArray *out) const
    {
        const auto it = m_members.constFind(name);
        if (it == m_members.cend())
            return false;
        const Member &m = *it;
        const qsizetype lh = m.localHeader;
        if (lh + 30 > m_data.size() || le32(m_data, lh) != 0x04034b50u)
            return false;
        const qsizetype start = lh + 30 + le16(m_data, lh + 26) + le16(m_data, lh + 28);
        if (start + qsizetype(m.compressed) > m_data.size())
            return false;
        if (m.method == 0) {
            *out = m_data.mid(start, m.compressed);
            return true;
        }
        if (m.method != 8 || m.size > 512u * 1024 * 1024)
            return false;
        out->resize(qsizetype(m.size));
        z_stream zs{};
        if (inflateInit2(&zs, -MAX_WBITS) != Z_OK)
            return false;
        zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(m_data.constData() + start));
        zs.avail_in = m.compressed;
        zs.next_out = reinterpret_cast<Bytef *>(out->data());
        zs.avail_out = m.size;
        const int rc = inflate(&zs, Z_FINISH);
        const bool ok = rc == Z_STREAM_END && zs.total_out == m.size;
        inflateEnd(&zs);
        return ok;
    }

private:
    struct Member {
        quint16 flags = 0;
        quint16 method = 0;
        quint32 compressed = 0;
        quint32 size = 0;
        quint32 localHeader = 0;
    };
    QByteArray m_data;
    QHash<QString, Member> m_members;
};

// Built-in number formats that show dates or times (including the ones
// Chinese versions of Excel assign to 27-36 and 50-58).
bool isBuiltinDateFormat(int id)
{
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) ||
           (id >= 50 && id <= 58);
}

bool isDateFormatCode(QString code)
{
    static const QRegularExpression bracketed(QStringLiteral("\\[[^\\]]*\\]|\"[^\"]*\"|\\\\.|_.|\\*."));
    code.remove(bracketed);
    for (const QChar c : std::as_const(code)) {
        const QChar l = c.toLower();
        if (l == QLatin1Char('y') || l == QLatin1Char('m') || l == QLatin1Char('d') ||
            l == QLatin1Char('h') || l == QLatin1Char('s'))
            return true;
    }
    return false;
}

// Text of an <si> or <is>: the <t> runs, without phonetic guides.
QString readRichText(QXmlStreamReader &xml)
{
    const QString endTag = xml.name().toString();
    QString text;
    int phonetic = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == QLatin1String("rPh"))
                ++phonetic;
            else if (xml.name() == QLatin1String("t") && phonetic == 0)
                text += xml.readElementText();
        } else if (xml.isEndElement()) {
            if (xml.name() == QLatin1String("rPh"))
                --phonetic;
            else if (xml.name() == endTag)
                break;
        }
    }
    return text;
}

// "BC12" -> column 54 (zero-based); -1 when there are no letters.
int columnOfReference(QStringView ref)
{
    int col = 0;
    int letters = 0;
    for (const QChar c : ref) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            col = col * 26 + (c.unicode() - 'A' + 1);
        else if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            col = col * 26 + (c.unicode() - 'a' + 1);
        else
            break;
        ++letters;
    }
    return letters ? col - 1 : -1;
}

// Workbooks made on old Macintosh versions count days from 1904-01-01.
constexpr double Days1900To1904 = 1462;

QVariant dateCell(double serial)
{
    const QDateTime dt = ExcelSerialToDateTime(serial);
    if (dt.time() == QTime(0, 0))
        return dt.date();
    return dt;
}

bool readSheetXml(const QByteArray &xmlData, const QStringList &sharedStrings, const QList<bool> &dateStyles,
                  double dateShift, WorkbookSheet *sheet)
{
    QXmlStreamReader xml(xmlData);
    int rowIndex = -1;
    QVariantList *row = nullptr;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("row")) {
            bool ok = false;
            const int r = xml.attributes().value(QLatin1String("r")).toInt(&ok);
            rowIndex = ok && r > 0 ? r - 1 : rowIndex + 1;
            if (rowIndex > 1048575)
                return false;
            while (sheet->rows.size() <= rowIndex)
                sheet->rows.append(QVariantList());
            row = &sheet->rows[rowIndex];
        } else if (xml.name() == QLatin1String("c") && row) {
            const QXmlStreamAttributes a = xml.attributes();
            int col = columnOfReference(a.value(QLatin1String("r")));
            if (col < 0)
                col = int(row->size());
            if (col > 16383)
                return false;
            const QStringView type = a.value(QLatin1String("t"));
            const int style = a.value(QLatin1String("s")).toInt();
            QString raw;
            bool haveValue = false;
            QString inlineText;
            bool haveInline = false;
            while (!xml.atEnd()) {
                xml.readNext();
                if (xml.isStartElement()) {
                    if (xml.name() == QLatin1String("v")) {
                        raw = xml.readElementText();
                        haveValue = true;
                    } else if (xml.name() == QLatin1String("is")) {
                        inlineText = readRichText(xml);
                        haveInline = true;
                    }
                } else if (xml.isEndElement() && xml.name() == QLatin1String("c")) {
                    break;
                }
            }
            QVariant value;
            if (type == QLatin1String("s")) {
                bool ok = false;
                const int i = raw.toInt(&ok);
                if (!ok || i < 0 || i >= sharedStrings.size())
                    return false;
                value = sharedStrings.at(i);
            } else if (type == QLatin1String("inlineStr")) {
                value = inlineText;
            } else if (type == QLatin1String("str") || type == QLatin1String("e")) {
                if (haveValue)
                    value = raw;
            } else if (type == QLatin1String("b")) {
                if (haveValue)
                    value = raw.trimmed() == QLatin1String("1");
            } else if (type == QLatin1String("d")) {
                QDateTime dt = QDateTime::fromString(raw, Qt::ISODate);
                value = dt.isValid() ? QVariant(dt) : QVariant(raw);
            } else if (haveValue) {
                bool ok = false;
                const double d = raw.toDouble(&ok);
                if (!ok)
                    value = raw;
                else if (style >= 0 && style < dateStyles.size() && dateStyles.at(style))
                    value = dateCell(d + dateShift);
                else
                    value = d;
            } else if (haveInline) {
                value = inlineText;
            }
            if (row->size() <= col)
                row->resize(col + 1);
            (*row)[col] = value;
        }
    }
    return !xml.hasError();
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

} // namespace

QStringList Workbook::sheetNames() const
{
    QStringList names;
    for (const WorkbookSheet &s : sheets)
        names << s.name;
    return names;
}

const WorkbookSheet *Workbook::sheet(const QString &name) const
{
    for (const WorkbookSheet &s : sheets)
        if (s.name == name)
            return &s;
    return nullptr;
}

QDateTime ExcelSerialToDateTime(double serial)
{
    const double days = std::floor(serial);
    qint64 seconds = qint64(std::llround((serial - days) * 86400.0));
    QDate date = QDate(1899, 12, 30).addDays(qint64(days));
    if (seconds >= 86400) {
        date = date.addDays(1);
        seconds -= 86400;
    }
    return QDateTime(date, QTime(0, 0).addSecs(int(seconds)));
}

bool CellIsNull(const QVariant &cell)
{
    if (!cell.isValid() || cell.isNull())
        return true;
    return cell.typeId() == QMetaType::QString && cell.toString().isEmpty();
}

QString CellText(const QVariant &cell)
{
    if (CellIsNull(cell))
        return QString();
    switch (cell.typeId()) {
    case QMetaType::Double: {
        const double d = cell.toDouble();
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e15)
            return QString::number(qint64(d));
        return QString::number(d, 'g', 15);
    }
    case QMetaType::QDate:
        return cell.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QDateTime: {
        const QDateTime dt = cell.toDateTime();
        if (dt.time() == QTime(0, 0))
            return dt.toString(QStringLiteral("yyyy-MM-dd"));
        return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    case QMetaType::Bool:
        return cell.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    default:
        return cell.toString();
    }
}

bool ReadXlsWorkbook(const QString &fileName, Workbook *workbook, QString *error)
{
    const QByteArray path = QFile::encodeName(fileName);
    const void *handle = nullptr;
    const int rc = freexl_open(path.constData(), &handle);
    if (rc != FREEXL_OK) {
        if (handle)
            freexl_close(handle);
        setError(error, rc == FREEXL_FILE_NOT_FOUND ? QStringLiteral("无法读取文件“%1”。").arg(fileName)
                                                    : damagedText(fileName));
        return false;
    }
    struct Closer {
        const void *h;
        ~Closer() { freexl_close(h); }
    } closer{handle};

    unsigned int password = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_PASSWORD, &password) == FREEXL_OK &&
        password == FREEXL_BIFF_OBFUSCATED) {
        setError(error, protectedText());
        return false;
    }
    unsigned int count = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK) {
        setError(error, damagedText(fileName));
        return false;
    }
    Workbook wb;
    for (unsigned int s = 0; s < count; ++s) {
        const char *name = nullptr;
        unsigned int rows = 0;
        unsigned short cols = 0;
        if (freexl_get_worksheet_name(handle, quint16(s), &name) != FREEXL_OK ||
            freexl_select_active_worksheet(handle, quint16(s)) != FREEXL_OK ||
            freexl_worksheet_dimensions(handle, &rows, &cols) != FREEXL_OK) {
            setError(error, damagedText(fileName));
            return false;
        }
        WorkbookSheet sheet;
        sheet.name = QString::fromUtf8(name);
        sheet.rows.reserve(rows);
        for (unsigned int r = 0; r < rows; ++r) {
            QVariantList row;
            row.reserve(cols);
            for (unsigned short c = 0; c < cols; ++c) {
                FreeXL_CellValue v;
                if (freexl_get_cell_value(handle, r, c, &v) != FREEXL_OK) {
                    setError(error, damagedText(fileName));
                    return false;
                }
                switch (v.type) {
                case FREEXL_CELL_INT:
                    row << double(v.value.int_value);
                    break;
                case FREEXL_CELL_DOUBLE:
                    row << v.value.double_value;
                    break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                    row << QString::fromUtf8(v.value.text_value);
                    break;
                case FREEXL_CELL_DATE:
                    row << QDate::fromString(QString::fromUtf8(v.value.text_value),
                                             QStringLiteral("yyyy-MM-dd"));
                    break;
                case FREEXL_CELL_DATETIME:
                    row << QDateTime::fromString(QString::fromUtf8(v.value.text_value),
                                                 QStringLiteral("yyyy-MM-dd HH:mm:ss"));
                    break;
                case FREEXL_CELL_TIME:
                    row << QString::fromUtf8(v.value.text_value);
                    break;
                default:
                    row << QVariant();
                }
            }
            sheet.rows << row;
        }
        normalise(sheet);
        wb.sheets << sheet;
    }
    *workbook = wb;
    return true;
}

bool ReadXlsxWorkbook(const QString &fileName, Workbook *workbook, QString *error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, QStringLiteral("无法读取文件“%1”。").arg(fileName));
        return false;
    }
    ZipArchive zip;
    switch (zip.open(file.readAll())) {
    case ZipArchive::Status::Ok:
        break;
    case ZipArchive::Status::Encrypted:
        setError(error, protectedText());
        return false;
    case ZipArchive::Status::Damaged:
        setError(error, damagedText(fileName));
        return false;
    }
    QByteArray part;
    if (!zip.read(QStringLiteral("xl/workbook.xml"), &part)) {
        setError(error, zip.contains(QStringLiteral("xl/workbook.xml")) ? damagedText(fileName)
                                                                        : notWorkbookText(fileName));
        return false;
    }

    struct SheetRef {
        QString name;
        QString relId;
    };
    QList<SheetRef> refs;
    double dateShift = 0;
    {
        QXmlStreamReader xml(part);
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == QLatin1String("workbookPr")) {
                const QStringView v = xml.attributes().value(QLatin1String("date1904"));
                if (v == QLatin1String("1") || v == QLatin1String("true"))
                    dateShift = Days1900To1904;
            }
            if (xml.isStartElement() && xml.name() == QLatin1String("sheet")) {
                QString relId;
                for (const QXmlStreamAttribute &a : xml.attributes())
                    if (a.name() == QLatin1String("id"))
                        relId = a.value().toString();
                refs << SheetRef{xml.attributes().value(QLatin1String("name")).toString(), relId};
            }
        }
        if (xml.hasError()) {
            setError(error, damagedText(fileName));
            return false;
        }
    }

    QHash<QString, QString> targets;
    if (zip.read(QStringLiteral("xl/_rels/workbook.xml.rels"), &part)) {
        QXmlStreamReader xml(part);
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == QLatin1String("Relationship"))
                targets.insert(xml.attributes().value(QLatin1String("Id")).toString(),
                               resolveTarget(xml.attributes().value(QLatin1String("Target")).toString()));
        }
    }

    QStringList sharedStrings;
    if (zip.read(QStringLiteral("xl/sharedStrings.xml"), &part)) {
        QXmlStreamReader xml(part);
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == QLatin1String("si"))
                sharedStrings << readRichText(xml);
        }
        if (xml.hasError()) {
            setError(error, damagedText(fileName));
            return false;
        }
    }

    QList<bool> dateStyles;
    if (zip.read(QStringLiteral("xl/styles.xml"), &part)) {
        QHash<int, bool> customDate;
        QXmlStreamReader xml(part);
        bool inCellXfs = false;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement()) {
                if (xml.name() == QLatin1String("numFmt")) {
                    customDate.insert(
                        xml.attributes().value(QLatin1String("numFmtId")).toInt(),
                        isDateFormatCode(xml.attributes().value(QLatin1String("formatCode")).toString()));
                } else if (xml.name() == QLatin1String("cellXfs")) {
                    inCellXfs = true;
                } else if (inCellXfs && xml.name() == QLatin1String("xf")) {
                    const int id = xml.attributes().value(QLatin1String("numFmtId")).toInt();
                    dateStyles << customDate.value(id, isBuiltinDateFormat(id));
                }
            } else if (xml.isEndElement() && xml.name() == QLatin1String("cellXfs")) {
                inCellXfs = false;
            }
        }
    }

    Workbook wb;
    for (int i = 0; i < refs.size(); ++i) {
        WorkbookSheet sheet;
        sheet.name = refs.at(i).name;
        QString target = targets.value(refs.at(i).relId);
        if (target.isEmpty())
            target = QStringLiteral("xl/worksheets/sheet%1.xml").arg(i + 1);
        if (!zip.read(target, &part)) {
            // Chart sheets and the like have no cells.
            if (zip.contains(target) && target.contains(QLatin1String("worksheets"))) {
                setError(error, damagedText(fileName));
                return false;
            }
            wb.sheets << sheet;
            continue;
        }
        if (!readSheetXml(part, sharedStrings, dateStyles, dateShift, &sheet)) {
            setError(error, damagedText(fileName));
            return false;
        }
        normalise(sheet);
        wb.sheets << sheet;
    }
    *workbook = wb;
    return true;
}

bool ReadWorkbook(const QString &fileName, Workbook *workbook, QString *error)
{
    QFile file(fileName);
    if (!QFileInfo(fileName).isFile() || !file.open(QIODevice::ReadOnly)) {
        setError(error, QStringLiteral("无法读取文件“%1”。").arg(fileName));
        return false;
    }
    const QByteArray head = file.read(8);
    Workbook wb;
    bool ok = false;
    if (head.startsWith("PK\x03\x04")) {
        file.close();
        ok = ReadXlsxWorkbook(fileName, &wb, error);
    } else if (head == QByteArray::fromHex("D0CF11E0A1B11AE1")) {
        // An encrypted .xlsx is a compound file holding the encrypted package.
        file.seek(0);
        const QByteArray all = file.readAll();
        file.close();
        const QByteArray marker =
            QByteArray::fromRawData(reinterpret_cast<const char *>(u"EncryptedPackage"), 32);
        if (all.contains(marker)) {
            setError(error, protectedText());
            return false;
        }
        ok = ReadXlsWorkbook(fileName, &wb, error);
    } else {
        setError(error, notWorkbookText(fileName));
        return false;
    }
    if (!ok)
        return false;
    if (wb.sheets.isEmpty() || !hasAnyData(wb)) {
        setError(error, QStringLiteral("EXCEL文件中没有任何数据。"));
        return false;
    }
    *workbook = wb;
    return true;
}
