/*
 * Fills the designer's drag-source tree. There is one top-level group each for master columns,
 * detail columns, variables (sorted into category nodes), system variables and functions. Each
 * leaf stores, under Qt::UserRole, the bracketed expression it stands for. Group rows are enabled
 * but neither selectable nor drag-enabled. On a drag, mimeData hands out the first dragged item's
 * expression as plain text.
 */
#include "fieldtree.h"

#include "report.h"
#include "reportsamples.h"
#include "reporttemplate.h"

#include <QHash>
#include <QMimeData>

void FieldTree::fill(const Report &report, const ReportTemplate &tpl)
{
    // Clearing first makes each fill replace the tree rather than append to it.
    clear();
    auto addGroup = [&](const QString &title) {
        auto *item = new QTreeWidgetItem(this, {title});
        item->setFlags(Qt::ItemIsEnabled);
        return item;
    };
    auto addLeaf = [&](QTreeWidgetItem *parent, const QString &label, const QString &text) {
        auto *item = new QTreeWidgetItem(parent, {label});
        item->setData(0, Qt::UserRole, text);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
        return item;
    };
    // Each title doubles as the table name inside the expression: a column 单价 under 主表 drags as
    // [主表."单价"].
    for (const auto &[title, table] : {std::pair{QStringLiteral("主表"), &report.master()},
                                       std::pair{QStringLiteral("从表"), &report.detail()}}) {
        QTreeWidgetItem *group = addGroup(title);
        QStringList columns = table->columns();
        // A table with no columns falls back to the columns of the template's sample rows for that
        // title.
        if (columns.isEmpty())
            columns = ReportSamples::rowsFor(tpl, title, 0).columns();
        for (const QString &c : columns)
            addLeaf(group, c, QStringLiteral("[%1.\"%2\"]").arg(title, c));
    }
    QTreeWidgetItem *vars = addGroup(QStringLiteral("变量"));
    QHash<QString, QTreeWidgetItem *> categories;
    for (const ReportVariableValue &v : report.variables()) {
        // A variable with an empty category is filed under 其他.
        const QString cat = v.category.isEmpty() ? QStringLiteral("其他") : v.category;
        // This is a reference into the hash. The first variable of a category creates the node and
        // later ones reuse it, so categories appear in order of their first variable.
        QTreeWidgetItem *&c = categories[cat];
        if (!c) {
            c = new QTreeWidgetItem(vars, {cat});
            c->setFlags(Qt::ItemIsEnabled);
        }
        // A variable named X drags as [X].
        addLeaf(c, v.name, QStringLiteral("[%1]").arg(v.name));
    }
    QTreeWidgetItem *system = addGroup(QStringLiteral("系统变量"));
    for (const QString &s : {QStringLiteral("Line#"), QStringLiteral("Page#"), QStringLiteral("TotalPages#"),
                             QStringLiteral("Date"), QStringLiteral("Time")})
        addLeaf(system, s, QStringLiteral("[%1]").arg(s));
    QTreeWidgetItem *functions = addGroup(QStringLiteral("函数"));
    addLeaf(functions, QStringLiteral("SmallToBig(金额)"), QStringLiteral("[SmallToBig(主表.\"YsMoney\")]"));
    addLeaf(functions, QStringLiteral("SUM(表达式)"), QStringLiteral("[SUM(从表.\"金额\")]"));
    addLeaf(functions, QStringLiteral("COUNT()"), QStringLiteral("[COUNT()]"));
    addLeaf(functions, QStringLiteral("IIF(条件, 是, 否)"), QStringLiteral("[IIF(1 > 0, '是', '否')]"));
    addLeaf(functions, QStringLiteral("FormatFloat(格式, 数)"),
            QStringLiteral("[FormatFloat('#,##0.00', 0)]"));
    addLeaf(functions, QStringLiteral("FormatDateTime(格式, 日期)"),
            QStringLiteral("[FormatDateTime('yyyy-MM-dd', Date)]"));
    expandAll();
}

QStringList FieldTree::mimeTypes() const
{
    return {QStringLiteral("text/plain")};
}

QMimeData *FieldTree::mimeData(const QList<QTreeWidgetItem *> &items) const
{
    // Returns nullptr when there are no items or the first has no expression, as with group rows,
    // so no drag data exists. When several items are dragged, only the first is used.
    if (items.isEmpty() || items.first()->data(0, Qt::UserRole).toString().isEmpty())
        return nullptr;
    auto *data = new QMimeData;
    data->setText(items.first()->data(0, Qt::UserRole).toString());
    return data;
}
