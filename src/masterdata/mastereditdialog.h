#pragma once

#include "basebaseinfoinput.h"
#include "masterstore.h"

#include <QSqlRecord>
#include <QVariantMap>

class DataSet;
class QLineEdit;
class QPushButton;

// What the goods, customer and employee dialogs share: the name with its
// quick code, the "..." code change beside the code, the split between
// preparing a mode and showing the dialog, and the saves through
// MasterStore onto the data module's shared data set of the list.
class MasterEditDialog : public TfrmBaseBaseInfoInput {
    Q_OBJECT
public:
    MasterEditDialog(MasterKind kind, DataSet *shared, QWidget *parent);

    QPushButton *btn1; // "..." code change, shown in edit mode
    QLineEdit *edtName;
    QLineEdit *edtIMCode;

    // Prepare the mode, then show the dialog modally. Edit and view show
    // nothing when the shared data set has no current row.
    void AddRecord() override;
    void EditRecord(const QString &ACode) override;
    void ViewRecord(const QString &ACode) override;

    // The preparation alone, without showing the dialog.
    void prepareAdd();
    bool prepareEdit(const QString &ACode);
    bool prepareView(const QString &ACode);

    // The code the row being edited had when the dialog opened.
    QString editCode() const { return m_editCode; }
    // The row as the dialog was filled from it, or as its last save stored
    // it: a save or code change goes ahead only while the stored row is
    // still this one.
    QSqlRecord seenRecord() const { return m_seen; }
    DataSet *sharedDataSet() const { return m_shared; }

public Q_SLOTS:
    void btn1Click();

protected:
    // Copies the shared data set's current row into the controls.
    virtual void fillFromRow() = 0;
    // The columns a save writes, besides the code, IMCode, OperMan and the
    // dates. False with the reason already shown when a value cannot be read.
    virtual bool rowValues(bool adding, QVariantMap *values) = 0;
    // Runs after a successful write (the employee's default handler).
    virtual bool beforeWrite(QString *error)
    {
        Q_UNUSED(error)
        return true;
    }
    virtual void afterFailedWrite() {}
    virtual void afterWrite() {}

    bool SaveAddRecord() override;
    bool SaveEditRecord() override;

    bool autoCodeOn() const;
    // Puts the code field in the row, with btn1 on its right.
    void placeCodeButton();
    MasterKind kind() const { return m_kind; }

private:
    MasterKind m_kind;
    DataSet *m_shared;
    QString m_editCode;
    QSqlRecord m_seen;
    bool fill();
    // Another workstation changed or deleted the row: the list shows what is
    // stored now, then the operator is told.
    void refuseStale();
};
