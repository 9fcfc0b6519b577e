/*
 * Reads, writes, checks and compiles report templates stored as JSON. Loading goes file →
 * fromJson, which resets the template, checks the schema version and page, rebuilds bands with
 * nested children and their objects through bandFromJson and readObject, then calls compile() so
 * conditions, group keys, padding counts and object texts are parsed and their functions checked
 * against the registry. Saving goes toJson → bandToJson → writeObject and leaves out many values
 * that are defaults or do not apply to the object's type. One table maps band types to names in
 * both directions.
 */
#include "reporttemplate.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

#include <functional>

namespace {

struct BandName {
    BandType type;
    const char *name;
};

// Serves both directions of band-type naming: a type absent from it gets an empty name, and a name
// absent from it is rejected for top-level bands.
const BandName bandNames[] = {
    {BandType::ReportTitle, "reportTitle"}, {BandType::PageHeader, "pageHeader"},
    {BandType::Master, "master"},           {BandType::ColumnHeader, "columnHeader"},
    {BandType::GroupHeader, "groupHeader"}, {BandType::Detail, "detail"},
    {BandType::GroupFooter, "groupFooter"}, {BandType::DetailFooter, "detailFooter"},
    {BandType::Summary, "summary"},         {BandType::PageFooter, "pageFooter"},
};

QString objectTypeName(ObjectType t)
{
    switch (t) {
    case ObjectType::Text:
        return QStringLiteral("text");
    case ObjectType::Line:
        return QStringLiteral("line");
    case ObjectType::Rect:
        return QStringLiteral("rect");
    case ObjectType::Image:
        return QStringLiteral("image");
    case ObjectType::Barcode:
        return QStringLiteral("barcode");
    }
    // Reached only for a value outside the enumeration; the empty name then fails
    // objectTypeFromName on reading.
    return {};
}

bool objectTypeFromName(const QString &n, ObjectType *t)
{
    // Compares against the writer's names, so writing and reading cannot disagree on spelling.
    for (ObjectType c :
         {ObjectType::Text, ObjectType::Line, ObjectType::Rect, ObjectType::Image, ObjectType::Barcode}) {
        if (objectTypeName(c) == n) {
            *t = c;
            return true;
        }
    }
    return false;
}

QString paddingName(PaddingMode m)
{
    switch (m) {
    case PaddingMode::None:
        return QStringLiteral("none");
    case PaddingMode::Fill:
        return QStringLiteral("fill");
    case PaddingMode::Multiple:
        return QStringLiteral("multiple");
    }
    return {};
}

QString colorName(const QColor &c)
{
    // Opaque colours are written as #rrggbb and translucent ones as #aarrggbb with alpha; an
    // invalid colour becomes an empty string.
    return c.isValid() ? c.name(c.alpha() == 255 ? QColor::HexRgb : QColor::HexArgb) : QString();
}

QJsonObject fontToJson(const FontStyle &f)
{
    QJsonObject o;
    // Only the size is written unconditionally; flags appear only when set and the family only
    // when given, and fontFromJson falls back to size 10 and false flags.
    if (!f.family.isEmpty())
        o[QLatin1String("family")] = f.family;
    o[QLatin1String("size")] = f.size;
    if (f.bold)
        o[QLatin1String("bold")] = true;
    if (f.italic)
        o[QLatin1String("italic")] = true;
    if (f.underline)
        o[QLatin1String("underline")] = true;
    return o;
}

FontStyle fontFromJson(const QJsonObject &o)
{
    FontStyle f;
    f.family = o.value(QLatin1String("family")).toString();
    f.size = o.value(QLatin1String("size")).toDouble(10);
    f.bold = o.value(QLatin1String("bold")).toBool();
    f.italic = o.value(QLatin1String("italic")).toBool();
    f.underline = o.value(QLatin1String("underline")).toBool();
    return f;
}

QString alignName(Qt::Alignment a)
{
    // Horizontal centre is tested before right; anything else, justify included, is stored as
    // left.
    if (a & Qt::AlignHCenter)
        return QStringLiteral("center");
    if (a & Qt::AlignRight)
        return QStringLiteral("right");
    return QStringLiteral("left");
}

QString valignName(Qt::Alignment a)
{
    // An alignment with neither top nor bottom is stored as center, which readObject turns back
    // into AlignVCenter.
    if (a & Qt::AlignTop)
        return QStringLiteral("top");
    if (a & Qt::AlignBottom)
        return QStringLiteral("bottom");
    return QStringLiteral("center");
}

QJsonObject writeObject(const ReportObject &o)
{
    QJsonObject j;
    j[QLatin1String("type")] = objectTypeName(o.type);
    if (!o.name.isEmpty())
        j[QLatin1String("name")] = o.name;
    j[QLatin1String("x")] = o.geometry.x();
    j[QLatin1String("y")] = o.geometry.y();
    j[QLatin1String("width")] = o.geometry.width();
    j[QLatin1String("height")] = o.geometry.height();
    // Only fields that apply to the object's type are written; readObject reads every key anyway
    // and takes its default where one is absent.
    switch (o.type) {
    case ObjectType::Text: {
        j[QLatin1String("text")] = o.text;
        j[QLatin1String("font")] = fontToJson(o.font);
        j[QLatin1String("align")] = alignName(o.alignment);
        j[QLatin1String("valign")] = valignName(o.alignment);
        if (o.wordWrap)
            j[QLatin1String("wrap")] = true;
        if (o.canGrow)
            j[QLatin1String("canGrow")] = true;
        if (!o.format.isEmpty())
            j[QLatin1String("format")] = o.format;
        // Border sides become letters in l, t, r, b order, e.g. left plus bottom gives "lb"; width
        // and colour are written only when some side is drawn.
        if (o.border.any()) {
            QString sides;
            if (o.border.left)
                sides += QLatin1Char('l');
            if (o.border.top)
                sides += QLatin1Char('t');
            if (o.border.right)
                sides += QLatin1Char('r');
            if (o.border.bottom)
                sides += QLatin1Char('b');
            j[QLatin1String("border")] = sides;
            j[QLatin1String("borderWidth")] = o.border.width;
            // Black is left out for border and text colour, and an invalid fill is left out, so
            // only other colours and set fills appear in the file.
            if (o.border.color != QColor(Qt::black))
                j[QLatin1String("borderColor")] = colorName(o.border.color);
        }
        if (o.color != QColor(Qt::black))
            j[QLatin1String("color")] = colorName(o.color);
        if (o.fill.isValid())
            j[QLatin1String("fill")] = colorName(o.fill);
        break;
    }
    case ObjectType::Line:
    case ObjectType::Rect:
        j[QLatin1String("lineWidth")] = o.lineWidth;
        if (o.color != QColor(Qt::black))
            j[QLatin1String("color")] = colorName(o.color);
        if (o.fill.isValid())
            j[QLatin1String("fill")] = colorName(o.fill);
        break;
    case ObjectType::Image:
        // Image bytes are kept in the JSON as Base64 text.
        j[QLatin1String("data")] = QString::fromLatin1(o.imageData.toBase64());
        j[QLatin1String("keepAspect")] = o.keepAspect;
        break;
    case ObjectType::Barcode:
        j[QLatin1String("text")] = o.text;
        j[QLatin1String("barcodeType")] = o.barcodeType;
        break;
    }
    if (o.stretch)
        j[QLatin1String("stretch")] = true;
    return j;
}

bool readObject(const QJsonObject &j, ReportObject *o, QString *error)
{
    const QString typeName = j.value(QLatin1String("type")).toString();
    o->name = j.value(QLatin1String("name")).toString();
    // The name is read before the type check so the error can name the object.
    if (!objectTypeFromName(typeName, &o->type)) {
        *error = QStringLiteral("对象“%1”的类型“%2”无法识别").arg(o->name, typeName);
        return false;
    }
    o->geometry =
        QRectF(j.value(QLatin1String("x")).toDouble(), j.value(QLatin1String("y")).toDouble(),
               j.value(QLatin1String("width")).toDouble(), j.value(QLatin1String("height")).toDouble());
    o->text = j.value(QLatin1String("text")).toString();
    o->font = fontFromJson(j.value(QLatin1String("font")).toObject());
    Qt::Alignment a;
    const QString h = j.value(QLatin1String("align")).toString();
    // Unknown or missing align values fall back to left, and valign values to vertical centre.
    a |= h == QLatin1String("center")  ? Qt::AlignHCenter
         : h == QLatin1String("right") ? Qt::AlignRight
                                       : Qt::AlignLeft;
    const QString v = j.value(QLatin1String("valign")).toString();
    a |= v == QLatin1String("top")      ? Qt::AlignTop
         : v == QLatin1String("bottom") ? Qt::AlignBottom
                                        : Qt::AlignVCenter;
    o->alignment = a;
    o->wordWrap = j.value(QLatin1String("wrap")).toBool();
    o->canGrow = j.value(QLatin1String("canGrow")).toBool();
    o->stretch = j.value(QLatin1String("stretch")).toBool();
    o->format = j.value(QLatin1String("format")).toString();
    const QString sides = j.value(QLatin1String("border")).toString();
    // Besides the letter string writeObject produces, "all" is also accepted for all four sides.
    const bool all = sides == QLatin1String("all");
    o->border.left = all || sides.contains(QLatin1Char('l'));
    o->border.top = all || sides.contains(QLatin1Char('t'));
    o->border.right = all || sides.contains(QLatin1Char('r'));
    o->border.bottom = all || sides.contains(QLatin1Char('b'));
    // A missing width defaults to 0.2, as lineWidth does below.
    o->border.width = j.value(QLatin1String("borderWidth")).toDouble(0.2);
    // Colour fields change only when their key is present, otherwise the object keeps its default;
    // a present but unparsable string gives an invalid QColor.
    if (j.contains(QLatin1String("borderColor")))
        o->border.color = QColor(j.value(QLatin1String("borderColor")).toString());
    if (j.contains(QLatin1String("color")))
        o->color = QColor(j.value(QLatin1String("color")).toString());
    if (j.contains(QLatin1String("fill")))
        o->fill = QColor(j.value(QLatin1String("fill")).toString());
    o->lineWidth = j.value(QLatin1String("lineWidth")).toDouble(0.2);
    o->imageData = QByteArray::fromBase64(j.value(QLatin1String("data")).toString().toLatin1());
    // keepAspect is true when the key is absent.
    o->keepAspect = j.value(QLatin1String("keepAspect")).toBool(true);
    if (j.contains(QLatin1String("barcodeType")))
        o->barcodeType = j.value(QLatin1String("barcodeType")).toString();
    return true;
}

QJsonObject bandToJson(const Band &b)
{
    QJsonObject j;
    j[QLatin1String("type")] = ReportTemplate::bandTypeName(b.type);
    j[QLatin1String("height")] = b.height;
    if (!b.condition.isEmpty())
        j[QLatin1String("condition")] = b.condition;
    if (b.canGrow)
        j[QLatin1String("canGrow")] = true;
    // Group-key settings are written only for group headers and padding settings only for detail
    // bands; paddingRows only when padding is on, rowsPerPage only when positive.
    if (b.type == BandType::GroupHeader) {
        j[QLatin1String("groupBy")] = b.groupBy;
        if (b.repeatOnNewPage)
            j[QLatin1String("repeatOnNewPage")] = true;
        if (b.startNewPage)
            j[QLatin1String("startNewPage")] = true;
    }
    if (b.type == BandType::Detail) {
        j[QLatin1String("padding")] = paddingName(b.padding);
        if (b.padding != PaddingMode::None)
            j[QLatin1String("paddingRows")] = b.paddingRows;
        if (b.rowsPerPage > 0)
            j[QLatin1String("rowsPerPage")] = b.rowsPerPage;
    }
    QJsonArray objects;
    for (const ReportObject &o : b.objects)
        objects.append(writeObject(o));
    j[QLatin1String("objects")] = objects;
    // The children array is omitted when empty; a missing array reads back as no children.
    if (!b.children.isEmpty()) {
        QJsonArray children;
        for (const Band &c : b.children)
            children.append(bandToJson(c));
        j[QLatin1String("children")] = children;
    }
    return j;
}

bool bandFromJson(const QJsonObject &j, Band *b, bool child, QString *error)
{
    const QString typeName = j.value(QLatin1String("type")).toString();
    // Child bands whose type is missing or unknown become Detail bands without error; only
    // top-level bands must name a known type.
    if (child) {
        b->type = BandType::Detail;
        ReportTemplate::bandTypeFromName(typeName, &b->type);
    } else if (!ReportTemplate::bandTypeFromName(typeName, &b->type)) {
        *error = QStringLiteral("报表带的类型“%1”无法识别").arg(typeName);
        return false;
    }
    // Band height defaults to 10 when absent.
    b->height = j.value(QLatin1String("height")).toDouble(10);
    b->condition = j.value(QLatin1String("condition")).toString();
    b->canGrow = j.value(QLatin1String("canGrow")).toBool();
    b->groupBy = j.value(QLatin1String("groupBy")).toString();
    b->repeatOnNewPage = j.value(QLatin1String("repeatOnNewPage")).toBool();
    b->startNewPage = j.value(QLatin1String("startNewPage")).toBool();
    const QString padding = j.value(QLatin1String("padding")).toString();
    b->padding = padding == QLatin1String("fill")       ? PaddingMode::Fill
                 : padding == QLatin1String("multiple") ? PaddingMode::Multiple
                                                        : PaddingMode::None;
    // paddingRows keeps the band's default unless the key is present.
    if (j.contains(QLatin1String("paddingRows")))
        b->paddingRows = j.value(QLatin1String("paddingRows")).toString();
    b->rowsPerPage = j.value(QLatin1String("rowsPerPage")).toInt(0);
    for (const QJsonValue &v : j.value(QLatin1String("objects")).toArray()) {
        ReportObject o;
        // The first failing object or child stops the read and passes its error up unchanged,
        // leaving the band partly filled.
        if (!readObject(v.toObject(), &o, error))
            return false;
        b->objects.append(o);
    }
    for (const QJsonValue &v : j.value(QLatin1String("children")).toArray()) {
        Band c;
        if (!bandFromJson(v.toObject(), &c, true, error))
            return false;
        b->children.append(c);
    }
    return true;
}

// A condition or group key, written with or without its brackets. Empty
// text gives an invalid (absent) expression and no error.
bool compileBare(const QString &text, const FunctionRegistry &functions, Expression *out, QString *error)
{
    QString bare = text.trimmed();
    if (bare.isEmpty()) {
        *out = Expression();
        return true;
    }
    // Brackets are stripped only as a pair at both ends: "[Qty > 0]" is parsed as "Qty > 0", while
    // "[Qty" is parsed as written.
    if (bare.startsWith(QLatin1Char('[')) && bare.endsWith(QLatin1Char(']')))
        bare = bare.mid(1, bare.size() - 2);
    *out = Expression::parse(bare, error);
    // Success needs a valid parse and a passing registry check of the functions it calls.
    return out->isValid() && out->checkFunctions(functions, error);
}

bool compileBand(Band &b, const FunctionRegistry &functions, QString *error)
{
    // Errors are prefixed with the band's type name and which part failed.
    const QString bandName = ReportTemplate::bandTypeName(b.type);
    QString err;
    if (!compileBare(b.condition, functions, &b.compiledCondition, &err)) {
        *error = QStringLiteral("报表带“%1”的打印条件：%2").arg(bandName, err);
        return false;
    }
    // Bands other than group headers compile an empty key, which resets compiledGroupBy to an
    // invalid expression.
    if (!compileBare(b.type == BandType::GroupHeader ? b.groupBy : QString(), functions, &b.compiledGroupBy,
                     &err)) {
        *error = QStringLiteral("报表带“%1”的分组条件：%2").arg(bandName, err);
        return false;
    }
    // The padding row count is a text template, parsed only for detail bands with padding turned
    // on; other bands leave compiledPaddingRows as it was.
    if (b.type == BandType::Detail && b.padding != PaddingMode::None) {
        b.compiledPaddingRows = TextTemplate::parse(b.paddingRows, &err);
        if (!err.isEmpty() || !b.compiledPaddingRows.checkFunctions(functions, &err)) {
            *error = QStringLiteral("报表带“%1”的补足行数：%2").arg(bandName, err);
            return false;
        }
    }
    for (ReportObject &o : b.objects) {
        // Only text and barcode objects carry templates; lines, rects and images are skipped.
        if (o.type != ObjectType::Text && o.type != ObjectType::Barcode)
            continue;
        // TextTemplate::parse signals failure only through a non-empty error string, so err is
        // cleared before each object.
        err.clear();
        o.compiled = TextTemplate::parse(o.text, &err);
        if (!err.isEmpty() || !o.compiled.checkFunctions(functions, &err)) {
            *error = QStringLiteral("对象“%1”：%2").arg(o.name.isEmpty() ? o.text : o.name, err);
            return false;
        }
    }
    for (Band &c : b.children)
        if (!compileBand(c, functions, error))
            return false;
    return true;
}

// Appends pointers into the band's object lists depth-first, own objects before children; they
// stay usable only while those lists are not changed.
void collectObjects(const Band &b, QList<const ReportObject *> *out)
{
    for (const ReportObject &o : b.objects)
        out->append(&o);
    for (const Band &c : b.children)
        collectObjects(c, out);
}

} // namespace

