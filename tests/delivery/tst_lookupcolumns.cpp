/*
 * Checks that in the goods lookup dialog, at each grid font size from 8 to 22 points, every
 * visible column's default width and its header section leave room for the whole title plus the
 * header margins and the sort mark. A LookupFixture is started before each row and stopped after
 * it, once the lookup data set has been closed.
 */
#include "dbgrid.h"
#include "lookupfixture.h"
#include "selectsp.h"
#include "sysvar.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <QTableView>

// The goods lookup at its default column widths: no shown title is cut, at
// the grid font sizes the settings offer (8 to 22).
class TestLookupColumns : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { MVSALE_REQUIRE_BACKEND(); }
    void init() { QVERIFY(m_fx.start()); }
    void cleanup()
    {
        dm->dsQrySelectSp->close();
        m_fx.stop();
    }
    void goodsTitlesFit_data();
    void goodsTitlesFit();

private:
    LookupFixture m_fx;
};

void TestLookupColumns::goodsTitlesFit_data()
{
    QTest::addColumn<int>("fontSize");
    QTest::newRow("default 8 pt") << 8;
    QTest::newRow("9 pt") << 9;
    QTest::newRow("10 pt") << 10;
    QTest::newRow("12 pt") << 12;
    QTest::newRow("16 pt") << 16;
    QTest::newRow("22 pt, the largest offered") << 22;
}

void TestLookupColumns::goodsTitlesFit()
{
    QFETCH(int, fontSize);
    // The font size is changed only while the dialog is built and restored at once, so the setting
    // is not left changed; the header font check below shows the dialog took the size.
    const int kept = SysVar.FontSize;
    SysVar.FontSize = fontSize;
    TfrmSelectSp d;
    SysVar.FontSize = kept;
    d.resize(1366, 768);
    d.prepareShow();
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QHeaderView *header = d.DBGridEh1->view()->horizontalHeader();
    const QFontMetrics fm(header->font());
    QCOMPARE(header->font().pointSize(), fontSize);
    // The title, the header's margins on both sides and the sort mark, which
    // every title shows once clicked.
    QStyle *style = header->style();
    // One margin on each side of the title, the sort mark, and one margin between title and mark:
    // with a 4 px margin and a 16 px mark, 28 px are added to the title's width.
    const int room = 2 * style->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) +
                     style->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header) +
                     style->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    int shown = 0;
    for (int c = 0; c < d.DBGridEh1->columnCount(); ++c) {
        const DBGrid::Column &col = d.DBGridEh1->columns().at(c);
        if (!col.visible)
            continue;
        ++shown;
        const int need = fm.horizontalAdvance(col.title()) + room;
        QVERIFY2(col.width >= need,
                 qPrintable(QStringLiteral("%1: %2 < %3").arg(col.title()).arg(col.width).arg(need)));
        // Header section of the grid column; a negative value means it has none, so only the
        // column width is checked.
        const int section = d.DBGridEh1->sourceColumn(c);
        if (section >= 0)
            QVERIFY2(header->sectionSize(section) >= need, qPrintable(col.title()));
    }
    // Exactly seven columns have to be visible.
    QCOMPARE(shown, 7);
}

QTEST_MAIN(TestLookupColumns)
#include "tst_lookupcolumns.moc"
