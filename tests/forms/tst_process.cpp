/*
 * Tests for the borderless note window TfrmProcess and for ProgressNote, a scoped object that
 * shows its text in the window installed with setProgressDisplay. The tests expect a note to show
 * the window and paint it before its constructor returns, since no event loop runs until the
 * caller's long step ends. Nested notes share the one window, which hides only when the outermost
 * note ends. Notes made with no window installed leave no count behind. Each test removes its
 * window again with setProgressDisplay(nullptr).
 */
#include "process.h"
#include "progress.h"

#include <QLabel>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Counts paint events that reach the label and passes every event on, so that the tests can see
// repaints made without an event loop.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace

class TestProcess : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void looksAsItShould();
    void progressNoteShowsAndPaintsAtOnce();
    void nestedNotesShareOneWindow();
    void withoutDisplayNothingShows();
};

void TestProcess::looksAsItShould()
{
    TfrmProcess frm;
    QCOMPARE(frm.windowTitle(), u"下载数据"_s);
    QCOMPARE(frm.size(), QSize(503, 39));
    QVERIFY(frm.windowFlags().testFlag(Qt::FramelessWindowHint));
    QCOMPARE(frm.text(), u"正在获取数据...请稍后！"_s);
    QLabel *label = frm.label();
    QVERIFY(label->alignment().testFlag(Qt::AlignHCenter));
    QCOMPARE(label->font().family(), u"Tahoma"_s);
    QCOMPARE(label->font().pointSize(), 10);
    QCOMPARE(label->palette().color(QPalette::WindowText), QColor(128, 128, 128));
    QWidget *panel = label->parentWidget();
    QVERIFY(panel->autoFillBackground());
    QCOMPARE(panel->palette().color(QPalette::Window), QColor(255, 255, 223));
}

void TestProcess::progressNoteShowsAndPaintsAtOnce()
{
    TfrmProcess frm;
    PaintCounter counter;
    frm.label()->installEventFilter(&counter);
    setProgressDisplay(&frm);
    {
        ProgressNote note(u"正在连接到指定账套..."_s);
        // No event loop runs between here and the caller's long step.
        QVERIFY(frm.isVisible());
        QCOMPARE(frm.text(), u"正在连接到指定账套..."_s);
        // Paints are counted before any event loop has run, so the note must have forced the
        // repaint itself.
        QVERIFY(counter.paints > 0);
        QVERIFY(!frm.isModal());

        const int before = counter.paints;
        note.setText(u"正在获取账套列表..."_s);
        QCOMPARE(frm.text(), u"正在获取账套列表..."_s);
        // Changing the text must repaint at once as well.
        QVERIFY(counter.paints > before);
    }
    QVERIFY(!frm.isVisible());
    setProgressDisplay(nullptr);
}

void TestProcess::nestedNotesShareOneWindow()
{
    TfrmProcess frm;
    setProgressDisplay(&frm);
    {
        ProgressNote outer;
        // A note made without text shows ProgressNote::DefaultText.
        QCOMPARE(frm.text(), ProgressNote::DefaultText);
        {
            ProgressNote inner(u"正在进行IP地址解析..."_s);
            QCOMPARE(frm.text(), u"正在进行IP地址解析..."_s);
        }
        // Ending the inner note leaves the window shown, because the outer note is still open.
        QVERIFY(frm.isVisible());
    }
    QVERIFY(!frm.isVisible());
    setProgressDisplay(nullptr);
}

void TestProcess::withoutDisplayNothingShows()
{
    TfrmProcess frm;
    // A window installed once and then taken away again is not shown.
    setProgressDisplay(&frm);
    setProgressDisplay(nullptr);
    {
        ProgressNote outer(u"正在连接到指定账套..."_s);
        ProgressNote inner(u"正在获取账套列表..."_s);
        inner.setText(u"正在进行IP地址解析..."_s);
        // With no window installed, neither the notes nor setText touch the window that was
        // installed before.
        QVERIFY(!frm.isVisible());
        QCOMPARE(frm.text(), ProgressNote::DefaultText);
    }
    // The notes opened meanwhile leave no count behind: the next one shows
    // the window again and closing it hides the window.
    setProgressDisplay(&frm);
    {
        ProgressNote note(u"正在获取数据..."_s);
        QVERIFY(frm.isVisible());
        QCOMPARE(frm.text(), u"正在获取数据..."_s);
    }
    QVERIFY(!frm.isVisible());
    setProgressDisplay(nullptr);
}

QTEST_MAIN(TestProcess)
#include "tst_process.moc"
