/*
 * Shows a class table as a tree under one top node and lets the operator add, rename and delete
 * classes. FillClassTree hangs each row under its parent and stores the id and name in item roles,
 * which ClassRecord reads back. The top node holds neither. Each edit first checks the table with
 * isClassTable, works on the current item and writes through dm->ADOCon(). It then emits
 * ClassTreeNotifier::changed so that views can call ReloadClassTree.
 */
#include "spclasstree.h"

#include "dberror.h"
#include "prompter.h"
#include "schema.h"
#include "tdm.h"

#include <QApplication>
#include <QHash>
#include <QSignalBlocker>
#include <QSqlError>
#include <QSqlQuery>
#include <QTreeWidget>

namespace {

// Each class node carries its MainID and name in these roles; the top node carries neither.
constexpr int KeyRole = Qt::UserRole;
constexpr int NameRole = Qt::UserRole + 1;

const QString Tip = QStringLiteral("友情提示");
const QString ErrorCaption = QStringLiteral("错误提示");

// The table name is spliced into SQL only when the schema knows all three class columns on it. For
// any other table the edit functions return silently.
bool isClassTable(const QString &table)
{
    return Schema::isKnownColumn(table, QStringLiteral("MainID")) &&
           Schema::isKnownColumn(table, QStringLiteral("ParentID")) &&
           Schema::isKnownColumn(table, QStringLiteral("ClsName"));
}

// A selected node with a caption, or nullptr.
QTreeWidgetItem *usableSelection(QTreeWidget *tree)
{
    QTreeWidgetItem *node = tree ? tree->currentItem() : nullptr;
    if (!node || node->text(0).isEmpty())
        return nullptr;
    return node;
}

bool isTopNode(const QTreeWidgetItem *node)
{
    return !node->parent();
}

// parentId 0 makes the new class top-level, since FillClassTree hangs rows with ParentID 0 on the
// top node. The name is checked trimmed but stored as typed.
void insertClass(const QString &table, int parentId)
{
    const std::optional<QString> answer = prompter().inputBox(
        QStringLiteral("增加分类"), QStringLiteral("请输入该分类下的不同名称分类："), QString(), false);
    if (!answer || answer->trimmed().isEmpty())
        return;
    QSqlQuery q(dm->ADOCon());
    q.prepare(QStringLiteral("INSERT INTO %1 (ParentID, ClsName) VALUES (:p, :n)").arg(table));
    q.bindValue(QStringLiteral(":p"), parentId);
    q.bindValue(QStringLiteral(":n"), *answer);
    if (!q.exec()) {
        ShowError(QStringLiteral("保存失败：") + DbError::text(q), ErrorCaption);
        return;
    }
    Q_EMIT ClassTreeNotifier::instance()->changed(table);
}

// Depth-first search for the node whose stored MainID equals id. The top node never matches,
// because ClassRecord rejects it.
QTreeWidgetItem *findClassNode(QTreeWidgetItem *node, int id)
{
    TNoteRecord record;
    if (ClassRecord(node, &record) && record.MainKey == id)
        return node;
    for (int i = 0; i < node->childCount(); ++i)
        if (QTreeWidgetItem *hit = findClassNode(node->child(i), id))
            return hit;
    return nullptr;
}

} // namespace

ClassTreeNotifier *ClassTreeNotifier::instance()
{
    static ClassTreeNotifier notifier;
    return &notifier;
}

bool ClassRecord(const QTreeWidgetItem *node, TNoteRecord *record)
{
    // The parentless top node stands for no record, and record is left untouched.
    if (!node || isTopNode(node))
        return false;
    record->MainKey = node->data(0, KeyRole).toInt();
    record->ClassName = node->data(0, NameRole).toString();
    return true;
}

