/*
 * Keeps an INI file in memory as a list of sections, each a list of lines, so that a rewrite
 * reproduces comments, blank lines and untouched entries as they were read. reload parses the file
 * into an unnamed first section for whatever precedes the first header, then one section per
 * header, and lookups of sections and keys are case-insensitive and take the first match. Writes
 * change the in-memory lines and set m_dirty, and unless m_batch is above zero they call flush,
 * which rewrites the whole file through QSaveFile. endUpdate lowers m_batch and flushes pending
 * changes when it reaches zero. A failed flush discards the in-memory changes by reloading from
 * disk and keeps the reason in m_error.
 */
#include "inifile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

// Parses at once; a file that cannot be opened leaves an empty store, which the first flush writes
// out.
IniFile::IniFile(const QString &fileName) : m_fileName(fileName)
{
    reload();
}

bool IniFile::exists() const
{
    return QFileInfo::exists(m_fileName);
}

void IniFile::reload()
{
    // The unnamed first section is created even for an empty or missing file, so m_sections is
    // never empty and last() is always valid.
    m_sections.clear();
    m_sections.append(Section{});
    QFile f(m_fileName);
    if (!f.open(QIODevice::ReadOnly))
        return;
    QByteArray bytes = f.readAll();
    // A UTF-8 byte-order mark is dropped here and is not written back by flush.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    // Text that is not valid UTF-8 is decoded as GBK when that codec is available. flush always
    // writes UTF-8, so such a file changes encoding on its first rewrite.
    if (utf8.hasError()) {
        QStringDecoder gbk("GBK");
        if (gbk.isValid())
            text = gbk.decode(bytes);
    }
    // Splitting on \n and chopping a trailing \r accepts both CRLF and LF files.
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString t = line.trimmed();
        // "a=1\r\n" splits into "a=1\r" and "", and without this break that last piece would add a
        // blank line on every rewrite.
        if (i == lines.size() - 1 && t.isEmpty())
            break; // the newline that ends the file
        // The header is kept as read so a rewrite keeps its spacing; the name is the trimmed text
        // between the brackets.
        if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'))) {
            m_sections.append(Section{t.mid(1, t.size() - 2).trimmed(), line, {}});
            continue;
        }
        // Lines that are not entries (comments, blank lines, text without a
        // key) are kept as they are, so that a rewrite does not lose them.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // The key is the trimmed text before the first '=' and the value everything after it,
        // untrimmed: "k = a=b" gives key "k" and value " a=b".
        const QString key = eq < 0 ? QString() : line.left(eq).trimmed();
        // A ';' line is a comment even when it holds '=', and a line with an empty key is kept
        // verbatim too.
        if (t.startsWith(QLatin1Char(';')) || key.isEmpty()) {
            m_sections.last().lines.append(Line{QString(), QString(), line, true});
            continue;
        }
        m_sections.last().lines.append(Line{key, line.mid(eq + 1), line, true});
    }
}

