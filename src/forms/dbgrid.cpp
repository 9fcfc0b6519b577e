/*
 * Shows a data model in a read-only table: a proxy formats cells by column kind, draws a row red
 * when a flag field holds false, and sorts with typed comparisons, while a footer under the view
 * paints totals or fixed text lined up with the header sections. The grid keeps its own column
 * list (field, caption, width, visibility, kind, display format, footer) and ties it to source
 * columns by field name, ignoring case, in rebuildColumnMap. applyColumnsToView then puts that
 * order, width and visibility on the header, and header drags and resizes flow back into the list,
 * with m_applying stopping the echo. Bound to a DataSet, the grid uses the set's model, follows
 * the set's current row both ways under an m_syncing guard, and takes its sums from the set; when
 * it also reads on demand, the database does the sorting.
 */
#include "dbgrid.h"

#include "dataset.h"
#include "formats.h"
#include "sysvar.h"

#include <QCollator>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QSqlField>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QStyleOptionHeader>
#include <QTableView>
#include <QVBoxLayout>

// DBGridView draws this centred over a grid with no rows.
const QString DBGrid::EmptyDataText = QStringLiteral("暂无数据显示");
// setSumFields puts this in the footer of the first shown column.
const QString DBGrid::FooterLabel = QStringLiteral("合计");
const QColor DBGrid::DocumentRowColor = QColor(245, 245, 245);
const QColor DBGrid::MasterDataRowColor = QColor(246, 246, 246);

namespace {

// Integer values are printed and compared as 64-bit integers rather than through Money.
bool isIntegral(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

bool isFloating(const QVariant &v)
{
    return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float;
}

// Auto means the type settles nothing, and tells detectKind to look at the values instead.
DBGrid::Kind kindOfType(int typeId)
{
    switch (typeId) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Double:
    case QMetaType::Float:
        return DBGrid::Kind::Number;
    case QMetaType::QDate:
    case QMetaType::QDateTime:
        return DBGrid::Kind::Date;
    case QMetaType::Bool:
        return DBGrid::Kind::Bool;
    default:
        return DBGrid::Kind::Auto;
    }
}

// Matches a four-digit year with two-digit month and day, then an optional time after a space or
// 'T': hours and minutes, with optional seconds and fraction. Built once, as a function-local
// static.
const QRegularExpression &dateTextPattern()
{
    static const QRegularExpression re(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}([ T]\\d{2}:\\d{2}(:\\d{2}(\\.\\d+)?)?)?$"));
    return re;
}

// Tries in order: a QDateTime as it is, a QDate at midnight, text in Formats::DateTimeFormat, ISO
// text with milliseconds, then text in Formats::DateFormat at midnight. If all of them fail, the
// result is invalid.
QDateTime toDateTime(const QVariant &v)
{
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime();
    if (v.typeId() == QMetaType::QDate)
        return QDateTime(v.toDate(), QTime(0, 0));
    const QString s = v.toString().trimmed();
    QDateTime dt = QDateTime::fromString(s, Formats::DateTimeFormat);
    if (!dt.isValid())
        dt = QDateTime::fromString(s, Qt::ISODateWithMs);
    if (!dt.isValid())
        dt = QDateTime(QDate::fromString(s, Formats::DateFormat), QTime(0, 0));
    return dt;
}

// Money with only the decimals it needs ("12.5", "3").
QString plainNumber(const Money &m)
{
    QString s = m.toString(4);
    // Zeros are trimmed only after a point, so text such as "100" keeps its zeros. "12.5000" loses
    // three zeros to give "12.5", and "3.0000" loses its zeros and then the point to give "3".
    if (s.contains(QLatin1Char('.'))) {
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(QLatin1Char('.')))
            s.chop(1);
    }
    return s;
}

// A format that starts with '0' or '#' is passed to Money::format. An empty format or a date
// pattern is not.
bool looksLikeNumberPattern(const QString &format)
{
    return !format.isEmpty() && (format.front() == QLatin1Char('0') || format.front() == QLatin1Char('#'));
}

} // namespace

// Null or invalid values give empty text whatever the kind. Only Number and Date values are
// changed here; Auto and Text fall through to plain toString.
QString DBGrid::formatValue(const QVariant &v, Kind kind, const QString &format)
{
    if (!v.isValid() || v.isNull())
        return QString();
    switch (kind) {
    case DBGrid::Kind::Number:
        // An explicit number pattern takes priority. Without one, integers are printed whole and
        // any other value goes through Money with its trailing zeros dropped.
        if (looksLikeNumberPattern(format))
            return Money::fromVariant(v).format(format);
        if (isIntegral(v))
            return QString::number(v.toLongLong());
        return plainNumber(Money::fromVariant(v));
    case DBGrid::Kind::Date: {
        const QDateTime dt = toDateTime(v);
        // Text that cannot be read as a date is shown unchanged, not blanked.
        if (!dt.isValid())
            return v.toString();
        if (!format.isEmpty())
            return dt.toString(format);
        // Date-only display for a QDate, or for any value whose time is exactly midnight, so a
        // stored 00:00 time is not shown.
        if (v.typeId() == QMetaType::QDate || dt.time() == QTime(0, 0))
            return Formats::date(dt.date());
        return Formats::dateTime(dt);
    }
    case DBGrid::Kind::Bool:
        // Boolean cells carry no text; the proxy shows them through CheckStateRole.
        return QString();
    case DBGrid::Kind::Auto:
    case DBGrid::Kind::Text:
        break;
    }
    return v.toString();
}

// ---------------------------------------------------------------------------

