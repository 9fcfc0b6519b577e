/*
 * Input helpers for the master-data forms: a combo box that ignores typing, and an event filter
 * that lets only price characters into a field.
 */
#include "masterwidgets.h"

#include <QKeyEvent>

KeylessCombo::KeylessCombo(const QStringList &items, const QString &initial, QWidget *parent)
    : QComboBox(parent)
{
    addItems(items);
    setCurrentText(initial);
}

void KeylessCombo::keyPressEvent(QKeyEvent *event)
{
    // Accepting the event without calling QComboBox's handler drops every key.
    event->accept();
}

bool PriceKeyFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            return false;
        const QString text = key->text();
        // Keys that type nothing (arrows, Delete, Tab) are left alone.
        if (text.isEmpty() || !text.at(0).isPrint())
            return false;
        // Every character of the key's text must be a digit or a point, and one other character
        // discards the whole key. So "7" passes and "a" is dropped.
        for (QChar c : text)
            if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.')))
                return true;
        return false;
    }
    // Text from an input method is never a price.
    if (event->type() == QEvent::InputMethod)
        return true;
    return QObject::eventFilter(watched, event);
}
