/*
 * Provides the report pages' base, in two layers. TfrmBaseQueryManager builds a toolbar over a
 * grid and routes its buttons to the virtual ViewRecord, RefreshRecord and PrintRecord. View and
 * print first check that the grid has rows, and the first show refreshes once, reporting any
 * exception. TfrmBaseQueryLeftManager moves the grid into a splitter beside a tab of filters: two
 * date rows, rows inserted by subclasses, and a button that refreshes again. FilterComboBox is the
 * editable combo used for those filters. It can refuse typing, open from the keyboard, or hand its
 * popup to a lookup signal.
 */
#include "basequerymanager.h"

#include "dataset.h"
#include "dbgrid.h"
#include "formutil.h"
#include "progress.h"
#include "prompter.h"
#include "setcol.h"
#include "sysvar.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QDateEdit>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

namespace {

const QString WarningCaption = QStringLiteral("系统警告");
const QString ErrorCaption = QStringLiteral("错误提示");

} // namespace

FilterComboBox::FilterComboBox(QWidget *parent) : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setMinimumWidth(120);
}

void FilterComboBox::setTypingAllowed(bool allowed)
{
    m_typing = allowed;
    // lineEdit() exists because the constructor made the box editable. Without it, only the flag
    // is stored.
    if (QLineEdit *edit = lineEdit()) {
        edit->setReadOnly(!allowed);
        // Where nothing can be typed, a click anywhere on the box opens it.
        if (allowed)
            edit->removeEventFilter(this);
        else
            edit->installEventFilter(this);
    }
}

bool FilterComboBox::eventFilter(QObject *watched, QEvent *event)
{
    // The press is consumed, so the read-only edit places no cursor. A disabled box lets the press
    // through untouched.
    if (!m_typing && watched == lineEdit() && event->type() == QEvent::MouseButtonPress && isEnabled()) {
        showPopup();
        return true;
    }
    return QComboBox::eventFilter(watched, event);
}

void FilterComboBox::showPopup()
{
    // In lookup mode, the box's own list never opens; the signal lets the page show its own picker
    // instead.
    if (m_lookup) {
        Q_EMIT lookupRequested();
        return;
    }
    QComboBox::showPopup();
}

void FilterComboBox::keyPressEvent(QKeyEvent *event)
{
    // The list opens from the keyboard as a picker box does.
    const bool opens = event->key() == Qt::Key_F4 ||
                       (event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier)) ||
                       (!m_typing && event->key() == Qt::Key_Space);
    if (opens) {
        showPopup();
        return;
    }
    // Without typing, printable keys are swallowed here. Tab, Enter, Escape and keys with no text
    // (arrows, function keys) still reach the combo box.
    if (!m_typing && !event->text().isEmpty() && event->key() != Qt::Key_Tab &&
        event->key() != Qt::Key_Backtab && event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter &&
        event->key() != Qt::Key_Escape) {
        event->accept();
        return;
    }
    QComboBox::keyPressEvent(event);
}