class DBGridProxy : public QSortFilterProxyModel {
public:
    // The proxy reads the grid's private maps (m_columnOfSource, m_kindOfSource, m_columns,
    // m_redSource) directly, so rebuildColumnMap must run before the view asks for data.
    explicit DBGridProxy(DBGrid *grid) : QSortFilterProxyModel(grid), m_grid(grid) {}

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || !sourceModel())
            return {};
        // No columns are filtered or moved in the proxy, so a proxy column number equals its
        // source column number and indexes the per-source maps directly.
        const int src = index.column();
        const DBGrid::Kind kind = kindOf(src);
        switch (role) {
        case Qt::DisplayRole: {
            const QVariant v = QSortFilterProxyModel::data(index, Qt::DisplayRole);
            // A source column with no grid column gets -1 and therefore no display format.
            const int col = m_grid->m_columnOfSource.value(src, -1);
            const QString format = col >= 0 ? m_grid->m_columns.at(col).displayFormat : QString();
            return DBGrid::formatValue(v, kind, format);
        }
        case Qt::TextAlignmentRole:
            if (kind == DBGrid::Kind::Number)
                return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
            if (kind == DBGrid::Kind::Bool)
                return QVariant::fromValue(Qt::AlignCenter);
            return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
        case Qt::CheckStateRole: {
            if (kind != DBGrid::Kind::Bool)
                return {};
            const QVariant v = QSortFilterProxyModel::data(index, Qt::DisplayRole);
            // A null boolean shows no box at all, rather than an unchecked one.
            if (v.isNull())
                return {};
            return v.toBool() ? Qt::Checked : Qt::Unchecked;
        }
        case Qt::ForegroundRole: {
            // With no flag field mapped, the foreground is left to the source model.
            if (m_grid->m_redSource < 0)
                return QSortFilterProxyModel::data(index, role);
            const QModelIndex s = mapToSource(index);
            // The flag is read from the source row, so it works even when its column is hidden or
            // not in the grid's list.
            const QVariant flag = sourceModel()->index(s.row(), m_grid->m_redSource).data(Qt::DisplayRole);
            // Only a present, non-null false turns the row red; a null flag leaves the default
            // colour.
            if (flag.isValid() && !flag.isNull() && !flag.toBool())
                return QColor(Qt::red);
            return QSortFilterProxyModel::data(index, role);
        }
        case Qt::EditRole:
            // The edit role returns the raw source value, unformatted, because the base class's
            // display data is not run through formatValue.
            return QSortFilterProxyModel::data(index, Qt::DisplayRole);
        default:
            return QSortFilterProxyModel::data(index, role);
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
            const int col = m_grid->m_columnOfSource.value(section, -1);
            // Titles come from the grid's column list; an unmapped section falls back to the
            // source model's header.
            if (col >= 0)
                return m_grid->m_columns.at(col).title();
        }
        if (orientation == Qt::Horizontal && role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Qt::AlignCenter);
        return QSortFilterProxyModel::headerData(section, orientation, role);
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        // Both flags are cleared, so boolean check boxes are for display only and no cell can be
        // edited.
        return QSortFilterProxyModel::flags(index) & ~(Qt::ItemIsEditable | Qt::ItemIsUserCheckable);
    }

protected:
    // left and right are source indexes, so these are raw model values, not the formatted text.
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override
    {
        const QVariant l = left.data(Qt::DisplayRole);
        const QVariant r = right.data(Qt::DisplayRole);
        const bool ln = !l.isValid() || l.isNull();
        const bool rn = !r.isValid() || r.isNull();
        // Empty cells come before values in ascending order and after them in descending order.
        // Two empty cells count as equal.
        if (ln || rn)
            return ln && !rn; // empty cells come first in ascending order
        switch (kindOf(left.column())) {
        case DBGrid::Kind::Number:
            // Two integers compare exactly as 64-bit values. A mix of integer and floating
            // compares as double. Anything else, such as numeric text, goes through Money.
            if (isIntegral(l) && isIntegral(r))
                return l.toLongLong() < r.toLongLong();
            if ((isFloating(l) || isIntegral(l)) && (isFloating(r) || isIntegral(r)))
                return l.toDouble() < r.toDouble();
            return Money::fromVariant(l) < Money::fromVariant(r);
        case DBGrid::Kind::Date:
            return toDateTime(l) < toDateTime(r);
        case DBGrid::Kind::Bool:
            // false sorts before true.
            return !l.toBool() && r.toBool();
        case DBGrid::Kind::Auto:
        case DBGrid::Kind::Text:
            break;
        }
        // Text and Auto columns use the collator for the Chinese locale, so the order follows that
        // locale's collation rules rather than code points.
        return m_collator.compare(l.toString(), r.toString()) < 0;
    }

private:
    DBGrid *m_grid;
    QCollator m_collator{QLocale(QLocale::Chinese, QLocale::China)};

    // A source column missing from the map counts as Text.
    DBGrid::Kind kindOf(int src) const { return m_grid->m_kindOfSource.value(src, DBGrid::Kind::Text); }
};

// ---------------------------------------------------------------------------

class DBGridView : public QTableView {
public:
    explicit DBGridView(QWidget *parent) : QTableView(parent) {}

protected:
    // Normal painting runs first. Only when the model is missing or has no rows does the
    // empty-data text follow, centred in a band at most three rows high at the top of the
    // viewport.
    void paintEvent(QPaintEvent *event) override
    {
        QTableView::paintEvent(event);
        if (model() && model()->rowCount() > 0)
            return;
        QPainter p(viewport());
        p.setPen(palette().color(QPalette::WindowText));
        QRect area = viewport()->rect();
        area.setHeight(qMin(area.height(), DBGrid::RowHeight * 3));
        p.drawText(area, Qt::AlignCenter, DBGrid::EmptyDataText);
    }
};

