/*
 * Shared form helpers. ButtonEdit adds a drawn "..." action to a line edit and lets keys open it.
 * MakeEditLabel marks a label with a dynamic property that SetViewOnly reads. ClearInputs and
 * SetViewOnly walk every descendant widget of a form. WaitCursor pushes the override cursor when
 * made and pops it when destroyed, so nested instances restore in turn.
 */
#include "formutil.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>

#include "clock.h"

#include <QAbstractButton>
#include <QAction>
#include <QDateTimeEdit>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {
const char *const EditLabelProperty = "mvEditLabel";
}

namespace {

// A line edit shows a trailing action only by its icon, so the "..." of a
// picker box is drawn into one.
QIcon dotsIcon()
{
    // Drawn at 32 by 32 and scaled by the edit: three dots of radius 3 centred at x 6, 16 and 26
    // on y 22, low in the square like typed dots.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x40, 0x40, 0x40));
    for (int i = 0; i < 3; ++i)
        painter.drawEllipse(QPointF(6 + i * 10, 22), 3, 3);
    painter.end();
    return QIcon(pixmap);
}

} // namespace

ButtonEdit::ButtonEdit(QWidget *parent) : QLineEdit(parent)
{
    QAction *action = addAction(dotsIcon(), QLineEdit::TrailingPosition);
    action->setText(QStringLiteral("..."));
    action->setObjectName(QStringLiteral("actButton"));
    connect(action, &QAction::triggered, this, &ButtonEdit::buttonClicked);
}

void ButtonEdit::keyPressEvent(QKeyEvent *event)
{
    // The keypad flag is masked off so keypad Enter and the keypad Down arrow match like the main
    // keys.
    const auto mods = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    const bool opens = (key == Qt::Key_F4 && mods == Qt::NoModifier)
                       || (key == Qt::Key_Down && mods == Qt::AltModifier)
                       || (isReadOnly() && mods == Qt::NoModifier
                           && (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter));
    if (opens && isEnabled()) {
        event->accept();
        Q_EMIT buttonClicked();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

QLabel *MakeEditLabel(const QString &text, QWidget *buddy, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setBuddy(buddy);
    label->setProperty(EditLabelProperty, true);
    // A buddy named "edtName" gives "edtNameLabel"; an unnamed buddy leaves the label unnamed.
    if (buddy && !buddy->objectName().isEmpty())
        label->setObjectName(buddy->objectName() + QStringLiteral("Label"));
    return label;
}

void ClearInputs(QWidget *form)
{
    if (!form)
        return;
    const QList<QWidget *> children = form->findChildren<QWidget *>();
    for (QWidget *w : children) {
        // Checked before the QLineEdit case, which a ButtonEdit would otherwise match.
        if (qobject_cast<ButtonEdit *>(w))
            continue;
        if (auto *edit = qobject_cast<QLineEdit *>(w)) {
            // Line edits inside combo boxes and spin boxes belong to those.
            if (!qobject_cast<QLineEdit *>(w->parentWidget()) && w->parentWidget()
                && (w->parentWidget()->inherits("QComboBox") || w->parentWidget()->inherits("QAbstractSpinBox")))
                continue;
            edit->clear();
        } else if (auto *memo = qobject_cast<QPlainTextEdit *>(w)) {
            memo->clear();
        } else if (auto *text = qobject_cast<QTextEdit *>(w)) {
            text->clear();
        } else if (auto *picker = qobject_cast<QDateTimeEdit *>(w)) {
            // A picker cannot be empty, so it takes the current time from Clock.
            picker->setDateTime(Clock::now());
        }
    }
}

void SetViewOnly(QWidget *form)
{
    if (!form)
        return;
    const QList<QWidget *> children = form->findChildren<QWidget *>();
    for (QWidget *w : children) {
        if (auto *label = qobject_cast<QLabel *>(w)) {
            // Only labels made by MakeEditLabel carry the property; every other label is disabled,
            // which greys it.
            if (!label->property(EditLabelProperty).toBool())
                label->setEnabled(false);
            continue;
        }
        // Top-level windows are skipped; buttons and any widget that takes focus count as
        // controls. Names are compared upper-cased, so "btnClose" and "BtnPrint" both match, and
        // they are enabled even if they were disabled before.
        if (!w->isWindow() && (qobject_cast<QAbstractButton *>(w) || w->focusPolicy() != Qt::NoFocus)) {
            const QString name = w->objectName().toUpper();
            w->setEnabled(name == QLatin1String("BTNCLOSE") || name == QLatin1String("BTNPRINT"));
        }
    }
}

WaitCursor::WaitCursor()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

WaitCursor::~WaitCursor()
{
    QApplication::restoreOverrideCursor();
}
