/*
 * Helpers that the lookup dialogs share: grey hint text inside the search boxes, a key filter that
 * sends Shift+Tab from a grid back to its search box, and keyword conditions and reloads built on
 * a data set's text before WHERE. It also provides private data sets on the shared connection and
 * a guard that opens a shared set empty and closes it again only if the guard opened it.
 */
#include "lookuputil.h"

#include "dataset.h"
#include "dberror.h"
#include "prompter.h"
#include "tdm.h"
#include "textutil.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPalette>
#include <QPointer>
#include <QSqlError>

namespace Lookup {

namespace {
void setTextColor(QLineEdit *edit, const QColor &color)
{
    QPalette pal = edit->palette();
    pal.setColor(QPalette::Text, color);
    edit->setPalette(pal);
}

// Installed on a lookup grid, which owns it. It swallows Shift+Tab, whether it arrives as Backtab
// or as Tab with Shift, when Ctrl and Alt are up, and moves focus to the search box. The QPointer
// makes the filter do nothing once the search box is destroyed.
class BacktabToSearchBox : public QObject {
public:
    BacktabToSearchBox(QAbstractItemView *grid, QWidget *searchBox) : QObject(grid), m_searchBox(searchBox) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && m_searchBox) {
            auto *key = static_cast<QKeyEvent *>(event);
            const bool backtab = key->key() == Qt::Key_Backtab ||
                                 (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier));
            if (backtab && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
                m_searchBox->setFocus(Qt::BacktabFocusReason);
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWidget> m_searchBox;
};
} // namespace

void showPlaceholder(QLineEdit *edit, const QString &placeholder)
{
    setTextColor(edit, Qt::gray);
    // The hint is real text in the box, which is why keywordOf has to compare the text against it.
    edit->setText(placeholder);
}

void enterSearchBox(QLineEdit *edit)
{
    setTextColor(edit, Qt::black);
    edit->clear();
}

QString keywordOf(const QLineEdit *edit, const QString &placeholder)
{
    const QString text = edit->text().trimmed();
    // A typed keyword that equals the hint also counts as empty.
    if (text == placeholder)
        return QString();
    return text;
}

void leaveGridByTab(QAbstractItemView *grid, QWidget *searchBox)
{
    // With tab navigation off, Tab leaves the grid through the window's normal focus chain; only
    // Shift+Tab needs the filter.
    grid->setTabKeyNavigation(false);
    grid->installEventFilter(new BacktabToSearchBox(grid, searchBox));
}

QString keywordCondition(const QStringList &columns, const QString &keyword, QVariantMap *params)
{
    return dm->dialect().containsAnyTest(columns, keyword, QStringLiteral(":sKey"), params);
}

bool reload(DataSet *dataSet, const QString &where, const QVariantMap &params)
{
    // Every reload starts again from the text before WHERE, so conditions
    // never pile up.
    dataSet->setSql(SqlBeforeWhere(dataSet->sql()) + where);
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        dataSet->bindValue(it.key(), it.value());
    return dataSet->open();
}

DataSet *privateDataSet(const QString &sql, QObject *parent)
{
    auto *dataSet = new DataSet(QStringLiteral("dsQry"), sql, parent);
    // A server connection that dropped since the last statement is brought
    // back here, before the lookup's first read.
    QString error;
    // A failed reconnect is reported, but the set is still returned on the connection, so its
    // later open fails with the set's own error.
    if (!dm->ensureConnected(&error))
        ShowError(QStringLiteral("连接数据源失败，请重试。") + error, QStringLiteral("错误提示"));
    dataSet->setDatabase(dm->ADOCon());
    return dataSet;
}

SharedSetGuard::SharedSetGuard(DataSet *dataSet) : m_dataSet(dataSet)
{
    // A null set or one that is already open is left alone, and the destructor does not close it.
    if (!m_dataSet || m_dataSet->isOpen())
        return;
    // WHERE 1=2 opens the set with its columns but no rows, so records can be appended without
    // reading the table.
    m_dataSet->setSql(SqlBeforeWhere(m_dataSet->sql()) + QStringLiteral(" WHERE 1=2"));
    m_openedHere = m_dataSet->open();
}

SharedSetGuard::~SharedSetGuard()
{
    if (m_openedHere)
        m_dataSet->close();
}

} // namespace Lookup