// ---------------------------------------------------------------------------

class DBGridFooter : public QWidget {
public:
    explicit DBGridFooter(DBGrid *grid) : QWidget(grid), m_grid(grid)
    {
        // One row high, filled with the Button palette colour.
        setFixedHeight(DBGrid::RowHeight);
        setAutoFillBackground(true);
        setBackgroundRole(QPalette::Button);
    }

protected:
    // Cells follow the header's live section positions. Painting is offset by the frame width and,
    // when it is shown, the vertical header width, and clipped to the viewport width. For example,
    // with a frame of 1 and no vertical header, a section at viewport position 0 that is 100 wide
    // becomes a cell at x 1 to 101, and its text is inset 3 on each side.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QTableView *view = m_grid->view();
        QHeaderView *header = view->horizontalHeader();
        const int offset =
            view->frameWidth() + (view->verticalHeader()->isVisible() ? view->verticalHeader()->width() : 0);
        p.setClipRect(QRect(offset, 0, view->viewport()->width(), height()));
        p.setPen(palette().color(QPalette::Mid));
        p.drawLine(0, 0, width(), 0);
        // Walks grid columns, not sections, and skips any column that is unmapped or whose section
        // is hidden. Each drawn cell gets its right divider before its text.
        for (int col = 0; col < m_grid->columnCount(); ++col) {
            const int src = m_grid->sourceColumn(col);
            if (src < 0 || header->isSectionHidden(src))
                continue;
            const int x = offset + header->sectionViewportPosition(src);
            const int w = header->sectionSize(src);
            const QRect cell(x, 0, w, height());
            p.setPen(palette().color(QPalette::Mid));
            p.drawLine(cell.topRight(), cell.bottomRight());
            const QString text = m_grid->footerText(col);
            if (text.isEmpty())
                continue;
            p.setPen(palette().color(QPalette::ButtonText));
            // Sums are right-aligned like number cells, and fixed text is left-aligned. Text too
            // long for the cell is elided at the right.
            const Qt::Alignment align = m_grid->m_columns.at(col).footer == DBGrid::FooterType::Sum
                                            ? Qt::AlignRight | Qt::AlignVCenter
                                            : Qt::AlignLeft | Qt::AlignVCenter;
            const QRect inner = cell.adjusted(3, 0, -3, 0);
            p.drawText(inner, int(align), fontMetrics().elidedText(text, Qt::ElideRight, inner.width()));
        }
    }

private:
    DBGrid *m_grid;
};

// ---------------------------------------------------------------------------

DBGrid::DBGrid(QWidget *parent) : QWidget(parent)
{
    m_view = new DBGridView(this);
    m_view->setObjectName(QStringLiteral("gridView"));
    m_proxy = new DBGridProxy(this);
    // The proxy sorts only when sort() is called, so edits or rows read later do not reorder rows
    // under the operator.
    m_proxy->setDynamicSortFilter(false);
    m_view->setModel(m_proxy);
    m_footer = new DBGridFooter(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_view);
    layout->addWidget(m_footer);

    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    // The view does not sort by itself on header clicks; sectionClicked is routed to clickTitle
    // instead.
    m_view->setSortingEnabled(false);
    m_view->setWordWrap(false);
    m_view->setAlternatingRowColors(true);
    m_view->verticalHeader()->hide();
    // Minimum sizes of 1 let stored column widths, however small, be applied as given.
    m_view->verticalHeader()->setMinimumSectionSize(1);
    m_view->verticalHeader()->setDefaultSectionSize(RowHeight);
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);

    QHeaderView *h = m_view->horizontalHeader();
    h->setFixedHeight(RowHeight);
    // Movable sections let the operator drag titles; onSectionMoved writes the new order back into
    // the column list.
    h->setSectionsMovable(true);
    h->setSectionsClickable(true);
    h->setSortIndicatorShown(true);
    // -1 starts the header with no sort indicator.
    h->setSortIndicator(-1, Qt::AscendingOrder);
    h->setHighlightSections(false);
    h->setStretchLastSection(false);
    h->setMinimumSectionSize(1);
    h->setDefaultSectionSize(DefaultColumnWidth);

    setAlternateRowColor(MasterDataRowColor);
    setFontSize(SysVar.FontSize);

    // Header sections are source columns; a click on a section with no grid column is ignored.
    connect(h, &QHeaderView::sectionClicked, this, [this](int logical) {
        const int col = m_columnOfSource.value(logical, -1);
        if (col >= 0)
            clickTitle(col);
    });
    connect(h, &QHeaderView::sectionMoved, this, &DBGrid::onSectionMoved);
    connect(h, &QHeaderView::sectionResized, this, &DBGrid::onSectionResized);
    // The footer repaints whenever header geometry changes or the view scrolls sideways, so its
    // cells stay under their sections.
    connect(h, &QHeaderView::geometriesChanged, m_footer, qOverload<>(&QWidget::update));
    connect(m_view->horizontalScrollBar(), &QScrollBar::valueChanged, m_footer,
            qOverload<>(&QWidget::update));
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { onCurrentChanged(current); });
    // The menu opens only when setPopupMenu gave one, and that call also sets the view's context
    // menu policy.
    connect(m_view, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        if (m_popup)
            m_popup->popup(m_view->viewport()->mapToGlobal(pos));
    });
    // Double clicks report the source row, not the displayed row, so receivers can address the
    // model or data set directly.
    connect(m_view, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        if (index.isValid())
            Q_EMIT rowDoubleClicked(m_proxy->mapToSource(index).row());
    });
}

DBGrid::~DBGrid()
{
    // Drops the model and data-set connections first, so their signals stop reaching the grid
    // while its members are torn down.
    for (const auto &c : std::as_const(m_modelConnections))
        disconnect(c);
    for (const auto &c : std::as_const(m_dataSetConnections))
        disconnect(c);
}

