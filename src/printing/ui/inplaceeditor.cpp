#include "inplaceeditor.h"

#include <QFocusEvent>
#include <QKeyEvent>

void InplaceEditor::keyPressEvent(QKeyEvent *e)
{
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    if (enter && (e->modifiers() & Qt::ControlModifier)) {
        finish(true);
        return;
    }
    if (e->key() == Qt::Key_Escape) {
        finish(false);
        return;
    }
    QPlainTextEdit::keyPressEvent(e);
}

void InplaceEditor::focusOutEvent(QFocusEvent *e)
{
    QPlainTextEdit::focusOutEvent(e);
    // A menu or a message box of our own takes focus only for a moment.
    if (e->reason() != Qt::PopupFocusReason)
        finish(true);
}

void InplaceEditor::finish(bool commit)
{
    if (finished)
        finished(commit);
}
