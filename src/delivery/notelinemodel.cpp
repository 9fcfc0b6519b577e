/*
 * Holds the bill's lines as a vector of Row values and presents them to a Qt view as a table, with
 * the line number moved out to the vertical header. Edits from the view pass through setData to
 * enter(), which stores text as typed or turns number-column text into Money. Each setter emits
 * dataChanged for only the cell or row it touched, and display text is rebuilt from the values on
 * every data() call. The public methods take 1-based lines and Column numbers, and the Qt indexes
 * are one less in both directions.
 */
#include "notelinemodel.h"

#include <QColor>

namespace {

// 12.5000 gives "12.5", 3.0000 gives "3".
QString exactText(const Money &m)
{
    // The loop stops at the first non-zero character, so the zeros of the whole part survive:
    // "10.0000" chops to "10." and then to "10".
    QString text = m.toString(4);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

NoteLineModel::Number typedNumber(const QString &text)
{
    // Blank or whitespace-only text gives an empty Number, which clears the cell rather than
    // storing 0; a typed number carries no pattern, so it is shown exactly.
    if (text.trimmed().isEmpty())
        return {};
    // Text that is not a number counts as 0.
    return {Money::parse(text), QString()};
}

// The text an editor opens with: the shown text when it reads back as the
// value, else the exact value (a price of 1.3333 shown as "1.33").
QString editText(const NoteLineModel::Number &n)
{
    if (n.isEmpty())
        return QString();
    // The shown text is tried first: a quantity 5 with pattern "0.00" shows "5.00", which parses
    // back to 5, so the editor opens with "5.00".
    const QString shown = n.text();
    bool ok = false;
    const Money back = Money::parse(shown, &ok);
    return ok && back == *n.value ? shown : exactText(*n.value);
}

// Templated on the row type so that one switch gives a const Number pointer for a const Row and a
// mutable one for a Row; any non-number column gives nullptr.
template <typename RowT> auto numberOf(RowT &r, int col) -> decltype(&r.qty)
{
    switch (col) {
    case NoteLineModel::ColQty:
        return &r.qty;
    case NoteLineModel::ColPrice:
        return &r.price;
    case NoteLineModel::ColMoney:
        return &r.amount;
    default:
        return nullptr;
    }
}

template <typename RowT> auto textOf(RowT &r, int col) -> decltype(&r.spCode)
{
    switch (col) {
    case NoteLineModel::ColCode:
        return &r.spCode;
    case NoteLineModel::ColName:
        return &r.spName;
    case NoteLineModel::ColKg:
        return &r.spKg;
    case NoteLineModel::ColDw:
        return &r.spDw;
    case NoteLineModel::ColNote:
        return &r.note;
    default:
        return nullptr;
    }
}

} // namespace

QString NoteLineModel::Number::text() const
{
    if (!value)
        return QString();
    // No pattern means exact display, trailing zeros dropped.
    return pattern.isEmpty() ? exactText(*value) : value->format(pattern);
}

NoteLineModel::NoteLineModel(int lines, QObject *parent) : QAbstractTableModel(parent)
{
    // A count of 0 or less still gives one row; setLineCount and deleteLine keep the same floor.
    m_rows.resize(qMax(1, lines));
}

void NoteLineModel::setLineCount(int lines)
{
    lines = qMax(1, lines);
    // An unchanged count does nothing; otherwise the view is reset, because rows may be added or
    // dropped at the end.
    if (lines == lineCount())
        return;
    beginResetModel();
    m_rows.resize(lines);
    endResetModel();
}

const NoteLineModel::Row &NoteLineModel::row(int row) const
{
    // An out-of-range row reads a shared default Row, so callers get empty fields instead of
    // needing a check; it is static so the returned reference stays valid.
    static const Row none;
    return valid(row) ? m_rows.at(row - 1) : none;
}

void NoteLineModel::setRow(int row, const Row &values)
{
    if (!valid(row))
        return;
    // The old number tells whether the row header must be repainted too.
    const int sh = m_rows.at(row - 1).sh;
    m_rows[row - 1] = values;
    if (sh != values.sh)
        Q_EMIT headerDataChanged(Qt::Vertical, row - 1, row - 1);
    // ColumnCount - 2 is the last model column, because the model has ColumnCount - 1 columns
    // starting at 0.
    Q_EMIT dataChanged(index(row - 1, 0), index(row - 1, ColumnCount - 2));
}

void NoteLineModel::clearRow(int row)
{
    if (!valid(row))
        return;
    Row empty;
    // The number is kept so the row header does not change; going through setRow makes the view
    // repaint the row.
    empty.sh = m_rows.at(row - 1).sh;
    setRow(row, empty);
}

void NoteLineModel::deleteLine(int row)
{
    // Each Row carries its own sh, so the rows below keep their numbers as they move up; nothing
    // renumbers them here.
    if (!valid(row) || lineCount() <= 1)
        return;
    beginRemoveRows(QModelIndex(), row - 1, row - 1);
    m_rows.remove(row - 1);
    endRemoveRows();
}

void NoteLineModel::setSh(int row, int sh)
{
    // An equal number emits nothing.
    if (!valid(row) || m_rows.at(row - 1).sh == sh)
        return;
    m_rows[row - 1].sh = sh;
    Q_EMIT headerDataChanged(Qt::Vertical, row - 1, row - 1);
}

QString NoteLineModel::text(int row, Column col) const
{
    // The parameter hides the method, hence this->; an invalid row reads the default Row and gives
    // empty text.
    const QString *t = textOf(this->row(row), col);
    return t ? *t : QString();
}

void NoteLineModel::setText(int row, Column col, const QString &text)
{
    if (!valid(row))
        return;
    QString *t = textOf(m_rows[row - 1], col);
    // A non-text column or an equal text emits nothing.
    if (!t || *t == text)
        return;
    *t = text;
    changed(row, col);
}

NoteLineModel::Number NoteLineModel::number(int row, Column col) const
{
    const Number *n = numberOf(this->row(row), col);
    return n ? *n : Number();
}

void NoteLineModel::setNumber(int row, Column col, const Number &number)
{
    if (!valid(row))
        return;
    Number *n = numberOf(m_rows[row - 1], col);
    // Number equality compares the pattern as well, so the same value with another pattern is
    // still stored and signalled.
    if (!n || *n == number)
        return;
    *n = number;
    changed(row, col);
}

void NoteLineModel::enter(int row, Column col, const QString &text)
{
    if (!isNumberColumn(col)) {
        setText(row, col, text);
        return;
    }
    const Number typed = typedNumber(text);
    // Only the values are compared: typing "12.50" over 12.5 held with pattern "0.00" changes
    // nothing, and blank over an empty cell is also equal.
    if (typed.value == number(row, col).value)
        return;
    // A different value arrives with no pattern, so from now on it is shown exactly.
    setNumber(row, col, typed);
}

QString NoteLineModel::cellText(int row, int col) const
{
    if (!valid(row))
        return QString();
    const Row &r = m_rows.at(row - 1);
    // ColSH is not a model column; this branch serves the vertical header.
    if (col == ColSH)
        return QString::number(r.sh);
    if (const Number *n = numberOf(r, col))
        return n->text();
    if (const QString *t = textOf(r, col))
        return *t;
    return QString();
}

bool NoteLineModel::isLine(int row) const
{
    return valid(row) && !m_rows.at(row - 1).spCode.trimmed().isEmpty();
}

int NoteLineModel::firstEmptyRow() const
{
    for (int r = 1; r <= lineCount(); ++r)
        if (!isLine(r))
            return r;
    return 0;
}

void NoteLineModel::setTitles(const QStringList &titles)
{
    m_titles = titles;
    // Sections run from 0 to ColumnCount - 2; headerData asks for title(section + 1), so
    // titles[0], the ColSH title, is never read here.
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, ColumnCount - 2);
}