QTableView *DBGrid::view() const
{
    return m_view;
}

QHeaderView *DBGrid::header() const
{
    return m_view->horizontalHeader();
}

void DBGrid::setModel(QAbstractItemModel *model)
{
    // Connections to a previous model are dropped before the new one is attached, so only one
    // model ever drives the grid.
    for (const auto &c : std::as_const(m_modelConnections))
        disconnect(c);
    m_modelConnections.clear();
    m_source = model;
    m_proxy->setSourceModel(model);
    if (model) {
        // Removed or edited rows can change the totals, so cached set sums are dropped before the
        // footer is computed again.
        auto changed = [this] {
            m_setSums.clear();
            recomputeSums();
            m_view->viewport()->update();
        };
        // Rows read on demand are rows the set already had: its sums stand.
        auto rowsRead = [this] {
            // Rows read later on demand leave set sums in place; only locally computed sums are
            // redone.
            if (!sumsFromDataSet())
                recomputeSums();
            m_view->viewport()->update();
        };
        // Reset and column inserts or removals need the full onModelReset. Row and data changes
        // only redo sums and repaint.
        m_modelConnections << connect(model, &QAbstractItemModel::modelReset, this, &DBGrid::onModelReset)
                           << connect(model, &QAbstractItemModel::columnsInserted, this,
                                      &DBGrid::onModelReset)
                           << connect(model, &QAbstractItemModel::columnsRemoved, this, &DBGrid::onModelReset)
                           << connect(model, &QAbstractItemModel::rowsInserted, this, rowsRead)
                           << connect(model, &QAbstractItemModel::rowsRemoved, this, changed)
                           << connect(model, &QAbstractItemModel::dataChanged, this, changed)
                           << connect(model, &QObject::destroyed, this, [this] { setModel(nullptr); });
    }
    // Runs even for a null model, which empties the source maps.
    onModelReset();
}

void DBGrid::bindDataSet(DataSet *dataSet)
{
    for (const auto &c : std::as_const(m_dataSetConnections))
        disconnect(c);
    m_dataSetConnections.clear();
    m_dataSet = dataSet;
    // The grid always shows the set's own model; setModel runs before the set's signals are
    // connected.
    setModel(dataSet ? dataSet->model() : nullptr);
    if (!dataSet)
        return;
    // Opening the set syncs the selection to the set's row, closing it repaints the footer, and
    // the set's row changes move the grid's selection.
    m_dataSetConnections << connect(dataSet, &DataSet::opened, this,
                                    [this] { onDataSetRow(m_dataSet ? m_dataSet->currentRow() : -1); })
                         << connect(dataSet, &DataSet::closed, this, [this] { m_footer->update(); })
                         << connect(dataSet, &DataSet::currentRowChanged, this, &DBGrid::onDataSetRow);
    onDataSetRow(dataSet->currentRow());
}

bool DBGrid::isDataOpen() const
{
    // With a bound set, the set's open state decides. Otherwise any model with columns counts as
    // open.
    if (m_dataSet)
        return m_dataSet->isOpen();
    return m_source && m_source->columnCount() > 0;
}

QStringList DBGrid::sourceFieldNames() const
{
    QStringList names;
    if (!m_source)
        return names;
    // Field names come from the SQL record when the model has one. If their count differs from the
    // model's column count, header texts are used instead, so the list always lines up with source
    // columns.
    QSqlRecord rec;
    if (auto *set = qobject_cast<const DataSetModel *>(m_source.data()))
        rec = set->record();
    else if (auto *sql = qobject_cast<const QSqlQueryModel *>(m_source.data()))
        rec = sql->record();
    if (!rec.isEmpty()) {
        for (int i = 0; i < rec.count(); ++i)
            names << rec.fieldName(i);
        if (names.size() == m_source->columnCount())
            return names;
        names.clear();
    }
    for (int i = 0; i < m_source->columnCount(); ++i)
        names << m_source->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString();
    return names;
}

DBGrid::Kind DBGrid::detectKind(int src) const
{
    // The declared field type decides first. Only an Auto type goes on to sample the values.
    QSqlRecord rec;
    if (auto *set = qobject_cast<const DataSetModel *>(m_source.data()))
        rec = set->record();
    else if (auto *sql = qobject_cast<const QSqlQueryModel *>(m_source.data()))
        rec = sql->record();
    if (!rec.isEmpty()) {
        const Kind k = kindOfType(rec.field(src).metaType().id());
        if (k != Kind::Auto)
            return k;
    }
    // Look at the values: the type the driver hands back, or date text as the
    // embedded edition stores it.
    const int rows = qMin(m_source->rowCount(), 50);
    bool sawDate = false;
    for (int r = 0; r < rows; ++r) {
        const QVariant v = m_source->index(r, src).data(Qt::DisplayRole);
        if (!v.isValid() || v.isNull())
            continue;
        const Kind k = kindOfType(v.typeId());
        if (k != Kind::Auto)
            return k;
        const QString s = v.toString().trimmed();
        if (s.isEmpty())
            continue;
        if (!dateTextPattern().match(s).hasMatch())
            return Kind::Text;
        sawDate = true;
    }
    return sawDate ? Kind::Date : Kind::Text;
}

void DBGrid::fetchAll()
{
    if (!m_source)
        return;
    // A DataSetModel reads the rest of its rows through fetchRemaining.
    if (auto *set = qobject_cast<DataSetModel *>(m_source.data())) {
        set->fetchRemaining();
        return;
    }
    // A model without a query may claim more rows and deliver none.
    int rows = m_source->rowCount();
    // The loop stops as soon as a fetch adds no rows, so a model that keeps claiming more cannot
    // spin forever.
    while (m_source->canFetchMore(QModelIndex())) {
        m_source->fetchMore(QModelIndex());
        const int now = m_source->rowCount();
        if (now == rows)
            break;
        rows = now;
    }
}

