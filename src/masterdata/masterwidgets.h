#pragma once

#include <QComboBox>
#include <QObject>

// A combo box chosen from its list only: every key is swallowed (Enter has
// already been taken by the form, which moves on to the next field).
class KeylessCombo : public QComboBox {
    Q_OBJECT
public:
    explicit KeylessCombo(const QStringList &items, const QString &initial, QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

// Lets only digits, the decimal point, backspace and Enter into a price
// field; every other typed key is discarded without a message.
class PriceKeyFilter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override;
};
