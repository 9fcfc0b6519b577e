/*
 * Tests for TfrmSetCol, the dialog that lists a DBGrid's columns with a visibility tick and
 * applies the ticks after a confirmation. CaptionGrid builds a grid over an empty model with
 * chosen captions and visibility. runDialog calls ShowMe under a ModalDriver whose callback runs
 * the test's steps inside the modal loop. A ScriptedPrompter answers each yes/no question from its
 * queued list and logs every prompt. The tests can therefore check both the grid afterwards and
 * what was asked.
 */
#include "dbgrid.h"
#include "modaldriver.h"
#include "prompter.h"
#include "setcol.h"

#include <QHeaderView>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QtTest>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// A grid with the given captions; the fields are f0, f1, ...
struct CaptionGrid {
    QStandardItemModel model;
    DBGrid grid;

    // The fields are named f0, f1, ... in both the model header and the columns. visible needs at
    // least as many entries as there are captions.
    CaptionGrid(const QStringList &captions, const QList<bool> &visible)
    {
        model.setColumnCount(int(captions.size()));
        QList<DBGrid::Column> columns;
        for (int i = 0; i < captions.size(); ++i) {
            model.setHeaderData(i, Qt::Horizontal, u"f%1"_s.arg(i));
            DBGrid::Column c{u"f%1"_s.arg(i), captions[i]};
            c.visible = visible[i];
            columns << c;
        }
        grid.setModel(&model);
        grid.setColumns(columns);
    }

    // The visibility of each column in the order grid.columns() returns them, which the tests
    // compare after the dialog.
    QList<bool> visibility() const
    {
        QList<bool> v;
        for (const DBGrid::Column &c : grid.columns())
            v << c.visible;
        return v;
    }
};

// Ticks row r of lView's first column according to ticks[r]. Rows follow the grid's display order,
// as listsColumnsInGridOrder shows.
void setTicks(TfrmSetCol &dlg, const QList<bool> &ticks)
{
    for (int row = 0; row < ticks.size(); ++row)
        dlg.lView->item(row, 0)->setCheckState(ticks[row] ? Qt::Checked : Qt::Unchecked);
}

// Runs ShowMe with `drive` acting inside the modal loop, when there is one.
void runDialog(TfrmSetCol &dlg, DBGrid *grid, const std::function<void()> &drive)
{
    // The driver's callback receives the modal widget and ignores it. If ShowMe returns without
    // entering a modal loop, drive never runs.
    ModalTest::ModalDriver driver([&drive](QWidget *) { drive(); });
    dlg.ShowMe(grid);
}

} // namespace

class TestSetCol : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void looksAsItShould();
    void withoutGridNothingHappens();
    void listsColumnsInGridOrder();
    void cancelChangesNothing();
    void saveAsksFirst();
    void sharedCaptionTakesLastState_data();
    void sharedCaptionTakesLastState();
};