QString NoteLineModel::title(int col) const
{
    return m_titles.value(col);
}

void NoteLineModel::changed(int row, int col)
{
    const QModelIndex i = index(row - 1, col - 1);
    Q_EMIT dataChanged(i, i);
}

int NoteLineModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : lineCount();
}

int NoteLineModel::columnCount(const QModelIndex &parent) const
{
    // ColSH is left out; it is the row header.
    return parent.isValid() ? 0 : ColumnCount - 1;
}

QVariant NoteLineModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const int row = index.row() + 1;
    const int col = index.column() + 1;
    switch (role) {
    case Qt::DisplayRole:
        return cellText(row, col);
    case Qt::EditRole:
        // Number columns open their editor with editText, so closing an untouched editor gives
        // enter() an equal value.
        if (isNumberColumn(col))
            return editText(number(row, Column(col)));
        return cellText(row, col);
    case Qt::BackgroundRole:
        return row % 2 ? QColor(0xF5, 0xF5, 0xF5) : QColor(Qt::white);
    case Qt::ForegroundRole:
        return QColor(Qt::black);
    case Qt::TextAlignmentRole:
        return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return QVariant();
    }
}

bool NoteLineModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    // The edit is reported as accepted whether or not enter() stored anything.
    enter(index.row() + 1, Column(index.column() + 1), value.toString());
    return true;
}

Qt::ItemFlags NoteLineModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Read-only drops only the editable flag; cells can still be selected.
    if (!m_readOnly && isEditableColumn(index.column() + 1))
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant NoteLineModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The vertical header shows each row's stored sh, not its position.
    if (role == Qt::DisplayRole)
        return orientation == Qt::Horizontal ? title(section + 1) : cellText(section + 1, ColSH);
    if (role == Qt::BackgroundRole && orientation == Qt::Horizontal)
        return QColor(0xDA, 0xEC, 0xF9);
    if (role == Qt::TextAlignmentRole)
        return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    return QVariant();
}
