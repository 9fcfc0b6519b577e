/*
 * Saves and restores a grid's column layout in a per-form INI file and sets up footer totals.
 * SaveDBGridCol replaces the whole section with one "position,width,visible" value per named
 * column, batching writes between beginUpdate and endUpdate. GetDBGridCol reads those values back,
 * ignores any that fail to parse, and reorders the grid's current columns to match.
 */
#include "gridlayout.h"

#include "inifile.h"
#include "prompter.h"
#include "sysvar.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <numeric>

namespace {

const QString Section = QStringLiteral("DBGridParams");

// Folders whose layout files could not be written in this run: the operator
// hears about each once, not at every window closing.
QSet<QString> &warnedFolders()
{
    // Lives for the whole run and a later success does not clear it: once warned, a folder is not
    // warned again.
    static QSet<QString> folders;
    return folders;
}

struct StoredColumn {
    int position = -1;
    int width = 0;
    bool visible = true;
};

// Accepts text such as " 3, 120, 1" (pieces trimmed): position 3, width 120, shown. A wrong piece
// count, a non-number, a negative position or a width of 0 or less give false; out may still be
// partly written, so the caller parses into a scratch value.
bool parseStored(const QString &text, StoredColumn *out)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 3)
        return false;
    bool ok1 = false, ok2 = false, ok3 = false;
    out->position = parts[0].trimmed().toInt(&ok1);
    out->width = parts[1].trimmed().toInt(&ok2);
    out->visible = parts[2].trimmed().toInt(&ok3) != 0;
    return ok1 && ok2 && ok3 && out->position >= 0 && out->width > 0;
}

} // namespace

QString GridLayoutFile(const QString &formName)
{
    return SysVar.AppPath + QStringLiteral("GridDB/") + formName + QStringLiteral(".db");
}

bool SaveDBGridCol(const QString &formName, DBGrid *grid)
{
    if (!grid || !grid->isDataOpen())
        return true;
    const QString fileName = GridLayoutFile(formName);
    IniFile ini(fileName);
    ini.beginUpdate();
    // Erasing first drops keys of columns the grid no longer has.
    ini.eraseSection(Section);
    const QList<DBGrid::Column> &columns = grid->columns();
    for (int i = 0; i < columns.size(); ++i) {
        const DBGrid::Column &c = columns[i];
        // Unnamed columns have no key and are not saved, but their index still counts, so stored
        // positions may have gaps; GetDBGridCol only compares positions, so gaps do no harm.
        if (c.fieldName.trimmed().isEmpty())
            continue;
        ini.writeString(Section, c.fieldName,
                        QStringLiteral("%1,%2,%3").arg(i).arg(c.width).arg(c.visible ? 1 : 0));
    }
    if (ini.endUpdate())
        return true;

    const QString folder = QFileInfo(fileName).absolutePath();
    if (!warnedFolders().contains(folder)) {
        warnedFolders().insert(folder);
        ShowWarning(QStringLiteral("表格列设置无法保存，请检查文件夹“") + QDir::toNativeSeparators(folder) +
                        QStringLiteral("”是否存在并且可以写入。\r\n") + ini.errorString(),
                    QStringLiteral("系统警告"));
    }
    return false;
}

void GetDBGridCol(const QString &formName, DBGrid *grid)
{
    if (!grid || !grid->isDataOpen())
        return;
    const QString fileName = GridLayoutFile(formName);
    QList<DBGrid::Column> columns = grid->columns();
    // Without a file only the widths reset; order and visibility stay.
    if (!QFileInfo::exists(fileName)) {
        for (DBGrid::Column &c : columns)
            c.width = DBGrid::DefaultColumnWidth;
        grid->setColumnLayout(columns);
        return;
    }

    const IniFile ini(fileName);
    // Default entries keep position -1, which the sort reads as unknown.
    QList<StoredColumn> stored(columns.size());
    for (int i = 0; i < columns.size(); ++i) {
        StoredColumn s;
        if (!columns[i].fieldName.trimmed().isEmpty() &&
            parseStored(ini.readString(Section, columns[i].fieldName, QString()), &s)) {
            stored[i] = s;
            columns[i].width = s.width;
            columns[i].visible = s.visible;
        }
    }
    QList<int> order(columns.size());
    std::iota(order.begin(), order.end(), 0);
    // Known columns come first by stored position, unknown ones after in their current order (the
    // sort is stable and two unknowns compare equal). Example: columns A, B, C with stored B at 0,
    // A at 5 and nothing for C arrange as B, A, C.
    std::stable_sort(order.begin(), order.end(), [&stored](int a, int b) {
        const bool ka = stored[a].position >= 0;
        const bool kb = stored[b].position >= 0;
        if (ka != kb)
            return ka;
        return ka && stored[a].position < stored[b].position;
    });
    QList<DBGrid::Column> arranged;
    for (int i : std::as_const(order))
        arranged << columns[i];
    grid->setColumnLayout(arranged);
}

QStringList SplitSumCaptions(const QString &captionList)
{
    QStringList names;
    QString rest = captionList;
    qsizetype comma;
    // Example: "qty,,amount" gives "QTY" and "amount"; the empty middle piece is dropped, but an
    // empty tail as in "qty," is kept and DBGridEhSum skips it.
    while ((comma = rest.indexOf(QLatin1Char(','))) >= 0) {
        const QString piece = rest.left(comma);
        if (!piece.isEmpty())
            names << piece.toUpper();
        rest = rest.mid(comma + 1);
    }
    names << rest;
    return names;
}

void DBGridEhSum(DBGrid *grid, const QString &captionList, DBGrid::FooterType type)
{
    if (!grid || grid->columnCount() == 0)
        return;
    const QStringList names = SplitSumCaptions(captionList);
    grid->setFooterVisible(true);

    // The label goes on the first shown column, or on column 0 when firstShownColumn is negative;
    // if that column is also in the list, the loop below sets its footer again.
    grid->setColumnFooter(qMax(0, grid->firstShownColumn()), DBGrid::FooterType::StaticText,
                          DBGrid::FooterLabel);
    for (int i = 0; i < grid->columnCount(); ++i) {
        const QString caption = grid->columns()[i].title();
        for (const QString &name : names) {
            if (!name.isEmpty() && caption.compare(name, Qt::CaseInsensitive) == 0) {
                grid->setColumnFooter(i, type);
                break;
            }
        }
    }
}
