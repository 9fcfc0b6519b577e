#pragma once

#include "base.h"

class DBGrid;
class DataSet;
class QByteArray;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

// "SQL脚本维护工具": runs the operator's own SQL on the open account set,
// either as one query whose rows fill the grid, or as update statements, one
// per line, in order, each by itself (no transaction). Only operators holding
// the console's menu right may run anything; the right is read again on every
// run, so a right taken away while the console is open counts at once.
class TfrmSQL : public TfrmBase {
    Q_OBJECT
public:
    // The menu right that governs the console.
    static const QString MenuRight; // "mmSQL"

    explicit TfrmSQL(QWidget *parent = nullptr);
    ~TfrmSQL() override;

    // The text of a script file: by its byte-order mark when it has one,
    // else UTF-8, else (bytes that are not UTF-8) GB18030, the code page of
    // Chinese Windows machines that such scripts usually come from.
    static QString decodeScript(const QByteArray &bytes);

    QRadioButton *RadioButton1; // query mode
    QRadioButton *RadioButton2; // update mode
    QPushButton *BitBtn1;       // run
    QPushButton *BitBtn2;       // load a file
    QPushButton *BitBtn4;       // clear the text
    QPushButton *BitBtn3;       // close
    QPlainTextEdit *mmSQL;
    DBGrid *DBGridEh1;
    DataSet *ADODataSet1;

    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn4Click();
    void BitBtn3Click();
    // Asks for a text and moves to the next grid row holding it in any
    // column (Ctrl+F over the grid).
    void findInGrid();

    void done(int result) override;

protected:
    bool keepsEnter(QWidget *target) const override;
    void showEvent(QShowEvent *event) override;

private:
    void runQuery(const QString &sql);
    void runUpdates(const QString &text);

    QString m_lastFind;
};
