/*
 * Imports goods, customers or employees from one workbook sheet into their tables. For each kind,
 * defOf holds the table, the targets (column, title, role, default when unmapped) and the fixed
 * columns. mappingByTitles turns a sheet's first-row titles into an ImportMapping, and
 * findCategory turns a number or name into the "id)name" text that run reads back. importFile
 * chains reading, mapping and run. run checks and converts every data row inside one transaction
 * and reaches commit only after all rows were inserted.
 */
#include "importer.h"

#include "clock.h"
#include "dberror.h"
#include "imcode.h"
#include "money.h"
#include "quickcodes.h"
#include "schema.h"
#include "sqldialect.h"
#include "sysvar.h"
#include "textutil.h"
#include "transaction.h"

#include <QFileInfo>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

#include <cmath>

namespace {

// Decides how run checks a mapped cell. Code is also tested for duplicates, Money is parsed and
// Date is converted, while Name and Text are only length-checked; Code and Name must also be
// non-blank.
enum class Role { Code, Name, Text, Money, Date };
// What run writes for a target that the mapping leaves without a sheet column.
enum class WhenUnmapped { Null, Empty, Now, Zero };

struct Target {
    const char *column;
    const char *label; // also the column's title in the import template
    Role role;
    // Whether the cell text is trimmed before the length check and the insert; Code and Name cells
    // are trimmed for the blank test regardless of this flag.
    bool trimmed;
    WhenUnmapped unmapped;
    bool required; // the dialog refuses to start without this column
};

struct KindDef {
    QString table;
    QList<Target> targets;
    // fixed and presets are read pairwise by index in mappingByTitles, so the two lists must have
    // the same length.
    QStringList fixed;   // columns taking ImportMapping::fixed
    QStringList presets; // their values as the dialog presets them
    // Messages for the refusal when a row's code or name cell is blank.
    QString blankCode;
    QString blankName;
};

// Every def lists its Code target first, because run takes the first column as the code column of
// its existence query. A kind value outside the three cases falls through to employees.
const KindDef &defOf(ImportKind kind)
{
    static const KindDef goods{QStringLiteral("ZlSpInfo"),
                               {{"SpCode", "货品编码", Role::Code, true, WhenUnmapped::Null, true},
                                {"SpName", "货品名称", Role::Name, true, WhenUnmapped::Null, true},
                                {"SpSn", "货品条码", Role::Text, false, WhenUnmapped::Null, true},
                                {"SpKg", "规格型号", Role::Text, false, WhenUnmapped::Null, true},
                                {"SpDw", "计量单位", Role::Text, false, WhenUnmapped::Null, true},
                                {"SpOutPrice", "送货单价", Role::Money, false, WhenUnmapped::Zero, true},
                                {"SpNote", "备注", Role::Text, true, WhenUnmapped::Null, true}},
                               {QStringLiteral("SpState")},
                               {QStringLiteral("启用")},
                               QStringLiteral("EXCEL文件中的商品编码字段为空，不能导入。请填好EXCEL列。"),
                               QStringLiteral("EXCEL文件中的商品名称字段为空，不能导入。请填好EXCEL列。")};
    static const KindDef customers{
        QStringLiteral("ZlCustom"),
        {{"CusCode", "客户编码", Role::Code, true, WhenUnmapped::Null, true},
         {"CusName", "客户名称", Role::Name, true, WhenUnmapped::Null, true},
         {"CusMan", "联系人", Role::Text, false, WhenUnmapped::Empty, false},
         {"CusPhone", "联系电话", Role::Text, false, WhenUnmapped::Empty, false},
         {"CusAddr", "联系地址", Role::Text, false, WhenUnmapped::Empty, false},
         {"CusEmail", "电子邮箱", Role::Text, false, WhenUnmapped::Empty, false},
         {"CusFax", "传真", Role::Text, false, WhenUnmapped::Empty, false},
         {"CusUrl", "网址", Role::Text, false, WhenUnmapped::Empty, false},
         {"CusBank", "开户行", Role::Text, true, WhenUnmapped::Empty, false},
         {"CusTaxNo", "税号", Role::Text, true, WhenUnmapped::Empty, false},
         {"CusAccNo", "帐号", Role::Text, true, WhenUnmapped::Empty, false},
         {"CusNote", "备注", Role::Text, true, WhenUnmapped::Empty, false}},
        {QStringLiteral("CusState")},
        {QStringLiteral("启用")},
        QStringLiteral("EXCEL文件中的单位编码字段为空，不能导入。请填好EXCEL列。"),
        QStringLiteral("EXCEL文件中的单位名称字段为空，不能导入。请填好EXCEL列。")};
    static const KindDef employees{QStringLiteral("ZlEmployee"),
                                   {{"EmpCode", "工号", Role::Code, true, WhenUnmapped::Null, true},
                                    {"EmpName", "姓名", Role::Name, true, WhenUnmapped::Null, true},
                                    {"EmpPhone", "联系电话", Role::Text, false, WhenUnmapped::Empty, false},
                                    {"EmpAddr", "联系地址", Role::Text, false, WhenUnmapped::Empty, false},
                                    {"EmpInDate", "入职日期", Role::Date, false, WhenUnmapped::Now, false},
                                    {"EmpNote", "备注", Role::Text, false, WhenUnmapped::Empty, false}},
                                   {QStringLiteral("EmpSex"), QStringLiteral("EmpState")},
                                   {QStringLiteral("男性"), QStringLiteral("在职")},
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

// The prefix naming a sheet row; row 5 gives EXCEL第5行：.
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
        // Day numbers from 1 to 2958465 go through ExcelSerialToDateTime; anything outside that
        // range, including 0 and negatives, is refused.
        if (d < 1 || d > 2958465) // 9999-12-31
            return false;
        *out = ExcelSerialToDateTime(d);
        return out->isValid();
    }
    case QMetaType::QString: {
        const QString t = cell.toString().trimmed();
        // Formats are tried in order and the first one that parses wins. Formats with an hour
        // field parse a full date-time, and the rest parse a date at midnight. So a dashed date
        // without leading zeros fails the first four formats and is read by yyyy-M-d.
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

// Only text and code columns of a known table get a width. A width of 0 means no length check,
// which also happens when the table or column is not in the schema.
int widthOf(const TableDef *table, const QString &column)
{
    const ColumnDef *c = table ? table->column(column) : nullptr;
    return c && (c->type == ColType::Text || c->type == ColType::Code) ? c->width : 0;
}

// sheetRow 0 marks a failure that is not tied to a row, and its message gets no row prefix.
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

// Employees is also the result for any value outside the three listed kinds.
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

// Names every sheet column after its trimmed first-row title. A blank title becomes F plus the
// 1-based index, and a repeated title gets the smallest free number appended. So titles 名称, 名称 and
// a blank in columns 1 to 3 give 名称, 名称1 and F3.
QStringList columnNames(const WorkbookSheet &sheet)
{
    QStringList names;
    const WorkbookRow *title = sheet.row(1);
    QSet<QString> seen;
    for (int i = 0; i < sheet.columnCount(); ++i) {
        QString name = title ? CellText(title->value(i)).trimmed() : QString();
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
    // A null QVariant of string type, bound wherever a column gets NULL.
    const QVariant nullText(QMetaType(QMetaType::QString));

    // Every column the statement writes, in one fixed order; the names come
    // from the lists above, never from the sheet.
    QStringList columns;
    for (const Target &t : def.targets)
        columns << QString::fromLatin1(t.column);
    columns << def.fixed;
    // Extra goods and customer columns are appended here, and their values are appended at the
    // same position near the end of each row. The two lists must stay in step because values are
    // bound by index.
    if (kind == ImportKind::Goods)
        columns << QStringLiteral("SpClass");
    if (kind == ImportKind::Customers)
        columns << QStringLiteral("YsMoney") << QStringLiteral("YfMoney") << QStringLiteral("CusType");
    columns << QStringLiteral("InputDate") << QStringLiteral("LastModDate") << QStringLiteral("OperMan")
            << QStringLiteral("IMCode") << Schema::QuickCodesColumn;
    const QString codeColumn = columns.first();

    Transaction tx(db);
    QString error;
    if (!tx.begin(&error))
        return failed(0, error);

    // The category text is expected in the form "id)name" that findCategory returns, and only the
    // part before ")" is read. A missing or non-numeric id, or an id no longer in ZlSpClass, fails
    // before any row is read.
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

    // Both statements are prepared once and re-bound for each row.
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

    // Each inserted row records the trimmed user name as operator, and the same import time as
    // both input date and last-change date.
    const QString operMan = SysVar.UserName.trimmed();
    // Remembers the first sheet row of each code so that a later repeat can name it. For example,
    // code A01 on rows 3 and 7 fails on row 7 with 与第3行重复.
    QHash<QString, int> codesSeen; // code -> sheet row
    int imported = 0;
    for (const WorkbookRow &row : sheet.rows) {
        // The first row holds the titles.
        if (row.number <= 1)
            continue;
        const int sheetRow = row.number;
        // A row whose first sheet column is empty is skipped, whichever column is mapped to the
        // code.
        if (CellIsNull(row.value(0)))
            continue;

        // A blank code or name stops the import before anything else is
        // looked at in the row.
        QString code;
        QString name;
        // A blank value returns the status Refused rather than Failed, and no later row is looked
        // at.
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
            // An unmapped target writes its def's default: a string-typed null, an empty string,
            // the import time or the text of a default Money.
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
                // A numeric cell of magnitude 1e14 or more leaves m at its default and then fails
                // as too large below. Text is parsed by Money::parse. A date, date-time or boolean
                // cell fails as not a number even when its text parsed.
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
                // An empty date cell writes null, whereas an unmapped date target writes the
                // import time.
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
                // The message shows the schema width and only the first 20 characters of the text
                // plus an ellipsis.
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
                    // The code is checked against earlier rows and then against the table. finish
                    // releases the result so that exists can run again for the next row.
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
        // Fixed columns take the mapping's values, trimmed, in the order of def.fixed.
        for (const QString &column : def.fixed)
            values << mapping.fixed.value(column).trimmed();
        if (kind == ImportKind::Goods)
            values << classId;
        if (kind == ImportKind::Customers)
            values << Money().toSqlText() << Money().toSqlText() << QStringLiteral("我的客户");
        // The quick code comes from the name only; a name whose readings start with S, H and D
        // gives SHD. It fills IMCode and is also passed with the name to QuickCodes::columnText.
        const QString quickCode = QuickCodeOf(name);
        values << nowParam << nowParam << operMan << quickCode << QuickCodes::columnText(name, quickCode);

        for (qsizetype i = 0; i < values.size(); ++i)
            insert.bindValue(int(i), values.at(i));
        if (!insert.exec()) {
            const QSqlError e = insert.lastError();
            // A unique violation at insert, meaning a clash the existence check did not see, is
            // reported as a duplicate code. Any other error keeps the driver's text.
            if (SqlDialect::forDatabase(db)->isUniqueViolation(e))
                return failed(sheetRow, QStringLiteral("“%1”在系统中已经存在，编码不能重复。").arg(code));
            return failed(sheetRow, DbError::text(insert));
        }
        ++imported;
    }
    // This is the only place the transaction is committed; every earlier return leaves it
    // uncommitted.
    if (!tx.commit(&error))
        return failed(0, error);
    ImportOutcome o;
    o.status = ImportOutcome::Status::Imported;
    o.imported = imported;
    return o;
}

// Matches each target's title against the names from columnNames, so only the first of two equal
// titles can match. A missing optional column stays unmapped, while a missing required one fails
// with the full list of template titles. Fixed columns get their presets; for employees these are
// EmpSex 男性 and EmpState 在职.
bool mappingByTitles(ImportKind kind, const WorkbookSheet &sheet, ImportMapping *mapping, QString *error)
{
    const KindDef &def = defOf(kind);
    const QStringList names = columnNames(sheet);
    ImportMapping m;
    QStringList titles;
    for (const Target &t : def.targets)
        titles << QString::fromUtf8(t.label);
    for (const Target &t : def.targets) {
        const QString title = QString::fromUtf8(t.label);
        const int column = int(names.indexOf(title));
        if (column >= 0) {
            m.columns.insert(QString::fromLatin1(t.column), column);
        } else if (t.required) {
            *error = QStringLiteral("工作表“%1”的第一行没有标题为“%2”的列。第一行须是导入模板的标题：%3。")
                         .arg(sheet.name, title, titles.join(QStringLiteral("、")));
            return false;
        }
    }
    for (qsizetype i = 0; i < def.fixed.size(); ++i)
        m.fixed.insert(def.fixed.at(i), def.presets.at(i));
    *mapping = m;
    return true;
}

// A number matches a category by id or by name, and the id match wins. So for input 3, with
// category 3 and another category named 3, the result is category 3. Otherwise exactly one name
// match is needed: none fails, and several fail with the candidates listed so the user can pick
// one by number.
bool findCategory(QSqlDatabase db, const QString &numberOrName, QString *category, QString *error)
{
    const QString wanted = numberOrName.trimmed();
    bool isNumber = false;
    const int id = wanted.toInt(&isNumber);
    QSqlQuery q(db);
    q.prepare(
        isNumber ? QStringLiteral("SELECT MainID, ClsName FROM ZlSpClass WHERE MainID = ? OR ClsName = ? "
                                  "ORDER BY MainID")
                 : QStringLiteral("SELECT MainID, ClsName FROM ZlSpClass WHERE ClsName = ? ORDER BY MainID"));
    if (isNumber)
        q.addBindValue(id);
    q.addBindValue(wanted);
    if (!q.exec()) {
        *error = DbError::text(q);
        return false;
    }
    QStringList found;
    QString byNumber;
    while (q.next()) {
        // Builds the id)name text that run parses back to an id.
        const QString choice = q.value(0).toString() + QLatin1Char(')') + q.value(1).toString();
        if (isNumber && q.value(0).toInt() == id)
            byNumber = choice;
        found << choice;
    }
    // A number names the category of that number, even when another is
    // called by it.
    if (!byNumber.isEmpty()) {
        *category = byNumber;
        return true;
    }
    if (found.size() == 1) {
        *category = found.first();
        return true;
    }
    *error = found.isEmpty() ? QStringLiteral("商品类别“%1”不存在，请先在商品资料中新增。").arg(wanted)
                             : QStringLiteral("有 %1 个商品类别名为“%2”，请用类别编号指定：%3。")
                                   .arg(found.size())
                                   .arg(wanted, found.join(QStringLiteral("、")));
    return false;
}

// job.sheet counts from 1. sheetName is filled as soon as the sheet is found, so the caller has it
// even when mapping or run fails. The category comes from the job, not from the sheet.
ImportOutcome importFile(QSqlDatabase db, const FileImport &job, QString *sheetName)
{
    Workbook wb;
    QString error;
    if (!ReadWorkbook(job.file, &wb, &error))
        return failed(0, error);
    if (job.sheet < 1 || job.sheet > wb.sheets.size())
        return failed(0, QStringLiteral("文件“%1”只有 %2 个工作表，没有第 %3 个。")
                             .arg(QFileInfo(job.file).fileName())
                             .arg(wb.sheets.size())
                             .arg(job.sheet));
    const WorkbookSheet &sheet = wb.sheets.at(job.sheet - 1);
    if (sheetName)
        *sheetName = sheet.name;
    ImportMapping mapping;
    if (!mappingByTitles(job.kind, sheet, &mapping, &error))
        return failed(0, error);
    mapping.category = job.category;
    return run(db, job.kind, sheet, mapping);
}

} // namespace MasterImport