// Exposes the file-local writer so single objects can be turned into JSON outside a whole
// template.
QJsonObject ReportTemplate::objectToJson(const ReportObject &object)
{
    return writeObject(object);
}

bool ReportTemplate::objectFromJson(const QJsonObject &json, ReportObject *object, QString *error)
{
    return readObject(json, object, error);
}

QString ReportTemplate::bandTypeName(BandType type)
{
    for (const BandName &n : bandNames)
        if (n.type == type)
            return QLatin1String(n.name);
    return {};
}

bool ReportTemplate::bandTypeFromName(const QString &name, BandType *type)
{
    for (const BandName &n : bandNames) {
        if (name == QLatin1String(n.name)) {
            *type = n.type;
            return true;
        }
    }
    return false;
}

bool ReportTemplate::load(const QString &fileName, const FunctionRegistry &functions, QString *error)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("无法打开报表模板“%1”：%2").arg(fileName, f.errorString());
        return false;
    }
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &pe);
    // A JSON parse error and a top-level value that is not an object both fail; every message here
    // adds the file name.
    if (pe.error != QJsonParseError::NoError || !doc.isObject()) {
        *error = QStringLiteral("报表模板“%1”格式有误：%2").arg(fileName, pe.errorString());
        return false;
    }
    QString err;
    if (!fromJson(doc.object(), functions, &err)) {
        *error = QStringLiteral("报表模板“%1”有误：%2").arg(fileName, err);
        return false;
    }
    return true;
}

