/*
 * Tests saving and restoring a grid's column layout for each form. SaveDBGridCol writes each
 * column's position, width and visibility into the DBGridParams section of the ini file given by
 * GridLayoutFile, inside the GridDB folder under SysVar.AppPath. GetDBGridCol applies that file
 * back to a grid. init gives each test a fresh application folder with an empty GridDB and a reset
 * SysVar, so no test sees another's files. GoodsGrid builds the model and grid under test, with
 * every column 60 wide in field order.
 */
#include "dataset.h"
#include "dbgrid.h"
#include "gridlayout.h"
#include "inifile.h"
#include "prompter.h"
#include "sysvar.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QSqlDatabase>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

const QStringList Fields = {u"SpCode"_s, u"SpName"_s, u"SpDw"_s, u"SpPrice"_s, u"SpNote"_s};
const QStringList Captions = {u"货品编码"_s, u"货品名称"_s, u"单位"_s, u"单价"_s, u"备注"_s};

// The goods list's model and grid as a list window builds them.
struct GoodsGrid {
    // One row is enough; the column count comes from Fields, so any field list passed in must have
    // the same length.
    QStandardItemModel model{1, int(Fields.size())};
    DBGrid grid;

    explicit GoodsGrid(const QStringList &fields = Fields)
    {
        model.setHorizontalHeaderLabels(fields);
        grid.setModel(&model);
        QList<DBGrid::Column> columns;
        for (int i = 0; i < fields.size(); ++i)
            columns << DBGrid::Column{fields[i], Captions.value(Fields.indexOf(fields[i]), fields[i]), 60};
        grid.setColumns(columns);
    }

    QStringList order() const
    {
        QStringList names;
        for (const DBGrid::Column &c : grid.columns())
            names << c.fieldName;
        return names;
    }
    int width(const QString &field) const { return grid.columns()[grid.columnIndex(field)].width; }
    bool visible(const QString &field) const { return grid.columns()[grid.columnIndex(field)].visible; }
};

} // namespace

class TestGridLayout : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void firstOpeningGivesDefaultWidths();
    void layoutRoundTrip();
    void saveReplacesTheStoredSection();
    void unknownAndDamagedEntries();
    void closedDataSetIsLeftAlone();
    void unwritableFolder_data();
    void unwritableFolder();

private:
    std::unique_ptr<QTemporaryDir> m_home;
    // The folder that GridLayoutFile places layout files in.
    QString gridDb() const { return m_home->filePath(u"GridDB"_s); }
};

void TestGridLayout::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    QVERIFY(QDir(m_home->path()).mkdir(u"GridDB"_s));
    SysVar = TSysVar();
    // AppPath ends in '/', which gives layout paths of the form <home>/GridDB/<form>.db.
    SysVar.AppPath = m_home->path() + u'/';
}

void TestGridLayout::firstOpeningGivesDefaultWidths()
{
    GoodsGrid g;
    QCOMPARE(GridLayoutFile(u"frmZlSp"_s), gridDb() + u"/frmZlSp.db"_s);
    QVERIFY(!QFile::exists(GridLayoutFile(u"frmZlSp"_s)));
    // With no stored file, every column gets width 100 in place of 60 and keeps its order.
    GetDBGridCol(u"frmZlSp"_s, &g.grid);
    for (const DBGrid::Column &c : g.grid.columns()) {
        QCOMPARE(c.width, 100);
        QCOMPARE(g.grid.header()->sectionSize(g.grid.sourceColumn(g.grid.columnIndex(c.fieldName))), 100);
    }
    QCOMPARE(g.order(), Fields);
}

void TestGridLayout::layoutRoundTrip()
{
    ScriptedPrompter p;
    {
        GoodsGrid g;
        // The operator drags 单价 to the front, widens 货品名称 and hides 备注.
        QHeaderView *h = g.grid.header();
        // Source column 3 is SpPrice; moving its header section to visual position 0 puts it
        // first.
        h->moveSection(h->visualIndex(g.grid.sourceColumn(3)), 0);
        h->resizeSection(g.grid.sourceColumn(g.grid.columnIndex(u"SpName"_s)), 173);
        g.grid.setColumnVisible(g.grid.columnIndex(u"SpNote"_s), false);
        QVERIFY(SaveDBGridCol(u"frmZlSp"_s, &g.grid));
    }
    const IniFile ini(GridLayoutFile(u"frmZlSp"_s));
    // Exactly one section is written.
    QCOMPARE(ini.sections(), QStringList{u"DBGridParams"_s});

    GoodsGrid next;
    GetDBGridCol(u"frmZlSp"_s, &next.grid);
    QCOMPARE(next.order(), (QStringList{u"SpPrice"_s, u"SpCode"_s, u"SpName"_s, u"SpDw"_s, u"SpNote"_s}));
    QCOMPARE(next.width(u"SpName"_s), 173);
    // An untouched width of 60 is stored and restored as it is.
    QCOMPARE(next.width(u"SpCode"_s), 60);
    QVERIFY(!next.visible(u"SpNote"_s));
    QVERIFY(next.visible(u"SpDw"_s));
    // ...and the view shows it that way.
    QHeaderView *h = next.grid.header();
    QCOMPARE(h->visualIndex(next.grid.sourceColumn(0)), 0);
    QCOMPARE(h->sectionSize(next.grid.sourceColumn(next.grid.columnIndex(u"SpName"_s))), 173);
    QVERIFY(h->isSectionHidden(next.grid.sourceColumn(next.grid.columnIndex(u"SpNote"_s))));
    QVERIFY(p.entries.isEmpty());

    // A grid whose model reports lower-case names finds the same entries.
    GoodsGrid lower({u"spcode"_s, u"spname"_s, u"spdw"_s, u"spprice"_s, u"spnote"_s});
    GetDBGridCol(u"frmZlSp"_s, &lower.grid);
    QCOMPARE(lower.order().first(), u"spprice"_s);
    // The uppercase lookup still finds the column, so columnIndex ignores case.
    QCOMPARE(lower.width(u"SPNAME"_s), 173);
}