void DBGrid::setFetchOnDemand(bool on)
{
    // Switching on or off changes where sums come from, so cached set sums go. Switching off reads
    // every row so that local sums and sorting cover all of them.
    if (m_onDemand == on)
        return;
    m_onDemand = on;
    m_setSums.clear();
    if (!on)
        fetchAll();
    recomputeSums();
}

bool DBGrid::sumsFromDataSet() const
{
    // With on-demand reading the model may hold only part of the rows, and a bound set can add up
    // its own rows, so in either case the footer asks the set.
    return m_onDemand || m_dataSet;
}

bool DBGrid::sortedByDataSet() const
{
    // Database sorting applies only when reading on demand and the grid's model is the bound set's
    // own model; local sorting would order just the rows loaded so far.
    return m_onDemand && m_dataSet && m_source == m_dataSet->model();
}

void DBGrid::fetchAllRows()
{
    fetchAll();
}

bool DBGrid::fetchMoreRows()
{
    if (!m_source || !m_source->canFetchMore(QModelIndex()))
        return false;
    const int rows = m_source->rowCount();
    m_source->fetchMore(QModelIndex());
    // True only when a fetch actually added rows.
    return m_source->rowCount() > rows;
}

void DBGrid::onModelReset()
{
    // Order matters. Rows are read first, then the columns are matched to the new fields, the map
    // is rebuilt, the header is arranged, the sort is put back, and only then are sums computed
    // and columnsChanged emitted.
    m_setSums.clear();
    // A long list is sorted by the database and read on demand still; any
    // other is read whole and sorted here.
    if (sortedByDataSet()) {
        // The sort comes from the set when it names one of the grid's columns; otherwise the grid
        // shows no sort.
        if (m_dataSet->sortField().isEmpty() || columnIndex(m_dataSet->sortField()) < 0) {
            m_sortField.clear();
        } else {
            m_sortField = m_columns.value(columnIndex(m_dataSet->sortField())).fieldName;
            m_sortOrder = m_dataSet->sortOrder();
        }
    } else if (!m_onDemand || columnIndex(m_sortField) >= 0) {
        fetchAll();
    }
    // In auto mode, columns whose fields are still present keep their order and settings, and new
    // fields are added after them with default settings.
    if (m_autoColumns) {
        const QStringList names = sourceFieldNames();
        QList<Column> kept;
        for (const Column &c : std::as_const(m_columns))
            if (names.contains(c.fieldName, Qt::CaseInsensitive))
                kept << c;
        for (const QString &n : names) {
            bool found = false;
            for (const Column &c : std::as_const(kept))
                found = found || c.fieldName.compare(n, Qt::CaseInsensitive) == 0;
            if (!found) {
                Column c;
                c.fieldName = n;
                kept << c;
            }
        }
        // An empty name list, such as with no model, leaves the columns as they were.
        if (!names.isEmpty())
            m_columns = kept;
    }
    rebuildColumnMap();
    applyColumnsToView();
    const int sortCol = columnIndex(m_sortField);
    const int src = sourceColumn(sortCol);
    if (src >= 0) {
        // When the database has already sorted, the proxy keeps source order (-1) and only the
        // indicator shows the sort.
        m_proxy->sort(sortedByDataSet() ? -1 : src, m_sortOrder);
        header()->setSortIndicator(src, m_sortOrder);
    } else {
        m_proxy->sort(-1);
        header()->setSortIndicator(-1, Qt::AscendingOrder);
    }
    recomputeSums();
    Q_EMIT columnsChanged();
}

void DBGrid::rebuildColumnMap()
{
    const QStringList names = sourceFieldNames();
    // m_columnOfSource[s] holds the grid column shown for source column s, or -1. For example,
    // fields [ID, Name, Amount] with columns [Amount, ID] give [1, -1, 0].
    m_columnOfSource = QList<int>(names.size(), -1);
    m_kindOfSource = QList<Kind>(names.size(), Kind::Text);
    for (int col = 0; col < m_columns.size(); ++col) {
        for (int s = 0; s < names.size(); ++s) {
            // Each source column goes to at most one grid column, and each grid column takes the
            // first free source column with its name. A second grid column with the same field
            // takes the next such source column, if there is one.
            if (m_columnOfSource[s] < 0 &&
                names[s].compare(m_columns[col].fieldName, Qt::CaseInsensitive) == 0) {
                m_columnOfSource[s] = col;
                break;
            }
        }
    }
    for (int s = 0; s < names.size(); ++s) {
        const int col = m_columnOfSource[s];
        // An explicit kind wins. An Auto column with a number pattern becomes Number. Anything
        // left over is detected from the data, and unmapped sources are detected too.
        Kind k = col >= 0 ? m_columns[col].kind : Kind::Auto;
        if (k == Kind::Auto && col >= 0 && looksLikeNumberPattern(m_columns[col].displayFormat))
            k = Kind::Number;
        m_kindOfSource[s] = k == Kind::Auto ? detectKind(s) : k;
    }
    m_redSource = -1;
    // The red-flag field is looked up by name, ignoring case; -1 turns red rows off.
    for (int s = 0; s < names.size() && !m_redField.isEmpty(); ++s) {
        if (names[s].compare(m_redField, Qt::CaseInsensitive) == 0) {
            m_redSource = s;
            break;
        }
    }
}