bool ReportTemplate::save(const QString &fileName, QString *error) const
{
    // QSaveFile writes to a temporary file and replaces the target only on commit(), so a failed
    // write leaves the old template file in place.
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("无法写入报表模板“%1”：%2").arg(fileName, f.errorString());
        return false;
    }
    f.write(QJsonDocument(toJson()).toJson(QJsonDocument::Indented));
    if (!f.commit()) {
        *error = QStringLiteral("无法写入报表模板“%1”：%2").arg(fileName, f.errorString());
        return false;
    }
    return true;
}

bool ReportTemplate::fromJson(const QJsonObject &json, const FunctionRegistry &functions, QString *error)
{
    *this = ReportTemplate();
    const int version = json.value(QLatin1String("schemaVersion")).toInt(0);
    // A missing schemaVersion reads as 0 and is rejected; versions newer than SchemaVersion are
    // refused rather than read in part.
    if (version < 1) {
        *error = QStringLiteral("缺少模板版本号");
        return false;
    }
    if (version > SchemaVersion) {
        *error = QStringLiteral("模板版本 %1 比本程序支持的版本 %2 新").arg(version).arg(SchemaVersion);
        return false;
    }
    name = json.value(QLatin1String("name")).toString();
    const QJsonObject p = json.value(QLatin1String("page")).toObject();
    // Absent page values default to 210 × 297 with margins of 10.
    page.width = p.value(QLatin1String("width")).toDouble(210);
    page.height = p.value(QLatin1String("height")).toDouble(297);
    const QJsonObject m = p.value(QLatin1String("margins")).toObject();
    page.marginLeft = m.value(QLatin1String("left")).toDouble(10);
    page.marginTop = m.value(QLatin1String("top")).toDouble(10);
    page.marginRight = m.value(QLatin1String("right")).toDouble(10);
    page.marginBottom = m.value(QLatin1String("bottom")).toDouble(10);
    // Margins must leave room to print: a page 210 wide with left 100 and right 110 is rejected
    // because 210 >= 210.
    if (page.width <= 0 || page.height <= 0 || page.marginLeft + page.marginRight >= page.width ||
        page.marginTop + page.marginBottom >= page.height) {
        *error = QStringLiteral("纸张大小或页边距不合理");
        return false;
    }
    for (const QJsonValue &v : json.value(QLatin1String("bands")).toArray()) {
        Band b;
        if (!bandFromJson(v.toObject(), &b, false, error))
            return false;
        // Negative height is checked only for top-level bands, not for their children.
        if (b.height < 0) {
            *error = QStringLiteral("报表带“%1”的高度不能为负").arg(bandTypeName(b.type));
            return false;
        }
        // Each top-level band type may appear once; band() searches only the bands appended so
        // far.
        if (band(b.type)) {
            *error = QStringLiteral("报表带“%1”重复").arg(bandTypeName(b.type));
            return false;
        }
        bands.append(b);
    }
    for (const QJsonValue &v : json.value(QLatin1String("variables")).toArray()) {
        const QJsonObject o = v.toObject();
        // Variables are taken unchecked here; compile() below validates their expressions.
        variables.append(ReportVariable{o.value(QLatin1String("name")).toString(),
                                        o.value(QLatin1String("category")).toString(),
                                        o.value(QLatin1String("value")).toString()});
    }
    backgroundImage = QByteArray::fromBase64(json.value(QLatin1String("background")).toString().toLatin1());
    // Compilation runs last, once all bands and variables are in place.
    return compile(functions, error);
}

