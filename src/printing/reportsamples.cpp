/*
 * Builds sample DataTables: a fixed one-row delivery-note header, a generated run of note lines,
 * and rows shaped to whatever fields a template refers to. rowsFor scans the template's object
 * texts and band expressions for dataset-qualified field references, then fills one column per
 * field with text, dates or numbers chosen by the format of the first object naming it.
 */
#include "reportsamples.h"

#include "displayformat.h"

#include <QRegularExpression>
#include <QSet>

#include <functional>

namespace ReportSamples {

DataTable noteMaster(const QString &billCode)
{
    QVariantMap row;
    row[QStringLiteral("BillCode")] = billCode;
    row[QStringLiteral("dDate")] = QDate(2026, 12, 12);
    row[QStringLiteral("SXMan")] = QStringLiteral("张伟");
    row[QStringLiteral("UnitCode")] = QStringLiteral("K00001");
    row[QStringLiteral("TheUnit")] = QStringLiteral("华南五金机电有限公司");
    row[QStringLiteral("UnitAddr")] = QStringLiteral("广州市天河区中山大道88号");
    row[QStringLiteral("UnitPhone")] = QStringLiteral("020-88886666");
    row[QStringLiteral("UnitMan")] = QStringLiteral("李明");
    row[QStringLiteral("DBillCode")] = QStringLiteral("DD-2026-118");
    row[QStringLiteral("BillMoney")] = 1234.5;
    row[QStringLiteral("YhMoney")] = 0.0;
    row[QStringLiteral("YsMoney")] = 1234.5;
    row[QStringLiteral("GetedMoney")] = 200.0;
    row[QStringLiteral("NoGet")] = 1034.5;
    row[QStringLiteral("SxNote")] = QStringLiteral("货到付款");
    row[QStringLiteral("IsOver")] = false;
    row[QStringLiteral("IsSH")] = true;
    row[QStringLiteral("IsPrint")] = false;
    row[QStringLiteral("OperMan")] = QStringLiteral("admin");
    row[QStringLiteral("InputDate")] = QDateTime(QDate(2026, 12, 12), QTime(9, 30));
    row[QStringLiteral("LastDate")] = QDateTime(QDate(2026, 12, 12), QTime(9, 30));
    row[QStringLiteral("IsFp")] = false;
    row[QStringLiteral("FpCode")] = QString();
    row[QStringLiteral("SHMan")] = QStringLiteral("admin");
    row[QStringLiteral("WlUnit")] = QString();
    row[QStringLiteral("WLMan")] = QString();
    row[QStringLiteral("WLPhone")] = QString();
    row[QStringLiteral("WLBillCode")] = QString();
    row[QStringLiteral("WLMoney")] = 0.0;
    row[QStringLiteral("BillQty")] = 0;
    row[QStringLiteral("MoneyType")] = QStringLiteral("现金");
    row[QStringLiteral("ShType")] = QStringLiteral("送货上门");
    return DataTable::fromMaps({row});
}

DataTable noteLines(int count)
{
    static const QStringList names = {QStringLiteral("不锈钢螺丝"), QStringLiteral("六角螺母"),
                                      QStringLiteral("平垫片"),     QStringLiteral("膨胀螺栓"),
                                      QStringLiteral("钢丝绳"),     QStringLiteral("电缆扎带")};
    static const QStringList kinds = {QStringLiteral("M6×20"), QStringLiteral("M8"),
                                      QStringLiteral("Φ10"),   QStringLiteral("M10×80"),
                                      QStringLiteral("6mm"),   QStringLiteral("4×200")};
    static const QStringList units = {QStringLiteral("盒"), QStringLiteral("包"), QStringLiteral("个"),
                                      QStringLiteral("套"), QStringLiteral("米"), QStringLiteral("袋")};
    DataTable t({QStringLiteral("商品编码"), QStringLiteral("商品名称"), QStringLiteral("规格型号"),
                 QStringLiteral("单位"), QStringLiteral("颜色"), QStringLiteral("单价"),
                 QStringLiteral("数量"), QStringLiteral("折扣"), QStringLiteral("折后价"),
                 QStringLiteral("金额"), QStringLiteral("备注"), QStringLiteral("条码"),
                 QStringLiteral("序号")});
    for (int i = 0; i < count; ++i) {
        const int k = i % names.size();
        const Money price = Money::fromUnits(125000 + 2500 * i); // 12.50, 12.75, ...
        // Quantity cycles 1 to 7; with a discount of 1.0 the discounted price equals the price and
        // the amount is price times quantity, e.g. i = 2 gives 13.00 × 3 = 39.00.
        const Money qty = Money::fromInt(i % 7 + 1);
        // Codes and barcodes are zero-padded to five digits: i = 2 gives S00003 and 6901234500002;
        // only the first line carries a note.
        t.addRow(QVariantList{QStringLiteral("S%1").arg(i + 1, 5, 10, QLatin1Char('0')), names.at(k),
                              kinds.at(k), units.at(k), QString(), price.toDouble(), qty.toDouble(), 1.0,
                              price.toDouble(), (price * qty).toDouble(),
                              i == 0 ? QStringLiteral("加急") : QString(),
                              QStringLiteral("69012345%1").arg(i, 5, 10, QLatin1Char('0')), i + 1});
    }
    return t;
}

DataTable rowsFor(const ReportTemplate &tpl, const QString &dataset, int count)
{
    // Matches a dataset name (no brackets, parentheses, commas, spaces or dots), a dot and a field
    // name in double quotes, e.g. 从表."数量" gives dataset 从表 and field 数量.
    static const QRegularExpression field(QStringLiteral("([^\\[\\](),\\s.]+)\\.\"([^\"]+)\""));
    QStringList columns;
    QHash<QString, QString> formats;
    QSet<QString> groupKeys;
    // Records each field of the wanted dataset once, compared case-insensitively; the first
    // spelling and the first format seen win. Group-key fields are remembered in lower case.
    auto scan = [&](const QString &text, const QString &format, bool groupKey) {
        auto it = field.globalMatch(text);
        while (it.hasNext()) {
            const auto m = it.next();
            if (m.captured(1) != dataset)
                continue;
            const QString name = m.captured(2);
            if (groupKey)
                groupKeys.insert(name.toLower());
            if (!columns.contains(name, Qt::CaseInsensitive)) {
                columns.append(name);
                formats.insert(name, format);
            }
        }
    };
    // Object texts are scanned first, so a field's format comes from the first object showing it;
    // band conditions and group keys add fields with no format.
    for (const ReportObject *o : tpl.allObjects())
        scan(o->text, o->format, false);
    // Recurses into child bands so their conditions and group keys count too.
    const std::function<void(const Band &)> scanBand = [&](const Band &b) {
        scan(b.condition, QString(), false);
        scan(b.groupBy, QString(), true);
        for (const Band &c : b.children)
            scanBand(c);
    };
    for (const Band &b : tpl.bands)
        scanBand(b);
    DataTable t(columns);
    for (int r = 0; r < count; ++r) {
        QVariantList values;
        // Unformatted columns get the column name plus the 1-based row number; a date format gives
        // a date advancing one day per row and wrapping after 28 rows; any other format gives 12.5
        // times the row number, e.g. 37.5 on the third row.
        for (const QString &c : columns) {
            const QString format = formats.value(c);
            // The group-key test comes first, so a key column stays text even if an object gives
            // it a format: for a key named G, rows 0 to 2 get G1 and rows 3 to 5 get G2.
            if (groupKeys.contains(c.toLower()))
                values.append(QStringLiteral("%1%2").arg(c).arg(r / 3 + 1)); // groups of three rows
            else if (format.isEmpty())
                values.append(QStringLiteral("%1%2").arg(c).arg(r + 1));
            else if (DisplayFormat::isDatePattern(format))
                values.append(QDate(2026, 12, 1).addDays(r % 28));
            else
                values.append(12.5 * (r + 1));
        }
        t.addRow(values);
    }
    return t;
}

} // namespace ReportSamples
