#pragma once

#include <QPlainTextEdit>

#include <functional>

// The in-place text editor the designer opens over a text or bar code object.
// Enter starts a new line (texts may have several), Ctrl+Enter commits,
// Escape cancels, leaving commits.
class InplaceEditor : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;
    // Called with whether to commit; the designer cuts it before it goes.
    std::function<void(bool commit)> finished;

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;

private:
    void finish(bool commit);
};