QJsonObject ReportTemplate::toJson() const
{
    QJsonObject j;
    // The stored number is the lowest version the used features need, not SchemaVersion, so a
    // template without version-2 features records 1.
    j[QLatin1String("schemaVersion")] = requiredVersion();
    j[QLatin1String("name")] = name;
    QJsonObject p;
    p[QLatin1String("width")] = page.width;
    p[QLatin1String("height")] = page.height;
    QJsonObject m;
    m[QLatin1String("left")] = page.marginLeft;
    m[QLatin1String("top")] = page.marginTop;
    m[QLatin1String("right")] = page.marginRight;
    m[QLatin1String("bottom")] = page.marginBottom;
    p[QLatin1String("margins")] = m;
    j[QLatin1String("page")] = p;
    QJsonArray bandArray;
    for (const Band &b : bands)
        bandArray.append(bandToJson(b));
    j[QLatin1String("bands")] = bandArray;
    QJsonArray vars;
    for (const ReportVariable &v : variables) {
        QJsonObject o;
        o[QLatin1String("name")] = v.name;
        o[QLatin1String("category")] = v.category;
        o[QLatin1String("value")] = v.expression;
        vars.append(o);
    }
    j[QLatin1String("variables")] = vars;
    // The background is written only when set; reading treats a missing key as an empty image.
    if (!backgroundImage.isEmpty())
        j[QLatin1String("background")] = QString::fromLatin1(backgroundImage.toBase64());
    return j;
}

