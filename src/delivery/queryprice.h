#pragma once

#include "base.h"

#include <QString>
#include <QVariantMap>

class DBGrid;
class QDateEdit;
class QPushButton;

// 近期价格比较: the unit prices at which one goods item went to one customer
// in a period, from dm->dsQryQueryPrice; the operator may take one of them.
class TfrmQueryPrice : public TfrmBase {
    Q_OBJECT
public:
    explicit TfrmQueryPrice(QWidget *parent = nullptr);
    ~TfrmQueryPrice() override;

    // The fixed part of the condition (goods item and customer), starting
    // with " WHERE", and the values bound to its parameters.
    QString sWhere;
    QVariantMap whereParams;
    // The price taken, as plain decimal text; empty unless one was taken.
    QString FstrPrice;

    QDateEdit *dt1;
    QDateEdit *dt2;
    QPushButton *btnQuery;
    QPushButton *btnSelect;
    DBGrid *DBGridEh1;

    // Sets sWhere and whereParams for the goods item and the customer code.
    void setGoodsAndCustomer(const QString &spCode, const QString &cusCode);

public Q_SLOTS:
    void btnQueryClick();
    void btnSelectClick();
};

// The condition after WHERE that picks the lines of one goods item on notes
// of one customer; its parameters are :sSpCode and :sCusCode.
QString PriceHistoryWhere();

// Loads dm->dsQryQueryPrice with the lines of the goods item on notes of the
// customer (its code) dated in the current month. False with the database's
// error text in *error.
bool OpenPriceHistory(const QString &spCode, const QString &cusCode, QString *error);