void DBGrid::applyColumnsToView()
{
    // A counter, not a flag, so nested applies still hold back onSectionMoved and onSectionResized
    // until the outermost one ends.
    ++m_applying;
    QHeaderView *h = header();
    int target = 0;
    // Each mapped column in list order is moved to the next visual slot, so the header's visual
    // order follows m_columns. With the example map, Amount (source 2) goes to slot 0, ID (source
    // 0) to slot 1, and Name stays hidden.
    for (int col = 0; col < m_columns.size(); ++col) {
        const int src = sourceColumn(col);
        if (src < 0)
            continue;
        const int from = h->visualIndex(src);
        if (from != target)
            h->moveSection(from, target);
        ++target;
        // Each change lays the header out again: after a refresh most
        // sections already stand as they should.
        if (h->sectionSize(src) != m_columns[col].width)
            h->resizeSection(src, m_columns[col].width);
        if (h->isSectionHidden(src) == m_columns[col].visible)
            h->setSectionHidden(src, !m_columns[col].visible);
    }
    // Source columns with no grid column are always hidden.
    for (int s = 0; s < m_columnOfSource.size(); ++s)
        if (m_columnOfSource[s] < 0 && !h->isSectionHidden(s))
            h->setSectionHidden(s, true);
    --m_applying;
    m_footer->update();
    // Titles come from m_columns, so the view is told that every header title may have changed.
    if (!m_columnOfSource.isEmpty())
        Q_EMIT m_proxy->headerDataChanged(Qt::Horizontal, 0, int(m_columnOfSource.size()) - 1);
}

void DBGrid::recomputeSums()
{
    // One zero sum per grid column, indexed like m_columns.
    m_sums = QList<Money>(m_columns.size());
    if (sumsFromDataSet()) {
        // The data set adds them up; see footerSum().
        m_footer->update();
        return;
    }
    for (int col = 0; col < m_columns.size(); ++col) {
        if (m_columns[col].footer != FooterType::Sum)
            continue;
        const int src = sourceColumn(col);
        if (src < 0)
            continue;
        Money total;
        const int rows = m_source->rowCount();
        // Adds up every loaded source row, whatever the proxy's sort order.
        for (int r = 0; r < rows; ++r)
            total += Money::fromVariant(m_source->index(r, src).data(Qt::DisplayRole));
        m_sums[col] = total;
    }
    m_footer->update();
}

void DBGrid::setColumns(const QList<Column> &columns)
{
    m_columns = columns;
    // An empty list switches to auto columns, which onModelReset builds from the model's fields. A
    // non-empty list fixes the columns.
    m_autoColumns = columns.isEmpty();
    if (m_autoColumns) {
        onModelReset();
        return;
    }
    rebuildColumnMap();
    applyColumnsToView();
    recomputeSums();
    Q_EMIT columnsChanged();
}

int DBGrid::columnIndex(const QString &fieldName) const
{
    if (fieldName.isEmpty())
        return -1;
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].fieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Reverse lookup through a linear search of the map; -1 for a negative or unmapped column.
int DBGrid::sourceColumn(int column) const
{
    if (column < 0)
        return -1;
    return int(m_columnOfSource.indexOf(column));
}

void DBGrid::setColumnVisible(int column, bool visible)
{
    if (column < 0 || column >= m_columns.size())
        return;
    m_columns[column].visible = visible;
    applyColumnsToView();
    Q_EMIT columnsChanged();
}

void DBGrid::setColumnWidth(int column, int width)
{
    if (column < 0 || column >= m_columns.size())
        return;
    m_columns[column].width = width;
    applyColumnsToView();
}

void DBGrid::setColumnCaption(int column, const QString &caption)
{
    if (column < 0 || column >= m_columns.size())
        return;
    m_columns[column].caption = caption;
    applyColumnsToView();
}

void DBGrid::moveColumn(int from, int to)
{
    if (from < 0 || from >= m_columns.size() || to < 0 || to >= m_columns.size() || from == to)
        return;
    // Moving changes grid column indices, so the map and m_sums, both indexed by grid column, are
    // rebuilt.
    m_columns.move(from, to);
    rebuildColumnMap();
    applyColumnsToView();
    recomputeSums();
    Q_EMIT columnsChanged();
}

// Unlike setColumns, this keeps the auto-columns mode as it was.
void DBGrid::setColumnLayout(const QList<Column> &columns)
{
    m_columns = columns;
    rebuildColumnMap();
    applyColumnsToView();
    recomputeSums();
    Q_EMIT columnsChanged();
}

void DBGrid::setDisplayFormat(const QString &fieldName, const QString &format)
{
    const int col = columnIndex(fieldName);
    if (col < 0)
        return;
    m_columns[col].displayFormat = format;
    // The map is rebuilt because a number pattern can turn an Auto column into Number.
    rebuildColumnMap();
    m_view->viewport()->update();
    m_footer->update();
}

DBGrid::Kind DBGrid::columnKind(int column) const
{
    const int src = sourceColumn(column);
    // A mapped column reports the kind the map settled on. An unmapped one reports its declared
    // kind, or Text when that is Auto.
    if (src >= 0)
        return m_kindOfSource.value(src, Kind::Text);
    if (column >= 0 && column < m_columns.size() && m_columns[column].kind != Kind::Auto)
        return m_columns[column].kind;
    return Kind::Text;
}

void DBGrid::setFooterVisible(bool visible)
{
    m_footer->setVisible(visible);
}

bool DBGrid::isFooterVisible() const
{
    // isHidden reports the setting itself, even while the grid is not on screen.
    return !m_footer->isHidden();
}

void DBGrid::setColumnFooter(int column, FooterType type, const QString &text)
{
    if (column < 0 || column >= m_columns.size())
        return;
    m_columns[column].footer = type;
    m_columns[column].footerText = text;
    recomputeSums();
}

