#include "reportlayout.h"

#include "barcode.h"
#include "textengine.h"

namespace {

constexpr int MaxPaddingRows = 10000;

QString objectLabel(const ReportObject &o)
{
    return o.name.isEmpty() ? o.text : o.name;
}

bool bindBand(const Band &b, const ExpressionScope &scope, QString *error)
{
    QString err;
    const QString bandName = ReportTemplate::bandTypeName(b.type);
    if (b.compiledCondition.isValid() && !b.compiledCondition.bind(scope, &err)) {
        *error = QStringLiteral("报表带“%1”的打印条件：%2").arg(bandName, err);
        return false;
    }
    if (b.type == BandType::Detail && b.padding != PaddingMode::None &&
        !b.compiledPaddingRows.bind(scope, &err)) {
        *error = QStringLiteral("报表带“%1”的补足行数：%2").arg(bandName, err);
        return false;
    }
    for (const ReportObject &o : b.objects) {
        if ((o.type == ObjectType::Text || o.type == ObjectType::Barcode) && !o.compiled.bind(scope, &err)) {
            *error = QStringLiteral("对象“%1”：%2").arg(objectLabel(o), err);
            return false;
        }
    }
    for (const Band &c : b.children)
        if (!bindBand(c, scope, error))
            return false;
    return true;
}

struct Deferred {
    int page;
    int item;
    const ReportObject *object;
    EvalContext ctx;
    bool padding;
};

class Run {
public:
    Run(const ReportTemplate &tpl, const ReportData &data, TextMeasurer &measurer, PreparedReport *out)
        : m_tpl(tpl), m_measurer(measurer), m_out(out)
    {
        m_ctx.master = &data.master;
        m_ctx.detail = &data.detail;
        m_ctx.functions = &data.functions;
        m_ctx.now = data.now;
        for (const ReportVariableValue &v : data.variables)
            m_variables.append(v.value);
        m_ctx.variables = &m_variables;
        const PageSetup &p = tpl.page;
        m_pageSize = QSizeF(p.width, p.height);
        const Band *footer = tpl.band(BandType::PageFooter);
        m_limit = p.height - p.marginBottom - (footer ? footer->height : 0);
    }

    void execute()
    {
        const Band *title = m_tpl.band(BandType::ReportTitle);
        const Band *master = m_tpl.band(BandType::Master);
        const Band *header = m_tpl.band(BandType::ColumnHeader);
        const Band *detail = m_tpl.band(BandType::Detail);

        newPage();
        if (title)
            placeBand(*title, false);
        const Band *pageHeader = m_tpl.band(BandType::PageHeader);
        if (pageHeader)
            placeBand(*pageHeader, false);
        if (master)
            placeBand(*master, true);

        if (detail) {
            const int rows = m_ctx.detail->rowCount();
            int total = rows;
            if (detail->padding != PaddingMode::None) {
                EvalContext c = m_ctx;
                int target = int(Money::parse(detail->compiledPaddingRows.evaluate(c, QString())).units() /
                                 Money::Scale);
                // A runaway count (a typo such as 1000000) must not hang the program.
                target = qMin(target, MaxPaddingRows);
                if (target > 0) {
                    if (detail->padding == PaddingMode::Fill)
                        total = qMax(rows, target);
                    else
                        total = rows == 0 ? target : (rows + target - 1) / target * target;
                }
            }
            if (header && total > 0)
                placeBand(*header, true);
            int onPage = 0;
            for (int i = 0; i < total; ++i) {
                const bool padding = i >= rows;
                m_ctx.detailRow = padding ? -1 : i;
                m_ctx.line = i + 1;
                const bool full = detail->rowsPerPage > 0 && onPage >= detail->rowsPerPage;
                if (full || (onPage > 0 && m_y + detail->height > m_limit + 1e-6)) {
                    breakPage();
                    if (header)
                        placeBand(*header, true);
                    onPage = 0;
                }
                placeBand(*detail, true, padding);
                ++onPage;
            }
            m_ctx.detailRow = -1;
            m_ctx.line = 0;
        }
        for (BandType t : {BandType::DetailFooter, BandType::Summary})
            if (const Band *b = m_tpl.band(t))
                placeBand(*b, true);
        finishPage();

        const int totalPages = int(m_out->pages.size()) - m_firstPage;
        for (Deferred &d : m_deferred) {
            d.ctx.totalPages = totalPages;
            PreparedItem &item = m_out->pages[d.page].items[d.item];
            fillText(item, *d.object, d.ctx, d.padding);
        }
    }

private:
    const ReportTemplate &m_tpl;
    TextMeasurer &m_measurer;
    PreparedReport *m_out;
    EvalContext m_ctx;
    QList<ReportValue> m_variables;
    QSizeF m_pageSize;
    double m_y = 0;
    double m_limit = 0;
    int m_firstPage = 0;
    bool m_pageOpen = false;
    QList<Deferred> m_deferred;

