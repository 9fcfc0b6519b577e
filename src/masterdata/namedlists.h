#pragma once

#include <QString>

// The small vocabularies kept as one-column tables: colours, brands,
// sizes, in/out kinds, units, settlement and pickup methods. Rows
// are known by their name, which the schema keeps unique.
struct NamedListKind {
    int type;           // 1 … 7
    QString caption;    // "计量单位管理"
    QString table;      // "ZlDW"
    QString column;     // "DWName"
    QString addPrompt;  // "计量单位"
    QString editPrompt; // "输入新的计量单位"
};

namespace NamedLists {

// The kind of a TableType, or nullptr for any other number.
const NamedListKind *kind(int type);
// The list's query: its one column under the alias 名称, in the table's order.
QString selectSql(const NamedListKind &kind);
// The alias of the name column.
inline const QString NameField = QStringLiteral("名称");

bool add(const NamedListKind &kind, const QString &name, QString *error);
bool rename(const NamedListKind &kind, const QString &oldName, const QString &newName, QString *error);
bool remove(const NamedListKind &kind, const QString &name, QString *error);

} // namespace NamedLists