TfrmBaseQueryManager::TfrmBaseQueryManager(QWidget *parent) : TfrmBaseManager(parent)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    ttBar = makeToolBar(QStringLiteral("ttBar"));
    // The padded caption only widens this button; lookOf trims the caption, so it still gets the
    // 查看 picture and hint.
    btnView = addToolButton(ttBar, "btnView", QStringLiteral("    查看     "));
    btnRefresh = addToolButton(ttBar, "btnRefresh", QStringLiteral("刷新"));
    btnExcel = addToolButton(ttBar, "btnExcel", QStringLiteral("导出"));
    btnPrint = addToolButton(ttBar, "btnPrint", QStringLiteral("打印"));
    btnClose = addToolButton(ttBar, "btnClose", QStringLiteral("退出"));
    btnSet = addToolButton(ttBar, "btnSet", QStringLiteral("设置"));
    for (QToolButton *b : {btnView, btnRefresh, btnExcel, btnPrint, btnClose, btnSet}) {
        // These sizes replace the 55 × 44 minimum set by addToolButton.
        b->setMinimumSize(58, 44);
        b->setCursor(Qt::PointingHandCursor);
    }
    m_layout->addWidget(ttBar);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto *p1 = new QVBoxLayout(Panel1);
    p1->setContentsMargins(0, 0, 0, 0);
    // The member shares its type's name, so the type is spelled ::DBGrid.
    DBGrid = new ::DBGrid(Panel1);
    DBGrid->setObjectName(QStringLiteral("DBGrid"));
    DBGrid->setAlternateRowColor(::DBGrid::MasterDataRowColor);
    DBGrid->setFontSize(SysVar.FontSize);
    DBGrid->setFooterVisible(true);
    p1->addWidget(DBGrid);
    m_layout->addWidget(Panel1, 1);

    connect(btnView, &QToolButton::clicked, this, [this] {
        if (requireRows(QStringLiteral("没有数据可查看。")))
            ViewRecord();
    });
    connect(btnRefresh, &QToolButton::clicked, this, [this] { RefreshRecord(); });
    connect(btnExcel, &QToolButton::clicked, this, [this] {
        // The export warns itself about an empty list.
        ToExcel(DBGrid, DBGrid->dataSet(), windowTitle().trimmed());
    });
    connect(btnPrint, &QToolButton::clicked, this, [this] {
        if (requireRows(QStringLiteral("没有数据可打印。")))
            PrintRecord();
    });
    connect(btnClose, &QToolButton::clicked, this, &QWidget::close);
    connect(btnSet, &QToolButton::clicked, this, [this] {
        TfrmSetCol chooser(this);
        chooser.ShowMe(DBGrid);
    });
    // A double-click acts as 查看 only while that button is visible and enabled, so a right that
    // disables the button blocks the double-click too.
    connect(DBGrid, &::DBGrid::rowDoubleClicked, this, [this] {
        if (btnView->isVisible() && btnView->isEnabled())
            btnView->click();
    });
}

TfrmBaseQueryManager::~TfrmBaseQueryManager()
{
    // The shared data set lives on in the data module, closed.
    if (DataSet *ds = DBGrid->dataSet())
        ds->close();
}

// False when the grid has no data set, when the data set is closed, or when it is empty.
bool TfrmBaseQueryManager::hasRows() const
{
    const DataSet *ds = DBGrid->dataSet();
    return ds && ds->isOpen() && !ds->isEmpty();
}

bool TfrmBaseQueryManager::requireRows(const QString &warning) const
{
    if (hasRows())
        return true;
    // The caller passes the page-specific warning; the caption is the shared warning caption.
    ShowWarning(warning, WarningCaption);
    return false;
}

void TfrmBaseQueryManager::FirstLoad()
{
    // An exception from the first refresh is shown as an error instead of leaving the page's first
    // show.
    try {
        RefreshRecord();
    } catch (const std::exception &e) {
        ShowError(QStringLiteral("初始化失败。") + QString::fromUtf8(e.what()), ErrorCaption);
    }
}

bool TfrmBaseQueryLeftManager::Filter::isActive() const
{
    // Needs both widgets, a ticked box and non-blank trimmed text. For example, a ticked filter
    // whose text is "  " is not applied.
    return check && box && check->isChecked() && !text().isEmpty();
}

QString TfrmBaseQueryLeftManager::Filter::text() const
{
    return box ? box->currentText().trimmed() : QString();
}

TfrmBaseQueryLeftManager::TfrmBaseQueryLeftManager(QWidget *parent) : TfrmBaseQueryManager(parent)
{
    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    // Index 1 puts the rule after the toolbar (index 0) and before the grid's panel.
    m_layout->insertWidget(1, Bevel1);

    // The grid's panel moves beside the filter pages.
    m_layout->removeWidget(Panel1);
    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    pgLeft = new QTabWidget(Splitter1);
    pgLeft->setObjectName(QStringLiteral("pgLeft"));
    tsLeft = new QWidget;
    tsLeft->setObjectName(QStringLiteral("tsLeft"));
    m_panel = new QVBoxLayout(tsLeft);

    auto dateRow = [this](QLabel *&label, const char *labelName, const QString &caption, QDateEdit *&edit,
                          const char *editName) {
        label = new QLabel(caption, tsLeft);
        label->setObjectName(QString::fromLatin1(labelName));
        edit = new QDateEdit(tsLeft);
        edit->setObjectName(QString::fromLatin1(editName));
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        edit->setCalendarPopup(true);
        label->setBuddy(edit);
        auto *row = new QHBoxLayout;
        row->addWidget(label);
        row->addWidget(edit, 1);
        m_panel->addLayout(row);
    };
    dateRow(Label1, "Label1", QStringLiteral("开始日期 "), dDate1, "dDate1");
    dateRow(Label2, "Label2", QStringLiteral("结束日期 "), dDate2, "dDate2");
    // This marks the place after the two date rows and before btnCount. Each addToPanel, addFilter
    // and addChoice inserts there and advances it, so added rows keep their call order. For
    // example, the first added row goes to index 2 and the next to index 3.
    m_insertAt = m_panel->count();
    btnCount = new QPushButton(QStringLiteral("生成报表"), tsLeft);
    btnCount->setObjectName(QStringLiteral("btnCount"));
    btnCount->setAutoDefault(false);
    m_panel->addWidget(btnCount);
    m_panel->addStretch(1);
    pgLeft->addTab(tsLeft, QStringLiteral("查询信息"));
    pgLeft->resize(269, pgLeft->height());
    Splitter1->addWidget(pgLeft);
    Splitter1->addWidget(Panel1);
    // The grid side takes any extra width; the filter side starts at 269 pixels.
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({269, 1000});
    m_layout->addWidget(Splitter1, 1);

    DBGrid->setFalseRowsRed(QStringLiteral("IsSH"));
    // The button runs the same hook as 刷新, so a subclass's RefreshRecord serves both.
    connect(btnCount, &QPushButton::clicked, this, [this] { RefreshRecord(); });
}