void DBGrid::clearFooters()
{
    for (Column &c : m_columns) {
        c.footer = FooterType::None;
        c.footerText.clear();
    }
    recomputeSums();
}

int DBGrid::firstShownColumn() const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].visible && sourceColumn(i) >= 0)
            return i;
    return -1;
}

void DBGrid::setSumFields(const QStringList &fieldNames)
{
    // All footers are reset first. The first shown column then gets the total label, and each
    // listed field becomes a Sum; a listed first column keeps Sum, not the label.
    for (Column &c : m_columns) {
        c.footer = FooterType::None;
        c.footerText.clear();
    }
    const int first = firstShownColumn();
    if (first >= 0) {
        m_columns[first].footer = FooterType::StaticText;
        m_columns[first].footerText = FooterLabel;
    }
    for (const QString &field : fieldNames) {
        const int col = columnIndex(field);
        if (col >= 0)
            m_columns[col].footer = FooterType::Sum;
    }
    recomputeSums();
}

Money DBGrid::footerSum(int column) const
{
    // Without the set, the sum is the cached local total, or zero for an unknown column.
    if (!sumsFromDataSet())
        return m_sums.value(column);
    if (column < 0 || column >= m_columns.size() || m_columns[column].footer != FooterType::Sum)
        return Money();
    // Set sums are cached under the lower-case field name; the first miss loads every missing sum
    // at once.
    const QString key = m_columns[column].fieldName.toLower();
    if (!m_setSums.contains(key))
        loadSetSums();
    return m_setSums.value(key);
}

void DBGrid::loadSetSums() const
{
    QStringList fields;
    // Only Sum columns that are mapped and not yet cached are asked for, in a single call to the
    // set.
    for (int col = 0; col < m_columns.size(); ++col) {
        const Column &c = m_columns[col];
        if (c.footer == FooterType::Sum && sourceColumn(col) >= 0 &&
            !m_setSums.contains(c.fieldName.toLower()))
            fields << c.fieldName;
    }
    if (fields.isEmpty())
        return;
    QList<Money> values;
    // A closed or missing set gives an empty list, so each field is cached as zero until the cache
    // is next cleared.
    if (m_dataSet && m_dataSet->isOpen())
        values = m_dataSet->sums(fields);
    // A refused query leaves zeros; the list itself shows what went wrong.
    for (int i = 0; i < fields.size(); ++i)
        m_setSums.insert(fields[i].toLower(), values.value(i));
}

QString DBGrid::footerText(int column) const
{
    if (column < 0 || column >= m_columns.size())
        return QString();
    const Column &c = m_columns[column];
    switch (c.footer) {
    case FooterType::None:
        return QString();
    case FooterType::StaticText:
        return c.footerText;
    case FooterType::Sum:
        // Same rules as cells: a number pattern formats the total, and otherwise trailing zeros
        // are dropped, so a total of 12.50 shows as "12.5".
        if (looksLikeNumberPattern(c.displayFormat))
            return footerSum(column).format(c.displayFormat);
        return plainNumber(footerSum(column));
    }
    return QString();
}

void DBGrid::clickTitle(int column)
{
    if (column < 0 || column >= m_columns.size() || sourceColumn(column) < 0)
        return;
    Qt::SortOrder order;
    // A second click on the sorted column reverses the order. A new column starts descending when
    // it is Text and ascending for every other kind.
    if (column == sortColumn())
        order = m_sortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    else
        order = columnKind(column) == Kind::Text ? Qt::DescendingOrder : Qt::AscendingOrder;
    sortByColumn(column, order);
}

void DBGrid::sortByColumn(int column, Qt::SortOrder order)
{
    const int src = sourceColumn(column);
    if (src < 0)
        return;
    // The field and order are recorded before the sort is tried, so onModelReset can apply them
    // again after a refresh.
    m_sortField = m_columns[column].fieldName;
    m_sortOrder = order;
    if (sortedByDataSet()) {
        // The database sorts with the set's own condition; only the first
        // rows are read again.
        m_proxy->sort(-1);
        if (!m_dataSet->setSortOrder(m_sortField, order))
            return; // the set tells what went wrong
        header()->setSortIndicator(src, order);
        return;
    }
    // When reading on demand without a set to sort, every row is read first so the local sort
    // covers all of them.
    if (m_onDemand)
        fetchAll();
    m_proxy->sort(src, order);
    header()->setSortIndicator(src, order);
}

int DBGrid::sortColumn() const
{
    return columnIndex(m_sortField);
}

void DBGrid::setPopupMenu(QMenu *menu)
{
    m_popup = menu;
    // A null menu brings back the default policy, so no custom menu opens.
    m_view->setContextMenuPolicy(menu ? Qt::CustomContextMenu : Qt::DefaultContextMenu);
}

void DBGrid::setAlternateRowColor(const QColor &color)
{
    QPalette pal = m_view->palette();
    pal.setColor(QPalette::AlternateBase, color);
    m_view->setPalette(pal);
}

void DBGrid::setFontSize(int pointSize)
{
    // Sizes of zero or less are ignored. Rows keep RowHeight whatever the font size.
    if (pointSize <= 0)
        return;
    QFont f = m_view->font();
    f.setPointSize(pointSize);
    m_view->setFont(f);
    m_footer->setFont(f);
    m_view->verticalHeader()->setDefaultSectionSize(RowHeight);
}

int DBGrid::rowCount() const
{
    return m_proxy->rowCount();
}

int DBGrid::sourceRow(int row) const
{
    // Maps a displayed row to its source row; -1 outside the displayed range.
    if (row < 0 || row >= m_proxy->rowCount())
        return -1;
    return m_proxy->mapToSource(m_proxy->index(row, 0)).row();
}