    PreparedPage &page() { return m_out->pages.last(); }

    void newPage()
    {
        if (!m_pageOpen && m_out->pages.isEmpty())
            m_firstPage = 0;
        PreparedPage p;
        p.size = m_pageSize;
        m_out->pages.append(p);
        m_ctx.page = int(m_out->pages.size()) - m_firstPage;
        m_y = m_tpl.page.marginTop;
        m_pageOpen = true;
    }

    void finishPage()
    {
        if (const Band *footer = m_tpl.band(BandType::PageFooter)) {
            const int savedRow = m_ctx.detailRow;
            m_ctx.detailRow = -1;
            m_y = m_tpl.page.height - m_tpl.page.marginBottom - footer->height;
            placeObjects(*footer, false);
            m_ctx.detailRow = savedRow;
        }
        m_pageOpen = false;
    }

    void breakPage()
    {
        finishPage();
        newPage();
        if (const Band *pageHeader = m_tpl.band(BandType::PageHeader))
            placeBand(*pageHeader, false);
    }

    void placeBand(const Band &b, bool mayBreak, bool padding = false)
    {
        if (b.compiledCondition.isValid() && !b.compiledCondition.evaluate(m_ctx).toBool())
            return;
        if (mayBreak && m_y + b.height > m_limit + 1e-6 && !pageIsEmpty())
            breakPage();
        placeObjects(b, padding);
        m_y += b.height;
        for (const Band &c : b.children)
            placeBand(c, mayBreak, padding);
    }

    bool pageIsEmpty() const
    {
        double used = m_tpl.page.marginTop;
        if (const Band *pageHeader = m_tpl.band(BandType::PageHeader))
            used += pageHeader->height;
        return m_y <= used + 1e-6;
    }

    void placeObjects(const Band &b, bool padding)
    {
        const QPointF origin(m_tpl.page.marginLeft, m_y);
        for (const ReportObject &o : b.objects) {
            PreparedItem item;
            item.rect = o.geometry.translated(origin);
            item.objectName = o.name;
            item.band = b.type;
            item.lineNo = b.type == BandType::Detail ? m_ctx.line : 0;
            item.padding = padding;
            item.color = o.color;
            item.fill = o.fill;
            item.lineWidth = o.lineWidth;
            switch (o.type) {
            case ObjectType::Text:
                item.kind = PreparedItem::Kind::Text;
                item.font = o.font;
                item.alignment = o.alignment;
                item.border = o.border;
                if (o.compiled.usesTotalPages())
                    m_deferred.append(
                        Deferred{int(m_out->pages.size()) - 1, int(page().items.size()), &o, m_ctx, padding});
                else
                    fillText(item, o, m_ctx, padding);
                break;
            case ObjectType::Line:
                item.kind = PreparedItem::Kind::Line;
                item.line = QLineF(item.rect.topLeft(), item.rect.bottomRight());
                break;
            case ObjectType::Rect:
                item.kind = PreparedItem::Kind::Rect;
                break;
            case ObjectType::Image:
                item.kind = PreparedItem::Kind::Image;
                item.image = QImage::fromData(o.imageData);
                item.keepAspect = o.keepAspect;
                break;
            case ObjectType::Barcode:
                item.kind = PreparedItem::Kind::Barcode;
                item.text = o.compiled.evaluate(m_ctx, QString(), padding);
                item.bars = Barcode::bars(o.barcodeType, item.text, item.rect);
                break;
            }
            page().items.append(item);
        }
    }

    void fillText(PreparedItem &item, const ReportObject &o, const EvalContext &ctx, bool padding)
    {
        item.text = o.compiled.evaluate(ctx, o.format, padding);
        item.lines = m_measurer.layout(item.text, o.font, item.rect, o.alignment, o.wordWrap);
    }
};

} // namespace

ReportLayout::ReportLayout() : m_measurer(std::make_unique<TextMeasurer>()) {}
ReportLayout::~ReportLayout() = default;

bool ReportLayout::run(const ReportTemplate &tpl, const ReportData &data, PreparedReport *out, QString *error)
{
    ExpressionScope scope;
    scope.master = &data.master;
    scope.detail = &data.detail;
    scope.functions = &data.functions;
    for (int i = 0; i < data.variables.size(); ++i)
        scope.variables.insert(data.variables.at(i).name.toLower(), i);
    for (const Band &b : tpl.bands)
        if (!bindBand(b, scope, error))
            return false;
    PreparedReport result;
    Run run(tpl, data, *m_measurer, &result);
    run.execute();
    out->append(result);
    return true;
}