void TestSetCol::looksAsItShould()
{
    TfrmSetCol dlg;
    QCOMPARE(dlg.objectName(), u"frmSetCol"_s);
    QCOMPARE(dlg.windowTitle(), u"表格列设置"_s);
    QCOMPARE(dlg.size(), QSize(366, 385));
    QCOMPARE(dlg.palette().color(QPalette::Window), QColor(221, 222, 230));
    QCOMPARE(dlg.findChild<QTableWidget *>(u"lView"_s), dlg.lView);
    QCOMPARE(dlg.findChild<QPushButton *>(u"btnSave"_s)->text(), u"保存设置(&S)"_s);
    QCOMPARE(dlg.findChild<QPushButton *>(u"btnCancel"_s)->text(), u"取消设置(&C)"_s);
    QCOMPARE(dlg.lView->horizontalHeaderItem(0)->text(), u"是否显示"_s);
    QCOMPARE(dlg.lView->horizontalHeaderItem(1)->text(), u"列名"_s);
    QCOMPARE(dlg.lView->columnWidth(0), 70);
    QCOMPARE(dlg.lView->columnWidth(1), 170);
    QCOMPARE(dlg.lView->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(dlg.lView->editTriggers(), QAbstractItemView::NoEditTriggers);
}

void TestSetCol::withoutGridNothingHappens()
{
    ScriptedPrompter p;
    TfrmSetCol dlg;
    bool ran = false;
    // With no grid, ShowMe must not show the dialog, must keep no grid and must ask nothing.
    runDialog(dlg, nullptr, [&] { ran = dlg.isVisible(); });
    QCoreApplication::processEvents();
    QVERIFY(!ran);
    QVERIFY(dlg.gGrid.isNull());
    QVERIFY(p.entries.isEmpty());
}

void TestSetCol::listsColumnsInGridOrder()
{
    CaptionGrid g({u"编码"_s, u"名称"_s, u"单价"_s}, {true, false, true});
    // The third column is moved to the front, so the dialog must list it first, and each tick
    // follows its own column's visibility.
    g.grid.moveColumn(2, 0);
    TfrmSetCol dlg;
    QStringList captions;
    QList<bool> ticks;
    runDialog(dlg, &g.grid, [&] {
        for (int row = 0; row < dlg.lView->rowCount(); ++row) {
            captions << dlg.lView->item(row, 1)->text();
            ticks << (dlg.lView->item(row, 0)->checkState() == Qt::Checked);
        }
        dlg.btnCancel->click();
    });
    QCOMPARE(captions, (QStringList{u"单价"_s, u"编码"_s, u"名称"_s}));
    QCOMPARE(ticks, (QList<bool>{true, true, false}));
    // The dialog keeps a guarded pointer to the grid it was shown for.
    QCOMPARE(dlg.gGrid.data(), &g.grid);
}

void TestSetCol::cancelChangesNothing()
{
    ScriptedPrompter p;
    CaptionGrid g({u"编码"_s, u"名称"_s}, {true, true});
    TfrmSetCol dlg;
    runDialog(dlg, &g.grid, [&] {
        // Every tick is cleared and then cancelled, so the grid must still show both columns and
        // no prompt may appear.
        setTicks(dlg, {false, false});
        dlg.btnCancel->click();
    });
    QCOMPARE(g.visibility(), (QList<bool>{true, true}));
    QVERIFY(p.entries.isEmpty());
}

void TestSetCol::saveAsksFirst()
{
    ScriptedPrompter p;
    // The first save is answered no, which must leave the dialog open and the grid unchanged; the
    // second is answered yes.
    p.yesNoAnswers = {false, true};
    CaptionGrid g({u"编码"_s, u"名称"_s, u"单价"_s}, {true, true, false});
    TfrmSetCol dlg;
    bool openAfterNo = false;
    QList<bool> afterNo;
    runDialog(dlg, &g.grid, [&] {
        setTicks(dlg, {true, false, true});
        dlg.btnSave->click();
        openAfterNo = dlg.isVisible();
        afterNo = g.visibility();
        dlg.btnSave->click();
    });
    QVERIFY(openAfterNo);
    QCOMPARE(afterNo, (QList<bool>{true, true, false}));
    QCOMPARE(g.visibility(), (QList<bool>{true, false, true}));
    QVERIFY(!dlg.isVisible());
    QCOMPARE(p.log(), (QStringList{u"系统询问|确定要设置当前的列参数吗？"_s,
                                   u"系统询问|确定要设置当前的列参数吗？"_s, u"友情提示|设置成功。"_s}));
    QCOMPARE(p.entries.last().kind, Prompter::Kind::Info);
    // The grid shows it at once.
    QVERIFY(g.grid.header()->isSectionHidden(g.grid.sourceColumn(1)));
    QVERIFY(!g.grid.header()->isSectionHidden(g.grid.sourceColumn(2)));
}

void TestSetCol::sharedCaptionTakesLastState_data()
{
    QTest::addColumn<QList<bool>>("ticks");
    QTest::addColumn<QList<bool>>("expected");
    // Columns: 编码, 预设字段, 预设字段, 预设字段
    QTest::newRow("last shared item ticked")
        << QList<bool>{false, false, false, true} << QList<bool>{false, true, true, true};
    QTest::newRow("last shared item unticked")
        << QList<bool>{true, true, true, false} << QList<bool>{true, false, false, false};
}

void TestSetCol::sharedCaptionTakesLastState()
{
    QFETCH(QList<bool>, ticks);
    QFETCH(QList<bool>, expected);
    ScriptedPrompter p;
    p.yesNoAnswers = {true};
    // The third caption has spaces around it, so three rows read as one caption. Per the data
    // rows, all three take the state of the last of them: ticks false, false, false, true give
    // true for columns 1 to 3.
    CaptionGrid g({u"编码"_s, u"预设字段"_s, u" 预设字段 "_s, u"预设字段"_s}, {true, false, true, false});
    TfrmSetCol dlg;
    runDialog(dlg, &g.grid, [&] {
        setTicks(dlg, ticks);
        dlg.btnSave->click();
    });
    QCOMPARE(g.visibility(), expected);
}

QTEST_MAIN(TestSetCol)
#include "tst_setcol.moc"