void TestGridLayout::saveReplacesTheStoredSection()
{
    {
        IniFile ini(GridLayoutFile(u"frmZlSp"_s));
        // Sets up a stale key in DBGridParams and an unrelated section. Saving must clear the
        // first and keep the second.
        ini.writeString(u"DBGridParams"_s, u"Gone"_s, u"0,50,1"_s);
        ini.writeString(u"Other"_s, u"Keep"_s, u"1"_s);
    }
    GoodsGrid g;
    QVERIFY(SaveDBGridCol(u"frmZlSp"_s, &g.grid));
    const IniFile ini(GridLayoutFile(u"frmZlSp"_s));
    QVERIFY(!ini.valueExists(u"DBGridParams"_s, u"Gone"_s));
    // After saving, the section has one key per column.
    QCOMPARE(ini.keys(u"DBGridParams"_s).size(), Fields.size());
    QCOMPARE(ini.readString(u"Other"_s, u"Keep"_s, QString()), u"1"_s);
}

void TestGridLayout::unknownAndDamagedEntries()
{
    {
        IniFile ini(GridLayoutFile(u"frmZlSp"_s));
        // Entries read as position, width and visible flag. For example, "1,90,0" puts SpDw
        // second, makes it 90 wide and hides it.
        ini.beginUpdate();
        ini.writeString(u"DBGridParams"_s, u"SpNote"_s, u"0,80,1"_s);
        ini.writeString(u"DBGridParams"_s, u"SpDw"_s, u"1,90,0"_s);
        // An unreadable entry leaves SpCode as it was, 60 wide and visible. Vanished names a field
        // the grid lacks and is ignored.
        ini.writeString(u"DBGridParams"_s, u"SpCode"_s, u"abc"_s);
        ini.writeString(u"DBGridParams"_s, u"Vanished"_s, u"2,70,1"_s);
        QVERIFY(ini.endUpdate());
    }
    GoodsGrid g;
    GetDBGridCol(u"frmZlSp"_s, &g.grid);
    // Known columns first in their stored order, the rest as they were.
    QCOMPARE(g.order(), (QStringList{u"SpNote"_s, u"SpDw"_s, u"SpCode"_s, u"SpName"_s, u"SpPrice"_s}));
    QCOMPARE(g.width(u"SpNote"_s), 80);
    QVERIFY(!g.visible(u"SpDw"_s));
    QCOMPARE(g.width(u"SpCode"_s), 60);
    QVERIFY(g.visible(u"SpCode"_s));
}

void TestGridLayout::closedDataSetIsLeftAlone()
{
    QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"layout"_s);
    db.setDatabaseName(u":memory:"_s);
    QVERIFY(db.open());
    {
        DataSet ds(u"dsQrySp"_s, u"SELECT 1 AS SpCode, 2 AS SpName"_s);
        ds.setDatabase(db);
        QVERIFY(ds.open());
        DBGrid grid;
        grid.bindDataSet(&ds);
        grid.setColumnWidth(0, 42);
        ds.close();
        QVERIFY(!grid.isDataOpen());
        // With the data closed, saving reports success but writes no file, and loading leaves the
        // width of 42 untouched.
        QVERIFY(SaveDBGridCol(u"frmZlSp"_s, &grid));
        QVERIFY(!QFile::exists(GridLayoutFile(u"frmZlSp"_s)));
        GetDBGridCol(u"frmZlSp"_s, &grid);
        QCOMPARE(grid.columns()[0].width, 42);
    }
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(u"layout"_s);
}

void TestGridLayout::unwritableFolder_data()
{
    QTest::addColumn<bool>("folderIsAFile");
    QTest::newRow("no GridDB folder") << false;
    QTest::newRow("GridDB is a file") << true;
}

void TestGridLayout::unwritableFolder()
{
    QFETCH(bool, folderIsAFile);
    // GridDB is removed; the file row then puts a plain file under that name.
    QVERIFY(QDir(gridDb()).removeRecursively());
    if (folderIsAFile) {
        QFile f(gridDb());
        QVERIFY(f.open(QIODevice::WriteOnly));
    }

    ScriptedPrompter p;
    GoodsGrid g;
    QVERIFY(!SaveDBGridCol(u"frmZlSp"_s, &g.grid));
    // One warning; the text includes the folder in native separators.
    QCOMPARE(p.entries.size(), 1);
    QCOMPARE(p.entries[0].kind, Prompter::Kind::Warning);
    QCOMPARE(p.entries[0].caption, u"系统警告"_s);
    QVERIFY2(p.entries[0].text.startsWith(u"表格列设置无法保存，请检查文件夹“"_s +
                                          QDir::toNativeSeparators(gridDb()) + u"”是否存在并且可以写入。"_s),
             qPrintable(p.entries[0].text));
    // The folder is not created behind the operator's back.
    QCOMPARE(QFileInfo(gridDb()).isDir(), false);

    // Closing the next window does not warn again; the grid keeps working.
    QVERIFY(!SaveDBGridCol(u"frmZlCustom"_s, &g.grid));
    QCOMPARE(p.entries.size(), 1);
    GetDBGridCol(u"frmZlSp"_s, &g.grid);
    QCOMPARE(g.width(u"SpName"_s), 100);
}

QTEST_MAIN(TestGridLayout)
#include "tst_gridlayout.moc"
