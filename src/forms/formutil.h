#pragma once

#include <QLineEdit>
#include <QString>

class QLabel;
class QWidget;

// An edit with a "..." button on its right, for values picked from a list
// or a dialog. ClearInputs leaves it alone. From the keyboard the button is
// F4 or Alt+Down, and, in a read-only box where typing means nothing, also
// Space and Enter (where the window does not take Enter for moving on).
class ButtonEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit ButtonEdit(QWidget *parent = nullptr);
Q_SIGNALS:
    void buttonClicked();

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

// A label that belongs to an edit (a "labelled edit"): SetViewOnly leaves it
// in its colour, while plain labels are greyed.
QLabel *MakeEditLabel(const QString &text, QWidget *buddy, QWidget *parent);

// Empties the form's edits and memos and sets its date pickers to now;
// buttoned edits and combo boxes stay as they are.
void ClearInputs(QWidget *form);

// Disables the form's controls except btnClose and btnPrint, and greys its
// plain labels.
void SetViewOnly(QWidget *form);

// The hourglass cursor for the length of a step, restored however it ends.
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};
