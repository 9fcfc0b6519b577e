#include "reportlayout.h"

#include "barcode.h"
#include "textengine.h"

#include <QVarLengthArray>

#include <algorithm>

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
    if (b.compiledGroupBy.isValid() && !b.compiledGroupBy.bind(scope, &err)) {
        *error = QStringLiteral("报表带“%1”的分组条件：%2").arg(bandName, err);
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

// One object of a band about to be placed: where it lands (mm, relative to
// the band's top-left corner) and its text.
struct Slot {
    const ReportObject *object;
    QRectF rect;
    QString text;
    bool deferred; // waits for [TotalPages#]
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
        m_pageHeader = tpl.band(BandType::PageHeader);
        m_columnHeader = tpl.band(BandType::ColumnHeader);
        m_groupHeader = tpl.band(BandType::GroupHeader);
        m_groupFooter = tpl.band(BandType::GroupFooter);
    }

    void execute()
    {
        const Band *title = m_tpl.band(BandType::ReportTitle);
        const Band *master = m_tpl.band(BandType::Master);
        const Band *detail = m_tpl.band(BandType::Detail);

        newPage();
        if (title)
            placeBand(*title, false);
        const double beforeHeader = m_y;
        if (m_pageHeader)
            placeBand(*m_pageHeader, false);
        // The first page counts as empty below its page header, title or not.
        m_bodyTop = m_tpl.page.marginTop + (m_y - beforeHeader);
        if (master)
            placeBand(*master, true);

        const bool grouped = m_groupHeader || m_groupFooter;
        if (detail || grouped) {
            const int rows = m_ctx.detail->rowCount();
            int total = rows;
            if (detail && detail->padding != PaddingMode::None) {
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
            // Group g runs over the rows bounds[g] .. bounds[g + 1] - 1.
            const QList<int> bounds = grouped ? groupBounds(rows) : QList<int>();
            // The column header stays with the first row (and its group's header).
            if (m_columnHeader && total > 0)
                placeBand(*m_columnHeader, true, false,
                          (detail ? detail->height : 0) +
                              (m_groupHeader && rows > 0 ? m_groupHeader->height : 0));
            m_inDetail = true;
            int group = 0;
            for (int i = 0; i < total; ++i) {
                const bool padding = i >= rows;
                const bool inGroup = !padding && group + 1 < bounds.size();
                if (inGroup && i == bounds.at(group))
                    openGroup(bounds.at(group), bounds.at(group + 1), detail);
                if (detail) {
                    m_ctx.detailRow = padding ? -1 : i;
                    m_ctx.line = i + 1;
                    if (detail->rowsPerPage > 0 && m_rowsOnPage >= detail->rowsPerPage)
                        breakPage();
                    placeBand(*detail, true, padding);
                    ++m_rowsOnPage;
                }
                if (inGroup && i + 1 == bounds.at(group + 1)) {
                    closeGroup();
                    ++group;
                }
            }
            m_inDetail = false;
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
            item.text = d.object->compiled.evaluate(d.ctx, d.object->format, d.padding);
            item.lines = m_measurer.layout(item.text, d.object->font, item.rect, d.object->alignment,
                                           d.object->wordWrap);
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
    // Below this the page holds nothing but what every page repeats.
    double m_bodyTop = 0;
    int m_firstPage = 0;
    int m_rowsOnPage = 0;
    bool m_inDetail = false;
    bool m_groupOpen = false;
    int m_groupFirst = 0;
    int m_groupEnd = 0;
    const Band *m_pageHeader = nullptr;
    const Band *m_columnHeader = nullptr;
    const Band *m_groupHeader = nullptr;
    const Band *m_groupFooter = nullptr;
    QList<Deferred> m_deferred;
    QList<Slot> m_slots;

    PreparedPage &page() { return m_out->pages.last(); }

    // Where each group starts, and the row count at the end. Rows are taken
    // in the order given: a key met again later starts a new group.
    QList<int> groupBounds(int rows)
    {
        QList<int> bounds;
        if (rows == 0)
            return bounds;
        bounds.append(0);
        const Expression *key = m_groupHeader && m_groupHeader->compiledGroupBy.isValid()
                                    ? &m_groupHeader->compiledGroupBy
                                    : nullptr;
        if (key) {
            EvalContext c = m_ctx;
            c.detailRow = 0;
            c.line = 1;
            ReportValue last = key->evaluate(c);
            for (int r = 1; r < rows; ++r) {
                c.detailRow = r;
                c.line = r + 1;
                ReportValue v = key->evaluate(c);
                if (!(v == last))
                    bounds.append(r);
                last = std::move(v);
            }
        }
        bounds.append(rows);
        return bounds;
    }

    // Aggregates in group bands run over the group's rows; fields of 从表
    // read its first row in the header and its last row in the footer. The
    // scope puts the row back afterwards and leaves the page number alone: a
    // page may break inside.
    class GroupScope {
    public:
        GroupScope(Run &run, int row) : m_ctx(run.m_ctx), m_row(m_ctx.detailRow), m_line(m_ctx.line)
        {
            m_ctx.detailRow = row;
            m_ctx.line = row + 1;
            m_ctx.aggregateFirst = run.m_groupFirst;
            m_ctx.aggregateCount = run.m_groupEnd - run.m_groupFirst;
        }
        ~GroupScope()
        {
            m_ctx.detailRow = m_row;
            m_ctx.line = m_line;
            m_ctx.aggregateFirst = 0;
            m_ctx.aggregateCount = -1;
        }
        GroupScope(const GroupScope &) = delete;
        GroupScope &operator=(const GroupScope &) = delete;

    private:
        EvalContext &m_ctx;
        int m_row;
        int m_line;
    };

    void openGroup(int first, int end, const Band *detail)
    {
        m_groupFirst = first;
        m_groupEnd = end;
        m_groupOpen = false; // a break before the header must not repeat it
        if (m_groupHeader && m_groupHeader->startNewPage && first > 0 && !pageIsEmpty())
            breakPage();
        if (m_groupHeader) {
            GroupScope scope(*this, first);
            // The header stays with the group's first row.
            placeBand(*m_groupHeader, true, false, detail ? detail->height : 0);
        }
        m_groupOpen = true;
    }

    void closeGroup()
    {
        if (m_groupFooter) {
            GroupScope scope(*this, m_groupEnd - 1);
            placeBand(*m_groupFooter, true);
        }
        m_groupOpen = false;
    }

    void newPage()
    {
        PreparedPage p;
        p.size = m_pageSize;
        m_out->pages.append(p);
        m_ctx.page = int(m_out->pages.size()) - m_firstPage;
        m_y = m_tpl.page.marginTop;
        m_bodyTop = m_y;
        m_rowsOnPage = 0;
    }

    void finishPage()
    {
        if (const Band *footer = m_tpl.band(BandType::PageFooter)) {
            const EvalContext saved = m_ctx;
            m_ctx.detailRow = -1;
            m_ctx.aggregateFirst = 0;
            m_ctx.aggregateCount = -1;
            m_y = m_tpl.page.height - m_tpl.page.marginBottom - footer->height;
            // The footer's place is fixed by its height: it never grows.
            arrange(*footer, false, false);
            commit(*footer, false);
            m_ctx = saved;
        }
    }

    // A new page with what every page repeats: the page header and, while
    // the detail runs, the column header and the open group's header.
    void breakPage()
    {
        finishPage();
        newPage();
        if (m_pageHeader)
            placeBand(*m_pageHeader, false);
        if (m_inDetail) {
            if (m_columnHeader)
                placeBand(*m_columnHeader, false);
            if (m_groupOpen && m_groupHeader && m_groupHeader->repeatOnNewPage) {
                GroupScope scope(*this, m_groupFirst);
                placeBand(*m_groupHeader, false);
            }
        }
        m_bodyTop = m_y;
    }

    bool pageIsEmpty() const { return m_y <= m_bodyTop + 1e-6; }

    // keepWith: room that must remain below the band (the first row after a
    // group header), or the band moves to the next page too.
    void placeBand(const Band &b, bool mayBreak, bool padding = false, double keepWith = 0)
    {
        if (b.compiledCondition.isValid() && !b.compiledCondition.evaluate(m_ctx).toBool())
            return;
        double height = arrange(b, padding, true);
        if (mayBreak && m_y + height + keepWith > m_limit + 1e-6 && !pageIsEmpty()) {
            breakPage();
            // Page numbers and the room for growing changed: measure again.
            height = arrange(b, padding, true);
        }
        commit(b, padding);
        m_y += height;
        for (const Band &c : b.children)
            placeBand(c, mayBreak, padding);
    }

    // Evaluates the band's objects into m_slots and returns the band's
    // height: more than designed when texts in a growing band need more lines.
    double arrange(const Band &b, bool padding, bool mayGrow)
    {
        m_slots.clear();
        m_slots.reserve(b.objects.size());
        bool growing = false;
        for (const ReportObject &o : b.objects) {
            Slot s{&o, o.geometry, QString(), false};
            if (o.type == ObjectType::Text) {
                if (o.compiled.usesTotalPages())
                    s.deferred = true;
                else
                    s.text = o.compiled.evaluate(m_ctx, o.format, padding);
                growing = growing || o.canGrow;
            } else if (o.type == ObjectType::Barcode) {
                s.text = o.compiled.evaluate(m_ctx, QString(), padding);
            }
            m_slots.append(s);
        }
        if (!mayGrow || !b.canGrow || !growing)
            return b.height;
        return grow(b, padding);
    }

    double grow(const Band &b, bool padding)
    {
        const int n = int(m_slots.size());
        QVarLengthArray<double, 32> extra(n); // growth of the object itself
        QVarLengthArray<double, 32> shift(n); // how far it moves down
        QVarLengthArray<int, 32> order(n);
        bool any = false;
        for (int i = 0; i < n; ++i) {
            extra[i] = 0;
            shift[i] = 0;
            order[i] = i;
            const Slot &s = m_slots.at(i);
            const ReportObject &o = *s.object;
            if (o.type != ObjectType::Text || !o.canGrow)
                continue;
            // A text waiting for [TotalPages#] is measured with the page count so far.
            const QString text = s.deferred ? o.compiled.evaluate(m_ctx, o.format, padding) : s.text;
            const int lines = m_measurer.lineCount(text, o.font, o.geometry.width(), o.wordWrap);
            const double need = lines * m_measurer.lineHeight(o.font);
            if (need > o.geometry.height() + 0.01) {
                extra[i] = need - o.geometry.height();
                any = true;
            }
        }
        if (!any)
            return b.height;
        // Objects whose top is at or below a growing object's bottom move down
        // with it, in order from the top, so a chain of them adds up.
        std::sort(order.begin(), order.end(), [&](int x, int y) {
            const QRectF &a = m_slots.at(x).object->geometry;
            const QRectF &c = m_slots.at(y).object->geometry;
            return a.top() != c.top() ? a.top() < c.top() : a.height() < c.height();
        });
        double growth = 0;
        for (int k = 0; k < n; ++k) {
            const int i = order[k];
            const double top = m_slots.at(i).object->geometry.top();
            for (int m = 0; m < k; ++m) {
                const int j = order[m];
                if (m_slots.at(j).object->geometry.bottom() <= top + 1e-6)
                    shift[i] = qMax(shift[i], shift[j] + extra[j]);
            }
            growth = qMax(growth, shift[i] + extra[i]);
        }
        // Never taller than a page's room: what does not fit is cut.
        const double room = m_limit - m_bodyTop;
        const double height = qMax(b.height, qMin(b.height + growth, room));
        growth = height - b.height;
        // Cut short, objects keep their distance from the band's bottom.
        for (int i = 0; i < n; ++i) {
            Slot &s = m_slots[i];
            const QRectF &g = s.object->geometry;
            const double top = g.top() + qMin(shift[i], growth);
            double bottom = g.bottom() + qMin(shift[i] + extra[i], growth);
            if (s.object->stretch && g.height() > 0)
                bottom = g.bottom() + growth;
            s.rect = QRectF(g.left(), top, g.width(), bottom - top);
        }
        return height;
    }

    // Puts the arranged objects on the page at the current position.
    void commit(const Band &b, bool padding)
    {
        const QPointF origin(m_tpl.page.marginLeft, m_y);
        PreparedPage &current = page();
        for (const Slot &s : std::as_const(m_slots)) {
            const ReportObject &o = *s.object;
            PreparedItem item;
            item.rect = s.rect.translated(origin);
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
                if (s.deferred) {
                    m_deferred.append(Deferred{int(m_out->pages.size()) - 1, int(current.items.size()), &o,
                                               m_ctx, padding});
                } else {
                    item.text = s.text;
                    item.lines = m_measurer.layout(item.text, o.font, item.rect, o.alignment, o.wordWrap);
                }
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
                item.text = s.text;
                item.bars = Barcode::bars(o.barcodeType, item.text, item.rect);
                break;
            }
            current.items.append(std::move(item));
        }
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
