/*
 * Implements the prompter with Qt's standard dialogs. Each runs to completion before returning and
 * is parented to whatever window is active at the call, so it opens over the window in front.
 */
#include "messageboxes.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

void WidgetPrompter::message(Kind kind, const QString &text, const QString &caption)
{
    const QMessageBox::Icon icon = kind == Kind::WarningIcon ? QMessageBox::Warning : QMessageBox::NoIcon;
    // The text passes through ReadableMessageText first; askYesNo shows its text unchanged.
    QMessageBox box(icon, caption, ReadableMessageText(text, caption), QMessageBox::Ok,
                    QApplication::activeWindow());
    // Application modal: no other window takes input until OK is pressed.
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

bool WidgetPrompter::askYesNo(const QString &text, const QString &caption)
{
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Yes | QMessageBox::No,
                    QApplication::activeWindow());
    box.setDefaultButton(QMessageBox::Yes);
    box.setWindowModality(Qt::ApplicationModal);
    return box.exec() == QMessageBox::Yes;
}

std::optional<QString> WidgetPrompter::inputBox(const QString &caption, const QString &prompt,
                                                const QString &initial, bool password)
{
    bool ok = false;
    const QString text =
        QInputDialog::getText(QApplication::activeWindow(), caption, prompt,
                              password ? QLineEdit::Password : QLineEdit::Normal, initial, &ok);
    // Cancel gives nullopt, while OK on an empty box gives an empty string, so callers can tell
    // the two apart.
    if (!ok)
        return std::nullopt;
    return text;
}

QString WidgetPrompter::openFileName(const QString &caption, const QString &dir, const QString &filter)
{
    return QFileDialog::getOpenFileName(QApplication::activeWindow(), caption, dir, filter);
}

QString WidgetPrompter::saveFileName(const QString &caption, const QString &dir, const QString &filter)
{
    // No overwrite question is asked, so the caller must decide what to do with an existing file.
    // As with the other file dialogs, an empty string means the operator cancelled.
    return QFileDialog::getSaveFileName(QApplication::activeWindow(), caption, dir, filter, nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

QString WidgetPrompter::existingDirectory(const QString &caption, const QString &dir)
{
    return QFileDialog::getExistingDirectory(QApplication::activeWindow(), caption, dir);
}