QDate TfrmBaseQueryLeftManager::beginDate() const
{
    return dDate1->date();
}

QDate TfrmBaseQueryLeftManager::endDate() const
{
    return dDate2->date();
}

void TfrmBaseQueryLeftManager::setPeriod(const QDate &begin, const QDate &end)
{
    dDate1->setDate(begin);
    dDate2->setDate(end);
}

void TfrmBaseQueryLeftManager::addToPanel(QWidget *widget)
{
    // The widget is moved under the filter tab, whatever parent it was created with.
    widget->setParent(tsLeft);
    m_panel->insertWidget(m_insertAt++, widget);
}

TfrmBaseQueryLeftManager::Filter TfrmBaseQueryLeftManager::addFilter(const char *checkName,
                                                                     const QString &caption,
                                                                     const char *boxName, bool typingAllowed)
{
    Filter f;
    f.check = new QCheckBox(caption, tsLeft);
    f.check->setObjectName(QString::fromLatin1(checkName));
    f.box = new FilterComboBox(tsLeft);
    f.box->setObjectName(QString::fromLatin1(boxName));
    f.box->setTypingAllowed(typingAllowed);
    // The box starts disabled and follows its check box through the toggled connection, so it
    // stays in step with the tick.
    f.box->setEnabled(false);
    QComboBox *box = f.box;
    connect(f.check, &QCheckBox::toggled, box, &QWidget::setEnabled);
    auto *row = new QHBoxLayout;
    row->addWidget(f.check);
    row->addWidget(f.box, 1);
    m_panel->insertLayout(m_insertAt++, row);
    return f;
}

FilterComboBox *TfrmBaseQueryLeftManager::addChoice(const char *labelName, const QString &caption,
                                                    const char *boxName, const QStringList &items)
{
    auto *label = new QLabel(caption, tsLeft);
    label->setObjectName(QString::fromLatin1(labelName));
    auto *box = new FilterComboBox(tsLeft);
    box->setObjectName(QString::fromLatin1(boxName));
    box->addItems(items);
    // A choice has no check box: it is always enabled, and it can only be picked, never typed
    // into.
    box->setTypingAllowed(false);
    label->setBuddy(box);
    auto *row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(box, 1);
    m_panel->insertLayout(m_insertAt++, row);
    return box;
}

bool TfrmBaseQueryLeftManager::checkPeriod() const
{
    // Equal dates pass, so a one-day period is accepted. Otherwise, the warning is shown and the
    // start date gets the focus for correction.
    if (beginDate() <= endDate())
        return true;
    ShowWarning(QStringLiteral("开始日期不能大于结束日期。"), WarningCaption);
    dDate1->setFocus();
    return false;
}

bool TfrmBaseQueryLeftManager::openQuery(DataSet *dataSet, const QString &sql, const QVariantMap &params,
                                         const QString &errorPrefix)
{
    WaitCursor cursor;
    ProgressNote note;
    // The data set is closed before its SQL changes, then each entry of params is bound by its
    // key.
    dataSet->close();
    dataSet->setSql(sql);
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        dataSet->bindValue(it.key(), it.value());
    if (!dataSet->open()) {
        // The caller's prefix is followed by the data set's own error text, and false tells the
        // caller to stop.
        ShowError(errorPrefix + dataSet->lastError(), ErrorCaption);
        return false;
    }
    return true;
}
