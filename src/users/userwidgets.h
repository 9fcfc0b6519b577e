#pragma once

#include <QComboBox>
#include <QLabel>
#include <QObject>

#include <functional>

// Small widgets and key rules shared by the login and operator dialogs.

// A label that acts as a link: clicked() on a left-button release over it.
class ClickLabel : public QLabel {
    Q_OBJECT
public:
    explicit ClickLabel(const QString &text, QWidget *parent = nullptr);
Q_SIGNALS:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};

// Refuses typed characters outside a set, with a warning (caption
// "系统警告"). Backspace, Tab and Enter always pass, as do keys that type
// nothing (arrows, Delete) and shortcuts with Ctrl; text from an input method
// is checked as well. A validator on the edit should back it up for pasted
// text.
class CharFilter : public QObject {
    Q_OBJECT
public:
    CharFilter(std::function<bool(QChar)> allowed, const QString &message, QObject *parent);
    bool eventFilter(QObject *watched, QEvent *event) override;

    static bool isCodeChar(QChar c);     // 0-9, A-Z, a-z
    static bool isPasswordChar(QChar c); // also ! . _ ~

private:
    std::function<bool(QChar)> m_allowed;
    QString m_message;
};

// A combo box whose items can only be picked: typed keys are swallowed; with
// dropOnKey they open the list instead. The text stays as set when the list
// is refilled, and aboutToDrop() lets the owner refill it first.
class PickOnlyCombo : public QComboBox {
    Q_OBJECT
public:
    explicit PickOnlyCombo(bool dropOnKey, QWidget *parent = nullptr);
    void showPopup() override;
    // Replaces the items and keeps the text shown.
    void setItemsKeepText(const QStringList &items);

Q_SIGNALS:
    void aboutToDrop();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool m_dropOnKey;
    bool handleKey(QKeyEvent *event);
};
