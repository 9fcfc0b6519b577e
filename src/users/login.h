#pragma once

#include <QDialog>

class ClickLabel;
class PickOnlyCombo;
class QLabel;
class QLineEdit;
class QPushButton;

// The login dialog every run begins with. Start-up shows it modally and goes
// on only when CanLogin() answers true; a successful login fills the
// operator fields of SysVar (UserPWD holds the operator's stored password
// hash, never the typed text) and records the code as LastLoginUser.
class TfrmLogin : public QDialog {
    Q_OBJECT
public:
    explicit TfrmLogin(QWidget *parent = nullptr);

    bool CanLogin() const { return FCanLogin; }

    PickOnlyCombo *cbbName;
    QLineEdit *edtPassWord;
    QLineEdit *edtCode;
    QLabel *edtCodeLabel;
    QPushButton *btnLogin;
    QPushButton *BitBtn2;
    ClickLabel *bitbtn1;
    QLabel *Label1;

public Q_SLOTS:
    void btnLoginClick();
    void BitBtn2Click();
    void bitbtn1Click();
    // Looks the code up and shows the code as stored and its operator's name.
    void edtCodeExit();
    // A name was picked: its operator's code goes into the code field.
    void cbbNameChange();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool FCanLogin = false;
    bool m_shown = false;

    void FormShow();
    void fillNames();
    bool CheckUserCode(const QString &code, QString *error);
    // The stored password hash of an operator in use whose password matches.
    bool CheckLogin(const QString &code, const QString &password, QString *storedHash, QString *error);
    void refuse(const QString &text);
};
