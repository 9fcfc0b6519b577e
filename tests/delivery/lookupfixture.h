#pragma once

#include "dataset.h"
#include "dbgrid.h"
#include "modaldriver.h"
#include "prompter.h"
#include "sysvar.h"
#include "tdm.h"
#include "testhome.h"

#include <QApplication>
#include <QHeaderView>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>

// What the lookup and price-history tests share: a fresh account set per
// test function, statements, and the modal-dialog driver.
namespace LookupTest {

inline void exec(const QString &sql, const QVariantList &values = {})
{
    QSqlQuery q(dm->ADOCon());
    if (!q.prepare(sql))
        qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec())
        qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
}

inline QVariant scalar(const QString &sql)
{
    QSqlQuery q(dm->ADOCon());
    if (!q.exec(sql))
        qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    return q.next() ? q.value(0) : QVariant();
}

// Every row's value of the field, trimmed and sorted.
inline QStringList valuesOf(DataSet *ds, const QString &field)
{
    QStringList out;
    if (!ds->isOpen())
        return out;
    const int n = ds->recordCount();
    for (int r = 0; r < n; ++r)
        out << ds->value(r, field).toString().trimmed();
    std::sort(out.begin(), out.end());
    return out;
}

// The column's texts in the order the grid shows them.
inline QStringList shownColumn(const DBGrid *grid, const QString &field)
{
    QStringList out;
    const int col = grid->columnIndex(field);
    for (int r = 0; r < grid->rowCount(); ++r)
        out << grid->cellText(r, col);
    return out;
}

// The grid row showing the row whose field has the value, or -1.
inline int shownRowOf(const DBGrid *grid, const QString &field, const QString &value)
{
    const int col = grid->columnIndex(field);
    for (int r = 0; r < grid->rowCount(); ++r)
        if (grid->cellText(r, col).trimmed() == value)
            return r;
    return -1;
}

inline QPoint cellCenter(const DBGrid *grid, int row)
{
    const QModelIndex index = grid->view()->model()->index(row, grid->sourceColumn(0));
    return grid->view()->visualRect(index).center();
}

// A press before the double click, as a real double click has.
inline void doubleClick(QWidget *widget, const QPoint &at)
{
    QTest::mousePress(widget, Qt::LeftButton, {}, at);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, at);
    QTest::mouseDClick(widget, Qt::LeftButton, {}, at);
}

inline void clickTitle(DBGrid *grid, const QString &field)
{
    QHeaderView *h = grid->header();
    const int logical = grid->sourceColumn(grid->columnIndex(field));
    const QPoint at(h->sectionViewportPosition(logical) + h->sectionSize(logical) / 2, h->height() / 2);
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, at);
}

using ModalTest::whenModal;

} // namespace LookupTest

class LookupFixture {
public:
    bool start()
    {
        prompter = std::make_unique<ScriptedPrompter>();
        home = std::make_unique<TestHome>();
        if (!home->isValid() || !home->connect())
            return false;
        SysVar.UserCode = QStringLiteral("admin");
        SysVar.UserName = QStringLiteral("系统管理员");
        SysVar.PriceSet = QStringLiteral("0.00");
        return true;
    }
    void stop()
    {
        home.reset();
        prompter.reset();
    }
    std::unique_ptr<TestHome> home;
    std::unique_ptr<ScriptedPrompter> prompter;
};