// The first match wins. The unnamed first section is never returned, so entries before any header
// cannot be read by key.
const IniFile::Section *IniFile::findSection(const QString &name) const
{
    for (const Section &s : m_sections)
        if (!s.name.isEmpty() && s.name.compare(name, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

// Reuses the const search and drops const from the result.
IniFile::Section *IniFile::findSection(const QString &name)
{
    return const_cast<Section *>(std::as_const(*this).findSection(name));
}

const IniFile::Line *IniFile::findLine(const QString &section, const QString &key) const
{
    const Section *s = findSection(section);
    if (!s)
        return nullptr;
    for (const Line &l : s->lines)
        if (!l.key.isEmpty() && l.key.compare(key, Qt::CaseInsensitive) == 0)
            return &l;
    return nullptr;
}

bool IniFile::sectionExists(const QString &section) const
{
    return findSection(section) != nullptr;
}

bool IniFile::valueExists(const QString &section, const QString &key) const
{
    return findLine(section, key) != nullptr;
}

// A duplicated section name is listed each time it occurs, though lookups reach only the first.
QStringList IniFile::sections() const
{
    QStringList out;
    for (const Section &s : m_sections)
        if (!s.name.isEmpty())
            out << s.name;
    return out;
}

QStringList IniFile::keys(const QString &section) const
{
    QStringList out;
    if (const Section *s = findSection(section))
        for (const Line &l : s->lines)
            if (!l.key.isEmpty())
                out << l.key;
    return out;
}

QString IniFile::readString(const QString &section, const QString &key, const QString &defaultValue) const
{
    const Line *l = findLine(section, key);
    if (!l)
        return defaultValue;
    // Trimmed before quotes are removed: "  'x y'  " reads as x y. A lone quote character is kept,
    // since stripping needs at least two characters.
    QString v = l->value.trimmed();
    // The profile functions drop one pair of surrounding quotes.
    if (v.size() >= 2 && ((v.startsWith(QLatin1Char('"')) && v.endsWith(QLatin1Char('"')))
                          || (v.startsWith(QLatin1Char('\'')) && v.endsWith(QLatin1Char('\'')))))
        v = v.mid(1, v.size() - 2);
    return v;
}

int IniFile::readInteger(const QString &section, const QString &key, int defaultValue) const
{
    const QString v = readString(section, key, QString());
    if (v.isEmpty())
        return defaultValue;
    bool ok = false;
    // Decimal first, then hexadecimal after a 0x or $ prefix: "0x1F" gives 31 and "$10" gives 16.
    // Anything unparsable, or a missing key, gives the default.
    int n = v.toInt(&ok, 10);
    if (!ok && (v.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)))
        n = v.mid(2).toInt(&ok, 16);
    else if (!ok && v.startsWith(QLatin1Char('$')))
        n = v.mid(1).toInt(&ok, 16);
    return ok ? n : defaultValue;
}

// Any non-zero integer is true; a text such as "yes" is not a number and yields the default.
bool IniFile::readBool(const QString &section, const QString &key, bool defaultValue) const
{
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

bool IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    // A line break inside a value would split the entry on the next read.
    QString v = value;
    v.remove(QLatin1Char('\r'));
    v.remove(QLatin1Char('\n'));
    Section *s = findSection(section);
    if (!s) {
        // A blank line sets a new section apart from what comes before it.
        const Section &last = m_sections.last();
        // No blank line is added to an empty file or one already ending in a blank line, so new
        // sections do not pile up blank lines.
        const bool fileEmpty = m_sections.size() == 1 && last.lines.isEmpty();
        const bool endsBlank = !last.lines.isEmpty() && last.lines.last().key.isEmpty()
                               && last.lines.last().raw.trimmed().isEmpty();
        if (!fileEmpty && !endsBlank)
            m_sections.last().lines.append(Line{QString(), QString(), QString(), true});
        // An empty header makes flush write the name in brackets.
        m_sections.append(Section{section, QString(), {}});
        s = &m_sections.last();
    }
    bool found = false;
    for (Line &l : s->lines) {
        if (!l.key.isEmpty() && l.key.compare(key, Qt::CaseInsensitive) == 0) {
            // An unchanged value leaves the line verbatim, so its spacing survives; the file is
            // still marked dirty and rewritten.
            if (l.value != v) {
                l.value = v;
                l.verbatim = false;
            }
            found = true;
            break;
        }
    }
    if (!found) {
        // New keys go right after the last key of the section (comments that
        // follow it usually belong to what comes next); in a section without
        // keys, before its trailing blank lines.
        qsizetype at = s->lines.size();
        // With lines k1, k2, a comment and a blank, the position is 2, right after k2. With only a
        // comment and a blank, the second loop gives 1, between them.
        while (at > 0 && s->lines[at - 1].key.isEmpty())
            --at;
        if (at == 0) {
            at = s->lines.size();
            while (at > 0 && s->lines[at - 1].raw.trimmed().isEmpty())
                --at;
        }
        s->lines.insert(at, Line{key, v, QString(), false});
    }
    // While m_batch is above zero, the change only marks the file dirty; otherwise the result is
    // that of writing the file at once.
    m_dirty = true;
    return m_batch > 0 ? true : flush();
}

bool IniFile::writeInteger(const QString &section, const QString &key, int value)
{
    return writeString(section, key, QString::number(value));
}

bool IniFile::writeBool(const QString &section, const QString &key, bool value)
{
    return writeInteger(section, key, value ? 1 : 0);
}

// Removes the first matching section along with its comments; an absent section returns true
// without writing.
bool IniFile::eraseSection(const QString &section)
{
    for (qsizetype i = 0; i < m_sections.size(); ++i) {
        if (!m_sections[i].name.isEmpty() && m_sections[i].name.compare(section, Qt::CaseInsensitive) == 0) {
            m_sections.removeAt(i);
            m_dirty = true;
            return m_batch > 0 ? true : flush();
        }
    }
    return true;
}

// Only the first matching key is removed; a missing section or key returns true without writing.
bool IniFile::deleteKey(const QString &section, const QString &key)
{
    Section *s = findSection(section);
    if (!s)
        return true;
    for (qsizetype i = 0; i < s->lines.size(); ++i) {
        if (!s->lines[i].key.isEmpty() && s->lines[i].key.compare(key, Qt::CaseInsensitive) == 0) {
            s->lines.removeAt(i);
            m_dirty = true;
            return m_batch > 0 ? true : flush();
        }
    }
    return true;
}

// Extra calls leave m_batch at zero; the file is written only when the count reaches zero with
// changes pending.
bool IniFile::endUpdate()
{
    if (m_batch > 0)
        --m_batch;
    return m_batch == 0 && m_dirty ? flush() : true;
}

// Rebuilds the whole file with CRLF after every line and replaces it through QSaveFile, so a
// failed write leaves the old file in place.
bool IniFile::flush()
{
    QString text;
    for (const Section &s : m_sections) {
        if (!s.name.isEmpty())
            text += (s.header.isEmpty() ? QLatin1Char('[') + s.name + QLatin1Char(']') : s.header)
                    + QLatin1String("\r\n");
        // Verbatim lines reproduce their raw text; edited or new lines are written as key=value
        // without spaces.
        for (const Line &l : s.lines)
            text += (l.verbatim ? l.raw : l.key + QLatin1Char('=') + l.value) + QLatin1String("\r\n");
    }
    const QByteArray bytes = text.toUtf8();
    // Unbuffered, so that a short write (a full disk) shows in the count
    // instead of being committed as a truncated file.
    QSaveFile f(m_fileName);
    QString error;
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        error = f.errorString();
    else if (f.write(bytes) != bytes.size())
        error = f.error() != QFileDevice::NoError
                    ? f.errorString()
                    : QStringLiteral("文件没有完整写入：") + QDir::toNativeSeparators(m_fileName);
    // commit runs only after a complete write, and it is what replaces the target file.
    if (error.isEmpty() && !f.commit())
        error = f.errorString();
    // After a failure, reading from disk again discards the pending edits, and m_error keeps the
    // reason for the caller.
    if (!error.isEmpty()) {
        f.cancelWriting();
        // Nothing reached the disk: what is read from now on is what the disk holds.
        reload();
        m_dirty = false;
        m_error = error;
        return false;
    }
    // Success clears both the dirty flag and any earlier error.
    m_dirty = false;
    m_error.clear();
    return true;
}
