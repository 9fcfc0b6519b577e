#pragma once

#include <QList>
#include <QObject>
#include <QString>

class QSqlQuery;
class QTreeWidget;
class QTreeWidgetItem;

// The goods category tree, shared by the goods list, the category dialog and
// the goods lookup. The top node "所有类别" carries no category; every other
// node carries the category's id and name. The table arguments name the
// program's own tables (ZlSpClass, and ZlSpInfo for the goods); anything
// else is refused.

// What a category node carries.
struct TNoteRecord {
    int MainKey = 0;
    QString ClassName;
};

inline const QString AllClassesCaption = QStringLiteral("所有类别");

// The record of a node; false for the top node and for no node.
bool ClassRecord(const QTreeWidgetItem *node, TNoteRecord *record);

// Reads all categories in id order and rebuilds the tree; the top node ends
// up selected (which tells the tree's owner to show all goods).
void LoadClassTree(const QString &table, QTreeWidget *tree);
// Builds the nodes from an executed query of MainID, ParentID, ClsName in id
// order. A category whose parent was not read before it stops the build with
// the error shown; the nodes built so far stay.
bool FillClassTree(QSqlQuery &query, QTreeWidget *tree);

// The operations of the tree's menu and of the category dialog; each asks,
// writes and reports itself. Callers reload the tree afterwards.
void AddSiblingClass(const QString &table, QTreeWidget *tree);
void AddSubClass(const QString &table, QTreeWidget *tree);
void RenameClass(const QString &table, QTreeWidget *tree);
void DeleteClass(const QString &table, const QString &itemTable, QTreeWidget *tree);

// The node's category id followed by those of all its descendants, depth
// first in child order.
QList<int> GetChildClassIDs(const QTreeWidgetItem *node);

// Rebuilds the tree as LoadClassTree does, then selects again the category
// that was selected when it is still there (else the top node), without the
// tree reporting a change of its current node: the owner decides whether
// its list must follow.
void ReloadClassTree(const QString &table, QTreeWidget *tree);

// Announces every category written by the operations above, so that a tree
// open elsewhere (the goods list behind the category dialog) shows the
// change at once instead of after a manual refresh.
class ClassTreeNotifier : public QObject {
    Q_OBJECT
public:
    static ClassTreeNotifier *instance();

Q_SIGNALS:
    void changed(const QString &table);
};

// "12)五金" for the category 12, or empty when there is no such category.
QString ClassText(int classId, QString *error = nullptr);
