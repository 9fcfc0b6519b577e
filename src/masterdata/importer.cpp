#include "importer.h"

#include "clock.h"
#include "dberror.h"
#include "imcode.h"
#include "money.h"
#include "schema.h"
#include "sqldialect.h"
#include "sysvar.h"
#include "textutil.h"
#include "transaction.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

#include <cmath>

namespace {

enum class Role { Code, Name, Text, Money, Date };
enum class WhenUnmapped { Null, Empty, Now, Zero };

struct Target {
    const char *column;
    const char *label;
    Role role;
    bool trimmed;
    WhenUnmapped unmapped;
};

struct KindDef {
    QString table;
    QList<Target> targets;
    QStringList fixed; // columns taking ImportMapping::fixed
    QString blankCode;
    QString blankName;
};

const KindDef &defOf(ImportKind kind)
{
    static const KindDef goods{QStringLiteral("ZlSpInfo"),
                               {{"SpCode", "货品编码", Role::Code, true, WhenUnmapped::Null},
                                {"SpName", "货品名称", Role::Name, true, WhenUnmapped::Null},
                                {"SpSn", "货品条码", Role::Text, false, WhenUnmapped::Null},
                                {"SpKg", "规格型号", Role::Text, false, WhenUnmapped::Null},
                                {"SpDw", "计量单位", Role::Text, false, WhenUnmapped::Null},
                                {"SpOutPrice", "送货单价", Role::Money, false, WhenUnmapped::Zero},
                                {"SpNote", "备注", Role::Text, true, WhenUnmapped::Null}},
                               {QStringLiteral("SpState")},
                               QStringLiteral("EXCEL文件中的商品编码字段为空，不能导入。请填好EXCEL列。"),
                               QStringLiteral("EXCEL文件中的商品名称字段为空，不能导入。请填好EXCEL列。")};
    static const KindDef customers{
        QStringLiteral("ZlCustom"),
        {{"CusCode", "客户编码", Role::Code, true, WhenUnmapped::Null},
         {"CusName", "客户名称", Role::Name, true, WhenUnmapped::Null},
         {"CusMan", "联系人", Role::Text, false, WhenUnmapped::Empty},
         {"CusPhone", "联系电话", Role::Text, false, WhenUnmapped::Empty},
         {"CusAddr", "联系地址", Role::Text, false, WhenUnmapped::Empty},
         {"CusEmail", "电子邮箱", Role::Text, false, WhenUnmapped::Empty},
         {"CusFax", "传真", Role::Text, false, WhenUnmapped::Empty},
         {"CusUrl", "网址", Role::Text, false, WhenUnmapped::Empty},
         {"CusBank", "开户行", Role::Text, true, WhenUnmapped::Empty},
         {"CusTaxNo", "税号", Role::Text, true, WhenUnmapped::Empty},
         {"CusAccNo", "帐号", Role::Text, true, WhenUnmapped::Empty},
         {"CusNote", "备注", Role::Text, true, WhenUnmapped::Empty}},
        {QStringLiteral("CusState")},
        QStringLiteral("EXCEL文件中的单位编码字段为空，不能导入。请填好EXCEL列。"),
        QStringLiteral("EXCEL文件中的单位名称字段为空，不能导入。请填好EXCEL列。")};
    static const KindDef employees{QStringLiteral("ZlEmployee"),
                                   {{"EmpCode", "工号", Role::Code, true, WhenUnmapped::Null},
                                    {"EmpName", "姓名", Role::Name, true, WhenUnmapped::Null},
                                    {"EmpPhone", "联系电话", Role::Text, false, WhenUnmapped::Empty},
                                    {"EmpAddr", "联系地址", Role::Text, false, WhenUnmapped::Empty},
                                    {"EmpInDate", "入职日期", Role::Date, false, WhenUnmapped::Now},
                                    {"EmpNote", "备注", Role::Text, false, WhenUnmapped::Empty}},
                                   {QStringLiteral("EmpSex"), QStringLiteral("EmpState")},
                                   QStringLiteral("EXCEL文件中的工号字段为空，不能导入。请填好EXCEL列。"),
                                   QStringLiteral("EXCEL文件中的姓名字段为空，不能导入。请填好EXCEL列。")};
    switch (kind) {
    case ImportKind::Goods:
        return goods;
    case ImportKind::Customers:
        return customers;
    case ImportKind::Employees:
        break;
    }
    return employees;
}

QString rowText(int sheetRow)
{
    return QStringLiteral("EXCEL第%1行：").arg(sheetRow);
}

// A date cell, or text in the program's date format, or a day number.
bool cellToDateTime(const QVariant &cell, QDateTime *out)
{
    switch (cell.typeId()) {
    case QMetaType::QDate:
        *out = QDateTime(cell.toDate(), QTime(0, 0));
        return out->isValid();
    case QMetaType::QDateTime:
        *out = cell.toDateTime();
        return out->isValid();
    case QMetaType::Double: {
        const double d = cell.toDouble();
        if (d < 1 || d > 2958465) // 9999-12-31
            return false;
        *out = ExcelSerialToDateTime(d);
        return out->isValid();
    }
    case QMetaType::QString: {
        const QString t = cell.toString().trimmed();
        for (const char *f :
             {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd H:mm:ss", "yyyy-MM-dd HH:mm", "yyyy-MM-dd", "yyyy-M-d",
              "yyyy/M/d H:mm:ss", "yyyy/M/d H:mm", "yyyy/M/d", "yyyy.M.d", "yyyy年M月d日"}) {
            const QString format = QString::fromUtf8(f);
            if (format.contains(QLatin1Char('H')))
                *out = QDateTime::fromString(t, format);
            else
                *out = QDateTime(QDate::fromString(t, format), QTime(0, 0));
            if (out->isValid())
                return true;
        }
        return false;
    }
    default:
        return false;
    }
}

int widthOf(const TableDef *table, const QString &column)
{
    const ColumnDef *c = table ? table->column(column) : nullptr;
    return c && (c->type == ColType::Text || c->type == ColType::Code) ? c->width : 0;
}

ImportOutcome failed(int sheetRow, const QString &text)
{
    ImportOutcome o;
    o.status = ImportOutcome::Status::Failed;
    o.sheetRow = sheetRow;
    o.message = sheetRow > 0 ? rowText(sheetRow) + text : text;
    return o;
}

} // namespace

