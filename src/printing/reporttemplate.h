#pragma once

#include "expression.h"

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QRectF>
#include <QString>

// The template of one report, as kept in Reports/<name>.json. Every length is
// in millimetres; positions of objects are relative to their band.

enum class BandType {
    ReportTitle,
    PageHeader,
    Master,
    ColumnHeader,
    // Printed before the first 从表 row of each group (rows with the same
    // value of the header's groupBy expression, one run after another).
    GroupHeader,
    Detail,
    // Printed after the last row of each group; SUM and the other aggregates
    // in it run over the group's rows only.
    GroupFooter,
    DetailFooter,
    Summary,
    PageFooter
};

enum class PaddingMode {
    None,
    // Pad with numbered empty rows up to the padding row count.
    Fill,
    // Pad up to the next multiple of the padding row count.
    Multiple
};

struct FontStyle {
    QString family;   // empty: the engine's Chinese families
    double size = 10; // points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    friend bool operator==(const FontStyle &, const FontStyle &) = default;
};

struct BorderStyle {
    bool left = false;
    bool top = false;
    bool right = false;
    bool bottom = false;
    double width = 0.2; // mm
    QColor color = Qt::black;
    bool any() const { return left || top || right || bottom; }
};

enum class ObjectType { Text, Line, Rect, Image, Barcode };

struct ReportObject {
    ObjectType type = ObjectType::Text;
    QString name;
    QRectF geometry; // mm inside the band; a line runs from topLeft to bottomRight
    // Text and bar code content, with [expression] blocks.
    QString text;
    FontStyle font;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    bool wordWrap = false;
    BorderStyle border;
    QColor fill;              // invalid: transparent
    QColor color = Qt::black; // text, line and frame colour
    QString format;           // display format, see DisplayFormat
    double lineWidth = 0.2;   // lines and rectangles, mm
    QByteArray imageData;     // PNG/JPEG bytes of an image object
    bool keepAspect = true;
    // Text with word wrap that needs more lines than its height grows in a
    // band that can grow; objects below it in the band move down.
    bool canGrow = false;
    // The bottom follows the band's bottom when the band grows (cells and
    // vertical lines of a table row, so the row's frame stays closed).
    bool stretch = false;
    QString barcodeType = QStringLiteral("code128");

    TextTemplate compiled; // filled by ReportTemplate::compile()
};

struct Band {
    BandType type = BandType::Detail;
    double height = 10;
    // Printed only when this expression is true (empty: always).
    QString condition;
    QList<ReportObject> objects;
    // Bands printed right after this one, each with its own condition.
    QList<Band> children;
    // The band grows with the objects in it that can grow. A band that
    // cannot grow keeps its height and its texts are cut, as a pre-printed
    // form needs. The page footer never grows.
    bool canGrow = false;
    // Group header only: the key the 从表 rows are grouped by, such as
    // [从表."客户"] (empty: all rows form one group). Further group options:
    QString groupBy;
    bool repeatOnNewPage = false; // printed again after a page break inside the group
    bool startNewPage = false;    // every group after the first starts a new page
    // Detail band only.
    PaddingMode padding = PaddingMode::None;
    QString paddingRows = QStringLiteral("[SumRow]");
    int rowsPerPage = 0; // 0: as many as fit

    Expression compiledCondition;
    TextTemplate compiledPaddingRows;
    Expression compiledGroupBy;
};

struct ReportVariable {
    QString name;
    QString category;
    QString expression; // evaluated once per run, e.g. 10 or '某某公司'
};

struct PageSetup {
    double width = 210;
    double height = 297;
    double marginLeft = 10;
    double marginTop = 10;
    double marginRight = 10;
    double marginBottom = 10;
    bool landscape() const { return width > height; }
};

class ReportTemplate {
public:
    // Version 2 added group bands and growing bands and objects. A template
    // that uses neither is still written as version 1, so older copies of the
    // program keep reading it.
    static constexpr int SchemaVersion = 2;

    QString name;
    PageSetup page;
    QList<Band> bands; // in any order; the layout prints them by type
    QList<ReportVariable> variables;
    // Scanned paper form shown behind the design; never printed.
    QByteArray backgroundImage;

    bool load(const QString &fileName, const FunctionRegistry &functions, QString *error);
    bool save(const QString &fileName, QString *error) const;
    bool fromJson(const QJsonObject &json, const FunctionRegistry &functions, QString *error);
    QJsonObject toJson() const;
    // The lowest schema version that holds everything this template uses.
    int requiredVersion() const;

    // Parses every text, condition and padding count. The error names the
    // object whose expression is broken or calls an unknown function.
    bool compile(const FunctionRegistry &functions, QString *error);

    const Band *band(BandType type) const;
    Band *band(BandType type);
    // Every object of every band (children included), for checks and tools.
    QList<const ReportObject *> allObjects() const;

    // One object as the file keeps it; the designer's clipboard uses the same form.
    static QJsonObject objectToJson(const ReportObject &object);
    static bool objectFromJson(const QJsonObject &json, ReportObject *object, QString *error);

    static QString bandTypeName(BandType type);
    static bool bandTypeFromName(const QString &name, BandType *type);
};
