#pragma once

// Driving the modal windows a test opens (a dialog's exec(), a preview, the
// designer) from inside the event loop they run, with a time limit: a modal
// window no driver takes, or one still open after its driver ran, fails the
// test with a message naming the line that set the driver up, and is closed,
// so the fault shows as a failure instead of a test that never ends.
//
// Header only: it needs Qt Widgets, which only the tests of windows link.

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QtTest>

#include <functional>
#include <memory>
#include <source_location>
#include <type_traits>

namespace ModalTest {

// Long enough for a slow sanitizer build on a busy machine; a window that
// waits longer is stuck.
inline constexpr int DefaultTimeoutMs = 30000;

using Drive = std::function<void(QWidget *)>;
using Match = std::function<bool(QWidget *)>;

namespace Detail {

inline QString describe(QWidget *w)
{
    return QStringLiteral("%1 \"%2\" (%3)")
        .arg(QString::fromLatin1(w->metaObject()->className()), w->windowTitle(), w->objectName());
}

// The test function running now, with its data row.
inline QString currentTest()
{
    const char *function = QTest::currentTestFunction();
    if (!function)
        return QString();
    const char *tag = QTest::currentDataTag();
    return QString::fromLatin1(function) +
           (tag ? QStringLiteral("(%1)").arg(QString::fromUtf8(tag)) : QString());
}

// Ends a modal window whatever its close handler says, so its exec() returns.
inline void forceClose(QWidget *w)
{
    if (auto *dialog = qobject_cast<QDialog *>(w)) {
        dialog->done(QDialog::Rejected);
        return;
    }
    w->close();
    if (w->isVisible())
        w->hide();
}

} // namespace Detail

// Watches the event loop for the modal window to drive. A QTimer, so a test
// may keep a QPointer<QTimer> to it and delete it to stop waiting early.
class ModalWatch : public QTimer {
public:
    enum class Kind {
        // Set up and left running: the window must appear within the time
        // limit, and the watch ends itself.
        MustAppear,
        // Owned by a ModalDriver: no window need appear while it lives.
        Scoped
    };

    ModalWatch(Drive drive, Match match, Kind kind, int timeoutMs, std::source_location where)
        : m_drive(std::move(drive)), m_match(std::move(match)), m_kind(kind), m_timeoutMs(timeoutMs),
          m_where(where), m_test(Detail::currentTest())
    {
        setInterval(10);
        connect(this, &QTimer::timeout, this, [this] { tick(); });
        m_since.start();
        start();
    }

    int runs() const { return m_runs; }

private:
    Drive m_drive;
    Match m_match;
    Kind m_kind;
    int m_timeoutMs;
    std::source_location m_where;
    QString m_test;
    QElapsedTimer m_since;
    // A modal window that is up but not (yet) taken, and since when.
    QPointer<QWidget> m_seen;
    QElapsedTimer m_seenSince;
    // The window driven, until it has closed.
    QPointer<QWidget> m_driven;
    bool m_closing = false;
    int m_runs = 0;

    void fail(const QString &what)
    {
        const QString message =
            QStringLiteral("modal window driver set up at line %1: %2").arg(m_where.line()).arg(what);
        if (QTest::currentTestFunction())
            QTest::qFail(qPrintable(message), m_where.file_name(), int(m_where.line()));
        else
            qWarning("%s", qPrintable(message));
    }

    void finish()
    {
        stop();
        if (m_kind == Kind::MustAppear)
            deleteLater();
    }