namespace MasterImport {

QString tableOf(ImportKind kind)
{
    return defOf(kind).table;
}

QString successText(ImportKind kind)
{
    switch (kind) {
    case ImportKind::Goods:
        return QStringLiteral("导入商品资料成功。");
    case ImportKind::Customers:
        return QStringLiteral("导入往来单位资料成功。");
    case ImportKind::Employees:
        break;
    }
    return QStringLiteral("导入职员信息成功。");
}

QString failurePrefix(ImportKind kind)
{
    switch (kind) {
    case ImportKind::Goods:
        return QStringLiteral("导入商品资料失败：");
    case ImportKind::Customers:
        return QStringLiteral("导入往来单位资料失败：");
    case ImportKind::Employees:
        break;
    }
    return QStringLiteral("导入职员信息失败：");
}

QStringList columnNames(const WorkbookSheet &sheet)
{
    QStringList names;
    const QVariantList title = sheet.rows.isEmpty() ? QVariantList() : sheet.rows.first();
    QSet<QString> seen;
    for (int i = 0; i < sheet.columnCount(); ++i) {
        QString name = CellText(title.value(i)).trimmed();
        if (name.isEmpty())
            name = QStringLiteral("F%1").arg(i + 1);
        if (seen.contains(name)) {
            int n = 1;
            while (seen.contains(name + QString::number(n)))
                ++n;
            name += QString::number(n);
        }
        seen.insert(name);
        names << name;
    }
    return names;
}

ImportOutcome run(QSqlDatabase db, ImportKind kind, const WorkbookSheet &sheet, const ImportMapping &mapping)
{
    const KindDef &def = defOf(kind);
    const TableDef *table = Schema::findTable(def.table);
    const QDateTime now = Clock::now();
    const QVariant nowParam = SqlDialect::dateTimeParam(now);
    const QVariant nullText(QMetaType(QMetaType::QString));

    // Every column the statement writes, in one fixed order; the names come
    // from the lists above, never from the sheet.
    QStringList columns;
    for (const Target &t : def.targets)
        columns << QString::fromLatin1(t.column);
    columns << def.fixed;
    if (kind == ImportKind::Goods)
        columns << QStringLiteral("SpClass");
    if (kind == ImportKind::Customers)
        columns << QStringLiteral("YsMoney") << QStringLiteral("YfMoney") << QStringLiteral("CusType");
    columns << QStringLiteral("InputDate") << QStringLiteral("LastModDate") << QStringLiteral("OperMan")
            << QStringLiteral("IMCode");
    const QString codeColumn = columns.first();

    Transaction tx(db);
    QString error;
    if (!tx.begin(&error))
        return failed(0, error);

    QVariant classId;
    if (kind == ImportKind::Goods) {
        bool ok = false;
        const int id = TextBefore(mapping.category, QStringLiteral(")")).trimmed().toInt(&ok);
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT MainID FROM ZlSpClass WHERE MainID = ?"));
        q.addBindValue(id);
        if (!q.exec())
            return failed(0, DbError::text(q));
        if (!ok || !q.next())
            return failed(0, QStringLiteral("所选的商品类别已被删除，请重新选择商品类别。"));
        classId = id;
    }

    QSqlQuery exists(db);
    if (!exists.prepare(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?").arg(def.table, codeColumn)))
        return failed(0, DbError::text(exists));
    QStringList marks;
    for (qsizetype i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    QSqlQuery insert(db);
    if (!insert.prepare(
            QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                .arg(def.table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")))))
        return failed(0, DbError::text(insert));

    const QString operMan = SysVar.UserName.trimmed();
    QHash<QString, int> codesSeen; // code -> sheet row
    int imported = 0;
    for (qsizetype r = 1; r < sheet.rows.size(); ++r) {
        const QVariantList &row = sheet.rows.at(r);
        const int sheetRow = int(r) + 1;
        if (CellIsNull(row.value(0)))
            continue;

        // A blank code or name stops the import before anything else is
        // looked at in the row.
        QString code;
        QString name;
        for (const Target &t : def.targets) {
            if (t.role != Role::Code && t.role != Role::Name)
                continue;
            const int source = mapping.columns.value(QString::fromLatin1(t.column), -1);
            const QString text = source >= 0 ? CellText(row.value(source)).trimmed() : QString();
            if (text.isEmpty()) {
                ImportOutcome o;
                o.status = ImportOutcome::Status::Refused;
                o.message = t.role == Role::Code ? def.blankCode : def.blankName;
                o.sheetRow = sheetRow;
                return o;
            }
            (t.role == Role::Code ? code : name) = text;
        }

        QVariantList values;
        for (const Target &t : def.targets) {
            const QString column = QString::fromLatin1(t.column);
            const QString label = QString::fromUtf8(t.label);
            const int source = mapping.columns.value(column, -1);
            const bool mapped = source >= 0;
            const QVariant cell = mapped ? row.value(source) : QVariant();

            QVariant value;
            if (!mapped) {
                switch (t.unmapped) {
                case WhenUnmapped::Null:
                    value = nullText;
                    break;
                case WhenUnmapped::Empty:
                    value = QString(QLatin1String(""));
                    break;
                case WhenUnmapped::Now:
                    value = nowParam;
                    break;
                case WhenUnmapped::Zero:
                    value = Money().toSqlText();
                    break;
                }
            } else if (t.role == Role::Money) {
                Money m;
                if (cell.typeId() == QMetaType::Double) {
                    if (std::fabs(cell.toDouble()) < 1e14)
                        m = Money::fromDouble(cell.toDouble());
                } else if (!CellIsNull(cell)) {
                    const QString text = CellText(cell).trimmed();
                    bool ok = true;
                    if (!text.isEmpty())
                        m = Money::parse(text, &ok);
                    if (!ok || cell.typeId() == QMetaType::QDate || cell.typeId() == QMetaType::QDateTime ||
                        cell.typeId() == QMetaType::Bool)
                        return failed(sheetRow,
                                      QStringLiteral("%1“%2”不是数字。").arg(label, CellText(cell)));
                }
                // Fifteen whole digits fit the money columns; keep well inside them.
                if (!(std::fabs(cell.typeId() == QMetaType::Double ? cell.toDouble() : m.toDouble()) < 1e14))
                    return failed(sheetRow, QStringLiteral("%1“%2”太大。").arg(label, CellText(cell)));
                value = m.toSqlText();
            } else if (t.role == Role::Date) {
                if (CellIsNull(cell)) {
                    value = nullText;
                } else {
                    QDateTime dt;
                    if (!cellToDateTime(cell, &dt))
                        return failed(sheetRow,
                                      QStringLiteral("%1“%2”不是日期。").arg(label, CellText(cell)));
                    value = SqlDialect::dateTimeParam(dt);
                }
            } else if (CellIsNull(cell)) {
                value = nullText;
            } else {
                const QString text = t.trimmed ? CellText(cell).trimmed() : CellText(cell);
                const int width = widthOf(table, column);
                if (width > 0 && text.size() > width)
                    return failed(sheetRow, QStringLiteral("%1“%2”超过%3个字，请缩短后再导入。")
                                                .arg(label, text.left(20) + QStringLiteral("…"))
                                                .arg(width));
                value = text;
                if (t.role == Role::Code) {
                    if (const auto it = codesSeen.constFind(text); it != codesSeen.cend())
                        return failed(
                            sheetRow,
                            QStringLiteral("%1“%2”与第%3行重复，编码不能重复。").arg(label, text).arg(*it));
                    codesSeen.insert(text, sheetRow);
                    exists.bindValue(0, text);
                    if (!exists.exec())
                        return failed(sheetRow, DbError::text(exists));
                    const bool found = exists.next();
                    exists.finish();
                    if (found)
                        return failed(
                            sheetRow,
                            QStringLiteral("%1“%2”在系统中已经存在，编码不能重复。").arg(label, text));
                }
            }
            values << value;
        }
        for (const QString &column : def.fixed)
            values << mapping.fixed.value(column).trimmed();
        if (kind == ImportKind::Goods)
            values << classId;
        if (kind == ImportKind::Customers)
            values << Money().toSqlText() << Money().toSqlText() << QStringLiteral("我的客户");
        values << nowParam << nowParam << operMan << QuickCodeOf(name);

        for (qsizetype i = 0; i < values.size(); ++i)
            insert.bindValue(int(i), values.at(i));
        if (!insert.exec()) {
            const QSqlError e = insert.lastError();
            if (SqlDialect::forDatabase(db)->isUniqueViolation(e))
                return failed(sheetRow, QStringLiteral("“%1”在系统中已经存在，编码不能重复。").arg(code));
            return failed(sheetRow, DbError::text(insert));
        }
        ++imported;
    }
    if (!tx.commit(&error))
        return failed(0, error);
    ImportOutcome o;
    o.status = ImportOutcome::Status::Imported;
    o.imported = imported;
    return o;
}

} // namespace MasterImport