int DBGrid::rowOfSourceRow(int sourceRow) const
{
    // Needs at least one column, because a model index needs a column.
    if (!m_source || sourceRow < 0 || sourceRow >= m_source->rowCount() || m_source->columnCount() == 0)
        return -1;
    return m_proxy->mapFromSource(m_source->index(sourceRow, 0)).row();
}

int DBGrid::currentSourceRow() const
{
    const QModelIndex current = m_view->currentIndex();
    if (!current.isValid())
        return -1;
    return m_proxy->mapToSource(current).row();
}

void DBGrid::setCurrentSourceRow(int sourceRow)
{
    const int row = rowOfSourceRow(sourceRow);
    QItemSelectionModel *sel = m_view->selectionModel();
    // A row that is not shown clears the selection.
    if (row < 0) {
        sel->clear();
        return;
    }
    // The current index lands on the first visible mapped column, or on column 0 when no column
    // qualifies.
    int column = 0;
    for (int col = 0; col < m_columns.size(); ++col) {
        const int src = sourceColumn(col);
        if (src >= 0 && m_columns[col].visible) {
            column = src;
            break;
        }
    }
    const QModelIndex index = m_proxy->index(row, column);
    sel->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_view->scrollTo(index);
}

namespace {
// The current row as displayed (proxy row), or -1.
int currentShownRow(const QTableView *view)
{
    const QModelIndex current = view->currentIndex();
    return current.isValid() ? current.row() : -1;
}
} // namespace

bool DBGrid::gotoFirst()
{
    // False when the grid is empty or already on its first row.
    if (rowCount() == 0 || currentShownRow(m_view) == 0)
        return false;
    setCurrentSourceRow(sourceRow(0));
    return true;
}

bool DBGrid::gotoPrior()
{
    const int row = currentShownRow(m_view);
    if (rowCount() == 0 || row <= 0)
        return false;
    setCurrentSourceRow(sourceRow(row - 1));
    return true;
}

bool DBGrid::gotoNext()
{
    const int row = currentShownRow(m_view);
    // At the last loaded row, one more fetch is tried so that on-demand lists can move past the
    // rows read so far. With no current row (-1), the move goes to row 0.
    if (row >= rowCount() - 1)
        fetchMoreRows();
    if (rowCount() == 0 || row >= rowCount() - 1)
        return false;
    setCurrentSourceRow(sourceRow(row + 1));
    return true;
}

bool DBGrid::gotoLast()
{
    // Every row is read first, so "last" means the real last row and not the last one loaded.
    fetchAll();
    if (rowCount() == 0 || currentShownRow(m_view) == rowCount() - 1)
        return false;
    setCurrentSourceRow(sourceRow(rowCount() - 1));
    return true;
}

QString DBGrid::cellText(int row, int column) const
{
    const int src = sourceColumn(column);
    if (src < 0 || row < 0 || row >= m_proxy->rowCount())
        return QString();
    // Returns the formatted text the grid displays; cellValue returns the raw source value
    // instead.
    return m_proxy->index(row, src).data(Qt::DisplayRole).toString();
}

QVariant DBGrid::cellValue(int row, int column) const
{
    const int src = sourceColumn(column);
    if (src < 0 || row < 0 || row >= m_proxy->rowCount())
        return QVariant();
    return m_source->index(sourceRow(row), src).data(Qt::DisplayRole);
}

bool DBGrid::isShowingEmptyText() const
{
    return m_proxy->rowCount() == 0;
}

void DBGrid::onSectionMoved(int, int, int)
{
    if (m_applying)
        return;
    // The operator dragged a title: take the new order from the header,
    // leaving columns whose field the model lacks where they were.
    QList<int> slots;
    QList<int> mapped;
    for (int col = 0; col < m_columns.size(); ++col) {
        if (sourceColumn(col) >= 0) {
            slots << col;
            mapped << col;
        }
    }
    std::sort(mapped.begin(), mapped.end(), [this](int a, int b) {
        return header()->visualIndex(sourceColumn(a)) < header()->visualIndex(sourceColumn(b));
    });
    QList<Column> reordered = m_columns;
    for (int i = 0; i < slots.size(); ++i)
        reordered[slots[i]] = m_columns[mapped[i]];
    m_columns = reordered;
    rebuildColumnMap();
    recomputeSums();
    m_footer->update();
    Q_EMIT columnsChanged();
}

void DBGrid::onSectionResized(int logical, int, int newSize)
{
    // Sizes of zero or less are ignored, so a stored width never becomes zero. Widths are written
    // back so that a saved layout keeps them.
    if (m_applying || newSize <= 0)
        return;
    const int col = m_columnOfSource.value(logical, -1);
    if (col >= 0)
        m_columns[col].width = newSize;
    m_footer->update();
}

void DBGrid::onCurrentChanged(const QModelIndex &current)
{
    // Every change is reported as a source row; only valid rows are pushed to the set.
    const int src = current.isValid() ? m_proxy->mapToSource(current).row() : -1;
    Q_EMIT currentSourceRowChanged(src);
    // m_syncing stops the set's currentRowChanged from coming back through onDataSetRow and moving
    // the selection again.
    if (m_dataSet && !m_syncing && src >= 0) {
        m_syncing = true;
        m_dataSet->setCurrentRow(src);
        m_syncing = false;
    }
}

void DBGrid::onDataSetRow(int row)
{
    // Ignores row changes the grid itself caused, and guards its own move so that onCurrentChanged
    // does not send the same row back to the set.
    if (m_syncing)
        return;
    m_syncing = true;
    setCurrentSourceRow(row);
    m_syncing = false;
}
