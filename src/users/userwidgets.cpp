/*
 * Supplies the link label, the character filter and the pick-only combo used by the operator and
 * login dialogs. CharFilter lets a key or an input-method commit through only when each character
 * it types passes the test it was given. PickOnlyCombo sends keys from both the box and its
 * read-only edit through handleKey, which swallows those that type text.
 */
#include "userwidgets.h"

#include "prompter.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

ClickLabel::ClickLabel(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    setCursor(Qt::PointingHandCursor);
}

void ClickLabel::mouseReleaseEvent(QMouseEvent *event)
{
    // Requiring the release point inside rect() means a press that is dragged off the label before
    // release emits nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
    QLabel::mouseReleaseEvent(event);
}

CharFilter::CharFilter(std::function<bool(QChar)> allowed, const QString &message, QObject *parent)
    : QObject(parent), m_allowed(std::move(allowed)), m_message(message)
{
}

bool CharFilter::isCodeChar(QChar c)
{
    const char16_t u = c.unicode();
    // Raw code units are compared, so full-width and other non-ASCII letters and digits are
    // refused.
    return (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
}

bool CharFilter::isPasswordChar(QChar c)
{
    const char16_t u = c.unicode();
    return isCodeChar(c) || u == u'!' || u == u'.' || u == u'_' || u == u'~';
}

bool CharFilter::eventFilter(QObject *watched, QEvent *event)
{
    QString typed;
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->modifiers() & Qt::ControlModifier)
            return false;
        typed = key->text();
        // Keys that type no character of their own (Backspace, Tab, Enter,
        // Esc, arrows) pass.
        if (typed.size() == 1 && typed.at(0).unicode() < 0x20)
            return false;
        if (typed.size() == 1 && typed.at(0).unicode() == 0x7f)
            return false;
    } else if (event->type() == QEvent::InputMethod) {
        typed = static_cast<QInputMethodEvent *>(event)->commitString();
    } else {
        return false;
    }
    bool ok = true;
    // Keys with empty text, such as arrows, skip the loop and pass; after the first refused
    // character, && stops calling m_allowed for the rest.
    for (QChar c : std::as_const(typed))
        ok = ok && m_allowed(c);
    if (ok)
        return false;
    ShowWarning(m_message, QStringLiteral("系统警告"));
    // Returning true eats the whole event, so none of its characters reach the edit.
    return true;
}

PickOnlyCombo::PickOnlyCombo(bool dropOnKey, QWidget *parent) : QComboBox(parent), m_dropOnKey(dropOnKey)
{
    // Editable with a read-only edit, so the box can show a text that is not
    // (yet) among its items.
    setEditable(true);
    lineEdit()->setReadOnly(true);
    lineEdit()->installEventFilter(this);
    setInsertPolicy(QComboBox::NoInsert);
}

void PickOnlyCombo::showPopup()
{
    Q_EMIT aboutToDrop();
    QComboBox::showPopup();
}

void PickOnlyCombo::setItemsKeepText(const QStringList &items)
{
    const QString text = currentText();
    // Signals stay blocked through the refill so the owner sees no index change; index -1 leaves
    // no item picked, letting the saved text show even when no new item matches it.
    const QSignalBlocker block(this);
    clear();
    addItems(items);
    setCurrentIndex(-1);
    setEditText(text);
}

bool PickOnlyCombo::handleKey(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab)
        return false;
    if (event->text().isEmpty())
        return false;
    if (m_dropOnKey)
        showPopup();
    return true;
}

bool PickOnlyCombo::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lineEdit() && event->type() == QEvent::KeyPress &&
        handleKey(static_cast<QKeyEvent *>(event)))
        return true;
    return QComboBox::eventFilter(watched, event);
}

void PickOnlyCombo::keyPressEvent(QKeyEvent *event)
{
    if (handleKey(event)) {
        event->accept();
        return;
    }
    QComboBox::keyPressEvent(event);
}
