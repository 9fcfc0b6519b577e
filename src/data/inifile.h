#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// An INI file with the semantics of the Windows profile functions: section
// and key names are found whatever their case, values are trimmed on reading,
// and every write goes to disk at once (atomically, through a temporary
// file). A rewrite changes only the lines written: the order of sections,
// keys and comment lines and the spelling of untouched lines are kept. Line
// breaks in a written value are dropped, so that it stays one entry. The
// file is UTF-8; a file that is not valid UTF-8 is read as GBK, as written by
// the old Windows program.
class IniFile {
public:
    explicit IniFile(const QString &fileName);

    const QString &fileName() const { return m_fileName; }
    bool exists() const;

    bool sectionExists(const QString &section) const;
    bool valueExists(const QString &section, const QString &key) const;
    QStringList sections() const;
    QStringList keys(const QString &section) const;

    QString readString(const QString &section, const QString &key, const QString &defaultValue) const;
    // The default when the key is missing or its value is not a whole number.
    int readInteger(const QString &section, const QString &key, int defaultValue) const;
    // Written as 1 and 0; any number other than 0 reads as true.
    bool readBool(const QString &section, const QString &key, bool defaultValue) const;

    // False with errorString() set when the file cannot be written; the file
    // on disk is then unchanged, and so is what is read from here on (changes
    // not yet written, also those of an update batch, are dropped).
    bool writeString(const QString &section, const QString &key, const QString &value);
    bool writeInteger(const QString &section, const QString &key, int value);
    bool writeBool(const QString &section, const QString &key, bool value);
    bool eraseSection(const QString &section);
    bool deleteKey(const QString &section, const QString &key);

    // Several writes, one file write: between beginUpdate() and endUpdate()
    // changes stay in memory.
    void beginUpdate() { ++m_batch; }
    bool endUpdate();

    QString errorString() const { return m_error; }

    // Re-reads the file from disk.
    void reload();

private:
    struct Line {
        QString key; // empty for comments, blank lines and lines without a key
        QString value;
        QString raw;           // the line as read from the file
        bool verbatim = false; // written back as raw: nothing changed it
    };
    struct Section {
        QString name;
        QString header; // the header line as read; empty for a new section
        QList<Line> lines;
    };

    QString m_fileName;
    QList<Section> m_sections; // the first entry (empty name) holds lines before any section
    int m_batch = 0;
    bool m_dirty = false;
    QString m_error;

    const Section *findSection(const QString &name) const;
    Section *findSection(const QString &name);
    const Line *findLine(const QString &section, const QString &key) const;
    bool flush();
};
