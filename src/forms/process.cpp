/*
 * Two ways of showing that a long step is running. TfrmProcess is a small frameless note kept on
 * top, and its text is painted at once because the step that follows blocks the event loop.
 * TaskProgress is a scoped, application-modal percent dialog: construct it before the step, call
 * step(done, total) as work proceeds and stop when it returns false. Its destructor hides the
 * window.
 */
#include "process.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

TfrmProcess::TfrmProcess(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmProcess"));
    setWindowTitle(QStringLiteral("下载数据"));
    setFixedSize(503, 39);
    // Shown without activating, so keyboard focus stays in the window that started the step.
    setAttribute(Qt::WA_ShowWithoutActivating);

    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, QColor(255, 255, 223));
    pal.setColor(QPalette::WindowText, QColor(128, 128, 128));
    panel->setPalette(pal);

    m_label = new QLabel(ProgressNote::DefaultText, panel);
    m_label->setObjectName(QStringLiteral("Label1"));
    m_label->setAlignment(Qt::AlignCenter);
    QFont font;
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Noto Sans CJK SC"),
                      QStringLiteral("WenQuanYi Micro Hei")});
    font.setPointSize(10);
    m_label->setFont(font);
    m_label->setPalette(pal);

    auto *inner = new QVBoxLayout(panel);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->addWidget(m_label);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(panel);
}

QString TfrmProcess::text() const
{
    return m_label->text();
}

void TfrmProcess::show(const QString &text)
{
    m_label->setText(text);
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    QWidget::show();
    raise();
    paintNow();
}

void TfrmProcess::setText(const QString &text)
{
    m_label->setText(text);
    // While hidden the text is only stored and no painting is done.
    if (isVisible())
        paintNow();
}

void TfrmProcess::hide()
{
    QWidget::hide();
}

void TfrmProcess::paintNow()
{
    // Only window-system and paint events: a click must not start another
    // step while this one waits to run.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // repaint paints at once, where update would only queue a paint.
    repaint();
}

namespace {

// A step that cannot be cancelled keeps its window until it ends: neither
// Escape nor the window's close button takes it away.
class TaskProgressWindow : public QProgressDialog {
public:
    TaskProgressWindow(bool cancellable, QWidget *parent)
        : QProgressDialog(parent), m_cancellable(cancellable)
    {
        // Also takes the close button off the title bar.
        if (!cancellable)
            setWindowFlag(Qt::WindowCloseButtonHint, false);
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (!m_cancellable && event->key() == Qt::Key_Escape)
            return;
        QProgressDialog::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent *event) override
    {
        // hide() at the end of the step sends no close event.
        if (!m_cancellable) {
            event->ignore();
            return;
        }
        QProgressDialog::closeEvent(event);
    }

private:
    bool m_cancellable;
};

} // namespace

TaskProgress::TaskProgress(const QString &objectName, const QString &title, const QString &text,
                           bool cancellable, QWidget *parent)
    : m_dialog(std::make_unique<TaskProgressWindow>(cancellable, parent ? parent->window() : nullptr))
{
    m_dialog->setObjectName(objectName);
    m_dialog->setWindowTitle(title);
    m_dialog->setLabelText(text);
    m_dialog->setWindowModality(Qt::ApplicationModal);
    // Reaching 100 neither hides nor resets the dialog; it stays until the destructor hides it.
    m_dialog->setAutoClose(false);
    m_dialog->setAutoReset(false);
    // Shown at once rather than after QProgressDialog's usual delay; the range is a percentage.
    m_dialog->setMinimumDuration(0);
    m_dialog->setRange(0, 100);
    m_dialog->setMinimumWidth(360);
    if (cancellable) {
        auto *cancel = new QPushButton(QStringLiteral("取消"), m_dialog.get());
        cancel->setObjectName(QStringLiteral("btnCancel"));
        m_dialog->setCancelButton(cancel);
    } else {
        // nullptr removes the cancel button altogether.
        m_dialog->setCancelButton(nullptr);
    }
    m_dialog->setValue(0);
    m_dialog->show();
    // Painted before the step blocks the loop.
    QCoreApplication::processEvents();
    m_since.start();
}

TaskProgress::~TaskProgress()
{
    m_dialog->hide();
}

void TaskProgress::setText(const QString &text)
{
    m_dialog->setLabelText(text);
}

bool TaskProgress::step(qint64 done, qint64 total)
{
    // Example: done 250 of total 1000 gives 25. A total of 0 or less shows 0, and results outside
    // 0 to 100 are clamped.
    const int percent = total > 0 ? int(std::clamp<qint64>(done * 100 / total, 0, 100)) : 0;
    // Throttled: the bar and event processing run only when the percent changes or 100 ms have
    // passed since the last update. Tight loops stay cheap, and a cancel click is still seen about
    // ten times a second.
    if (percent != m_shownPercent || m_since.elapsed() >= 100) {
        m_shownPercent = percent;
        m_since.restart();
        m_dialog->setValue(percent);
        // Only this window takes input while it is up (it is modal): the
        // operator's "取消" gets through, a click elsewhere does not.
        QCoreApplication::processEvents();
    }
    // True means go on; a cancel seen here is also reported later by wasCancelled.
    return !m_dialog->wasCanceled();
}

bool TaskProgress::wasCancelled() const
{
    return m_dialog->wasCanceled();
}