bool FillClassTree(QSqlQuery &query, QTreeWidget *tree)
{
    // Updates are off during the rebuild so that the widget repaints once at the end.
    tree->setUpdatesEnabled(false);
    tree->clear();
    auto *top = new QTreeWidgetItem(tree, {AllClassesCaption});
    QHash<int, QTreeWidgetItem *> nodes;
    bool ok = true;
    while (query.next()) {
        const int id = query.value(0).toInt();
        const int parentId = query.value(1).toInt();
        const QString name = query.value(2).toString();
        QTreeWidgetItem *parent = top;
        // Parents must come before their children in the query. A ParentID not yet seen stops the
        // fill with an error, and the nodes built so far are kept.
        if (parentId != 0) {
            parent = nodes.value(parentId);
            if (!parent) {
                ShowError(QStringLiteral("分类“%1”的上级分类（%2）不存在。").arg(name).arg(parentId),
                          ErrorCaption);
                ok = false;
                break;
            }
        }
        auto *node = new QTreeWidgetItem(parent, {name});
        node->setData(0, KeyRole, id);
        node->setData(0, NameRole, name);
        nodes.insert(id, node);
    }
    // The top node is selected even after a failure, so the tree has a current item.
    tree->expandAll();
    tree->setUpdatesEnabled(true);
    tree->setCurrentItem(top);
    return ok;
}

void LoadClassTree(const QString &table, QTreeWidget *tree)
{
    if (!tree || !isClassTable(table))
        return;
    QSqlQuery q(dm->ADOCon());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT MainID, ParentID, ClsName FROM %1 ORDER BY MainID").arg(table))) {
        ShowError(DbError::text(q), ErrorCaption);
        return;
    }
    FillClassTree(q, tree);
}

void ReloadClassTree(const QString &table, QTreeWidget *tree)
{
    if (!tree)
        return;
    TNoteRecord selected;
    const bool hadClass = ClassRecord(tree->currentItem(), &selected);
    // Signals stay blocked while the tree is rebuilt and the old class reselected by MainID, so
    // listeners see no change of current item. If the class is gone, the top node stays selected.
    const QSignalBlocker quiet(tree);
    LoadClassTree(table, tree);
    if (!hadClass || !tree->topLevelItemCount())
        return;
    if (QTreeWidgetItem *node = findClassNode(tree->topLevelItem(0), selected.MainKey))
        tree->setCurrentItem(node);
}

void AddSiblingClass(const QString &table, QTreeWidget *tree)
{
    if (!isClassTable(table))
        return;
    QTreeWidgetItem *node = usableSelection(tree);
    if (!node) {
        ShowTip(QStringLiteral("请选中一个分类再执行操作。"), Tip);
        return;
    }
    if (isTopNode(node)) {
        ShowTip(QStringLiteral("当前选中的已经是项级分类。。。请新增该项的下级分类"), Tip);
        return;
    }
    TNoteRecord parent;
    // The new class goes under the selected node's parent. When that parent is the top node,
    // ClassRecord fails and parentId 0 makes the new class top-level.
    const int parentId = ClassRecord(node->parent(), &parent) ? parent.MainKey : 0;
    insertClass(table, parentId);
}

void AddSubClass(const QString &table, QTreeWidget *tree)
{
    if (!isClassTable(table))
        return;
    QTreeWidgetItem *node = usableSelection(tree);
    if (!node) {
        ShowTip(QStringLiteral("请选中一个分类再执行操作。"), Tip);
        return;
    }
    TNoteRecord record;
    // Selecting the top node gives parentId 0, so a sub-class of the top node is a top-level
    // class.
    insertClass(table, ClassRecord(node, &record) ? record.MainKey : 0);
}