    void tick()
    {
        if (m_kind == Kind::MustAppear && Detail::currentTest() != m_test) {
            // The test that set this up is over: never act on a later test's window.
            if (!m_closing)
                fail(QStringLiteral("%1 ended before a modal window appeared").arg(m_test));
            finish();
            return;
        }
        if (m_closing) {
            if (!m_driven || !m_driven->isVisible()) {
                finish();
            } else if (m_since.elapsed() > m_timeoutMs) {
                fail(QStringLiteral("%1 is still open %2 ms after it was driven")
                         .arg(Detail::describe(m_driven))
                         .arg(m_timeoutMs));
                Detail::forceClose(m_driven);
                finish();
            }
            return;
        }

        QWidget *modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible() && modal->isActiveWindow() && (!m_match || m_match(modal))) {
            run(modal);
            return;
        }
        if (modal) {
            if (modal != m_seen) {
                m_seen = modal;
                m_seenSince.start();
            } else if (m_seenSince.elapsed() > m_timeoutMs) {
                // Whatever runs it waits for this window, which nothing drives.
                const bool mine = modal->isVisible() && (!m_match || m_match(modal));
                fail(QStringLiteral("%1 has been open for %2 ms %3")
                         .arg(Detail::describe(modal))
                         .arg(m_timeoutMs)
                         .arg(mine ? QStringLiteral("without becoming the active window")
                                   : QStringLiteral("and this driver does not take it")));
                Detail::forceClose(modal);
                finish();
            }
            return;
        }
        m_seen = nullptr;
        if (m_kind == Kind::MustAppear && m_since.elapsed() > m_timeoutMs) {
            fail(QStringLiteral("no modal window appeared within %1 ms").arg(m_timeoutMs));
            finish();
        }
    }

    void run(QWidget *modal)
    {
        stop();
        ++m_runs;
        m_driven = modal;
        m_closing = true;
        // The driver may open windows of its own; their loops must not tick this watch.
        m_drive(modal);
        if (m_driven && m_driven->isVisible())
            m_driven->close();
        m_since.start();
        if (!m_driven || !m_driven->isVisible()) {
            finish();
            return;
        }
        start();
    }
};

// Runs `drive` on the next modal window once it is shown and active, then
// closes the window when `drive` has not. Fails the test when no modal
// window appears within the time limit (or the test ends first) and when the
// window is still open that long after `drive` ran.
inline ModalWatch *whenModal(Drive drive, int timeoutMs = DefaultTimeoutMs,
                             std::source_location where = std::source_location::current())
{
    return new ModalWatch(std::move(drive), {}, ModalWatch::Kind::MustAppear, timeoutMs, where);
}

// The same for the first modal window `match` accepts; other modal windows
// are left to whatever drives them, but one left open past the time limit
// fails the test.
inline ModalWatch *whenModal(Match match, Drive drive, int timeoutMs = DefaultTimeoutMs,
                             std::source_location where = std::source_location::current())
{
    return new ModalWatch(std::move(drive), std::move(match), ModalWatch::Kind::MustAppear, timeoutMs, where);
}

// Runs `drive` on the next modal window shown while it lives (closed
// afterwards when `drive` left it open); none need appear. A drive taking a
// QDialog * waits for a dialog. Keep it in scope around the call that shows
// the window; a window nothing drives, or one that stays open, fails the test
// after the time limit.
class ModalDriver {
public:
    template <typename F>
    explicit ModalDriver(F drive, int timeoutMs = DefaultTimeoutMs,
                         std::source_location where = std::source_location::current())
    {
        Match match;
        Drive any;
        if constexpr (std::is_invocable_v<F, QWidget *>) {
            any = std::move(drive);
        } else {
            static_assert(std::is_invocable_v<F, QDialog *>, "a drive takes a QWidget * or a QDialog *");
            match = [](QWidget *w) { return qobject_cast<QDialog *>(w) != nullptr; };
            any = [drive = std::move(drive)](QWidget *w) mutable { drive(qobject_cast<QDialog *>(w)); };
        }
        m_watch = std::make_unique<ModalWatch>(std::move(any), std::move(match), ModalWatch::Kind::Scoped,
                                               timeoutMs, where);
    }
    ModalDriver(const ModalDriver &) = delete;
    ModalDriver &operator=(const ModalDriver &) = delete;

    // How many windows it drove: 0 or 1.
    int runs() const { return m_watch->runs(); }

private:
    std::unique_ptr<ModalWatch> m_watch;
};

} // namespace ModalTest