int ReportTemplate::requiredVersion() const
{
    const std::function<bool(const Band &)> usesVersion2 = [&](const Band &b) {
        // Any group band, any band or object that can grow, or any stretched object, in a band or
        // any nested child, needs version 2.
        if (b.type == BandType::GroupHeader || b.type == BandType::GroupFooter || b.canGrow)
            return true;
        for (const ReportObject &o : b.objects)
            if (o.canGrow || o.stretch)
                return true;
        for (const Band &c : b.children)
            if (usesVersion2(c))
                return true;
        return false;
    };
    for (const Band &b : bands)
        if (usesVersion2(b))
            return 2;
    return 1;
}

bool ReportTemplate::compile(const FunctionRegistry &functions, QString *error)
{
    for (Band &b : bands)
        if (!compileBand(b, functions, error))
            return false;
    // Blank variables are skipped; the parsed expression serves only the check and is not kept.
    for (const ReportVariable &v : variables) {
        QString err;
        if (v.expression.trimmed().isEmpty())
            continue;
        const Expression e = Expression::parse(v.expression, &err);
        if (!e.isValid() || !e.checkFunctions(functions, &err)) {
            *error = QStringLiteral("变量“%1”：%2").arg(v.name, err);
            return false;
        }
    }
    return true;
}

// Returns the first top-level band of that type, or null; child bands are not searched, and the
// pointer holds only until bands changes.
const Band *ReportTemplate::band(BandType type) const
{
    for (const Band &b : bands)
        if (b.type == type)
            return &b;
    return nullptr;
}

// Writable counterpart of the lookup above, with the same rules.
Band *ReportTemplate::band(BandType type)
{
    for (Band &b : bands)
        if (b.type == type)
            return &b;
    return nullptr;
}

// Walks every band and its children depth-first; see collectObjects for how long the pointers stay
// usable.
QList<const ReportObject *> ReportTemplate::allObjects() const
{
    QList<const ReportObject *> out;
    for (const Band &b : bands)
        collectObjects(b, &out);
    return out;
}