void RenameClass(const QString &table, QTreeWidget *tree)
{
    if (!isClassTable(table))
        return;
    QTreeWidgetItem *node = usableSelection(tree);
    if (!node) {
        ShowTip(QStringLiteral("请选择一个要修改的分类"), Tip);
        return;
    }
    TNoteRecord record;
    if (!ClassRecord(node, &record)) {
        ShowTip(QStringLiteral("顶级分类，不能再修改。。。"), Tip);
        return;
    }
    const std::optional<QString> answer = prompter().inputBox(
        QStringLiteral("分类修改"), QStringLiteral("请输入新的分类名称："), node->text(0), false);
    // Cancel, a blank name, or the same name after trimming writes nothing.
    if (!answer || answer->trimmed().isEmpty() || answer->trimmed() == node->text(0).trimmed())
        return;
    QSqlQuery q(dm->ADOCon());
    q.prepare(QStringLiteral("UPDATE %1 SET ClsName=:n WHERE MainID=:id").arg(table));
    q.bindValue(QStringLiteral(":n"), *answer);
    q.bindValue(QStringLiteral(":id"), record.MainKey);
    if (!q.exec()) {
        ShowError(QStringLiteral("保存失败：") + DbError::text(q), ErrorCaption);
        return;
    }
    Q_EMIT ClassTreeNotifier::instance()->changed(table);
    ShowTip(QStringLiteral("修改成功"), Tip);
}

void DeleteClass(const QString &table, const QString &itemTable, QTreeWidget *tree)
{
    if (!isClassTable(table) || !Schema::isKnownColumn(itemTable, QStringLiteral("SpClass")))
        return;
    QTreeWidgetItem *node = usableSelection(tree);
    if (!node) {
        ShowTip(QStringLiteral("请选中一个待删除的分类。"), Tip);
        return;
    }
    TNoteRecord record;
    if (!ClassRecord(node, &record)) {
        ShowTip(QStringLiteral("顶级分类不能再删除。"), Tip);
        return;
    }
    auto found = [&](const QString &sql, bool *hit) {
        QSqlQuery q(dm->ADOCon());
        q.prepare(dm->dialect().limit(sql, 1));
        q.bindValue(QStringLiteral(":id"), record.MainKey);
        if (!q.exec()) {
            ShowError(QStringLiteral("删除失败：") + DbError::text(q), ErrorCaption);
            return false;
        }
        *hit = q.next();
        return true;
    };
    bool hit = false;
    // Only a class with no children and no goods is deleted. Children are checked first, then
    // itemTable's SpClass.
    if (!found(QStringLiteral("SELECT MainID FROM %1 WHERE ParentID=:id").arg(table), &hit))
        return;
    if (hit) {
        ShowTip(QStringLiteral("删除失败：该分类下已含有子类，请删除该分类下的子类后再删除该类。"), Tip);
        return;
    }
    if (!found(QStringLiteral("SELECT SpClass FROM %1 WHERE SpClass=:id").arg(itemTable), &hit))
        return;
    if (hit) {
        ShowTip(QStringLiteral("该分类下有商品资料不能删除。"), Tip);
        return;
    }
    QSqlQuery q(dm->ADOCon());
    q.prepare(QStringLiteral("DELETE FROM %1 WHERE MainID=:id").arg(table));
    q.bindValue(QStringLiteral(":id"), record.MainKey);
    if (!q.exec()) {
        ShowError(QStringLiteral("删除失败：") + DbError::text(q), ErrorCaption);
        return;
    }
    Q_EMIT ClassTreeNotifier::instance()->changed(table);
    ShowTip(QStringLiteral("删除成功。"), Tip);
}

// Collects this class's MainID and those of all classes below it, depth first. The top node adds
// no id of its own, and a null node gives an empty list.
QList<int> GetChildClassIDs(const QTreeWidgetItem *node)
{
    QList<int> ids;
    TNoteRecord record;
    if (ClassRecord(node, &record))
        ids << record.MainKey;
    for (int i = 0; node && i < node->childCount(); ++i)
        ids << GetChildClassIDs(node->child(i));
    return ids;
}

QString ClassText(int classId, QString *error)
{
    QSqlQuery q(dm->ADOCon());
    q.prepare(QStringLiteral("SELECT MainID, ClsName FROM ZlSpClass WHERE MainID=:iID"));
    q.bindValue(QStringLiteral(":iID"), classId);
    if (!q.exec()) {
        if (error)
            *error = DbError::text(q);
        return QString();
    }
    if (!q.next())
        return QString();
    // Example: class 12 named "饮料" gives "12)饮料". A missing class or a failed query gives an empty
    // string, with *error set only on failure.
    return q.value(0).toString() + QLatin1Char(')') + q.value(1).toString();
}
