#include "base.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QPointer>

// Watches every key press of the application, so a form sees Enter before
// its focused control, whichever control that is.
class EnterAsTabFilter : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        auto *target = qobject_cast<QWidget *>(watched);
        if (!target || target != QApplication::focusWidget())
            return false;
        TfrmBase *form = nullptr;
        for (QWidget *w = target; w; w = w->parentWidget()) {
            if ((form = qobject_cast<TfrmBase *>(w)))
                break;
            if (w->isWindow())
                break;
        }
        if (!form || form->keepsEnter(target))
            return false;
        form->moveFocusNext();
        return true;
    }
};

TfrmBase::TfrmBase(QWidget *parent) : QDialog(parent)
{
    static QPointer<EnterAsTabFilter> filter;
    if (!filter) {
        filter = new EnterAsTabFilter;
        filter->setParent(qApp);
        qApp->installEventFilter(filter);
    }
}

void TfrmBase::moveFocusNext()
{
    QWidget *start = focusWidget();
    if (!start || !isAncestorOf(start)) {
        focusNextChild();
        return;
    }
    // Walk the focus chain, staying inside this form and wrapping at its end.
    QWidget *w = start->nextInFocusChain();
    while (w && w != start) {
        if (isAncestorOf(w) && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)
            && !w->focusProxy()) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
        w = w->nextInFocusChain();
    }
}

bool TfrmBase::keepsEnter(QWidget *) const
{
    return false;
}

void TfrmBase::keyPressEvent(QKeyEvent *event)
{
    // No closing by Esc: the windows of this program close by their buttons.
    if (event->key() == Qt::Key_Escape) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrmBase::closeEvent(QCloseEvent *event)
{
    auto *host = qobject_cast<QMdiSubWindow *>(parentWidget());
    if (host && !m_closingHost) {
        // A page closes through its tab, which asks the page again (below)
        // and removes itself only when the page agrees.
        event->ignore();
        QMetaObject::invokeMethod(host, &QWidget::close, Qt::QueuedConnection);
        return;
    }
    if (!canClose()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
