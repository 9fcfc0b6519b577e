/*
 * Drives the login, password recovery, password change, recovery-question change and screen-lock
 * dialogs against a fresh TestHome. Checks go through the messages a ScriptedPrompter records, the
 * global SysVar run state, and the hashes read back through storedPassword() and UserStore. init()
 * connects, adds the operators "clerk" and "gone" (the latter added with a trailing 0 and treated
 * as stopped), then clears the log. Most slots drive a dialog through its widgets, though a few
 * call handlers directly. Each logged message is compared whole, title and text joined by a bar.
 */
#include "getpassword.h"
#include "inifile.h"
#include "locksys.h"
#include "login.h"
#include "modpwd.h"
#include "modwenti.h"
#include "prompter.h"
#include "testhome.h"
#include "usertest.h"
#include "userwidgets.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QtTest>

using namespace UserTest;

namespace {
// One message covers a wrong password, a wrong letter case, an empty password for a set one and a
// stopped operator, so the prompter cannot tell these apart.
const QString LoginFailed = QStringLiteral("提示|登陆失败，用户名或密码错误，请重新输入您的密码。");
// Both operators share this recovery question; only their answers differ ("五月" for clerk, "六月" for
// gone).
const QString Question = QStringLiteral("我的生日是多少");
} // namespace

// Logging in, recovering and changing one's password and recovery question,
// and the screen lock, on the embedded and on the network edition.
class TestLogin : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void opensOnTheAdministrator();
    void proposesTheLastOperator_data();
    void proposesTheLastOperator();
    void loginChecks_data();
    void loginChecks();
    void successFillsTheRunStateAndRemembersTheCode();
    void pickingANameFillsTheCode();
    void nameBoxOnlyPicks();
    void enterInThePasswordLogsIn();
    void cancelLeavesCanLoginFalse();

    void recoveryRefusals_data();
    void recoveryRefusals();
    void recoverySetsANewPassword();
    void recoveryConfirmationIsWithdrawnByAnEdit();
    void recoveryOpensFromTheLogin();

    void changePasswordRefusals_data();
    void changePasswordRefusals();
    void changedPasswordRulesTheLockAndTheNextChange();

    void changeQuestion();
    void changeQuestionOfAnAdministratorWithoutOne();
    void changeQuestionWithoutOperator();

    void lockCannotBeClosedAround();
    void lockUnlocksOnlyWithTheExactPassword();
    void lockExitClosesTheConnectionAndQuits();
    void lockCoversTheWindowBehind();

private:
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<ScriptedPrompter> m_prompter;
};

void TestLogin::initTestCase()
{
    // Runs once, before any home is built, so a PostgreSQL run without a configured port stops
    // here rather than in every init().
    MVSALE_REQUIRE_BACKEND();
}

void TestLogin::init()
{
    // The prompter comes before the home, so a failed connect lands in its log and becomes the
    // QVERIFY2 message below.
    m_prompter = std::make_unique<ScriptedPrompter>();
    m_home = std::make_unique<TestHome>();
    QVERIFY2(m_home->isValid(), qPrintable(m_home->error()));
    QVERIFY2(m_home->connect(), qPrintable(m_prompter->log().join(QLatin1Char('\n'))));
    QVERIFY(addOperator(QStringLiteral("clerk"), QStringLiteral("王小二"), QStringLiteral("Abc.1"), Question,
                        QStringLiteral("五月")));
    QVERIFY(addOperator(QStringLiteral("gone"), QStringLiteral("李四"), QStringLiteral("x1"), Question,
                        QStringLiteral("六月"), 0));
    // Anything logged while setting up is dropped, so each test checks only its own messages.
    m_prompter->clear();
}

void TestLogin::cleanup()
{
    // The home is destroyed while the prompter it may still report to exists.
    m_home.reset();
    m_prompter.reset();
}

void TestLogin::opensOnTheAdministrator()
{
    // With IfLogin 0 the form ignores any remembered operator and proposes the administrator.
    SysVar.IfLogin = 0;
    TfrmLogin login;
    login.show();
    QCOMPARE(login.edtCode->text(), QStringLiteral("admin"));
    QCOMPARE(login.cbbName->currentText(), QStringLiteral("系统管理员"));
    QVERIFY(login.edtCode->isHidden());
    // Operators in use only; the stopped one is missing.
    QStringList names;
    // The names are sorted before comparing, because only the set of operators is asserted, not
    // the drop-down order.
    for (int i = 0; i < login.cbbName->count(); ++i)
        names << login.cbbName->itemText(i);
    names.sort();
    QStringList expected{QStringLiteral("王小二"), QStringLiteral("系统管理员")};
    expected.sort();
    QCOMPARE(names, expected);
    QCOMPARE(login.edtPassWord->echoMode(), QLineEdit::Password);
    QCOMPARE(login.edtPassWord->maxLength(), 20);
    QCOMPARE(login.windowTitle(), QStringLiteral("系统登陆"));
    QVERIFY(m_prompter->entries.isEmpty());

    // The administrator of a new database has an empty password.
    login.btnLogin->click();
    // No password was typed, so this succeeds only because the administrator's stored password
    // matches the empty one.
    QVERIFY(login.CanLogin());
    QCOMPARE(SysVar.UserCode, QStringLiteral("admin"));
}

void TestLogin::proposesTheLastOperator_data()
{
    QTest::addColumn<QString>("last");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("messages");

    // " clerk " is trimmed to "clerk" and matched to its name. "ghost" keeps its code but finds no
    // name, so login then refuses with the empty-name warning.
    QTest::newRow("existing operator") << " clerk "
                                       << "clerk"
                                       << "王小二" << QStringList();
    QTest::newRow("operator gone") << "ghost"
                                   << "ghost"
                                   << "" << QStringList{QStringLiteral("提示|用户名称不能为空。")};
}

void TestLogin::proposesTheLastOperator()
{
    QFETCH(QString, last);
    QFETCH(QString, code);
    QFETCH(QString, name);
    QFETCH(QStringList, messages);
    // With IfLogin 1 the form proposes SysVar.LastLoginUser instead of the administrator.
    SysVar.IfLogin = 1;
    SysVar.LastLoginUser = last;
    TfrmLogin login;
    login.show();
    QCOMPARE(login.edtCode->text(), code);
    QCOMPARE(login.cbbName->currentText(), name);
    // Only the vanished-operator row clicks login, since the existing row would simply succeed.
    if (!messages.isEmpty()) {
        login.btnLogin->click();
        QCOMPARE(m_prompter->log(), messages);
        QCOMPARE(m_prompter->entries.first().kind, Prompter::Kind::WarningIcon);
        QVERIFY(!login.CanLogin());
    }
}

void TestLogin::loginChecks_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message"); // empty: logged in

    QTest::newRow("right password") << "clerk"
                                    << "王小二"
                                    << "Abc.1"
                                    << "";
    // Spaces around the password are dropped, but letter case still counts, as the next rows show.
    QTest::newRow("password trimmed") << "clerk"
                                      << "王小二"
                                      << "  Abc.1 "
                                      << "";
    QTest::newRow("wrong password") << "clerk"
                                    << "王小二"
                                    << "Abc.2" << LoginFailed;
    QTest::newRow("letter case counts") << "clerk"
                                        << "王小二"
                                        << "abc.1" << LoginFailed;
    QTest::newRow("empty password for a set one") << "clerk"
                                                  << "王小二"
                                                  << "" << LoginFailed;
    // Even the right password fails for a stopped operator, with the same message as a wrong one.
    QTest::newRow("stopped operator, right password") << "gone"
                                                      << "李四"
                                                      << "x1" << LoginFailed;
    QTest::newRow("unknown code") << "nobody"
                                  << "王小二"
                                  << "Abc.1"
                                  << "提示|此用户编码不存在。";
    // The code lookup is case-sensitive: "CLERK" is reported as unknown, not as a wrong password.
    QTest::newRow("code is compared exactly") << "CLERK"
                                              << "王小二"
                                              << "Abc.1"
                                              << "提示|此用户编码不存在。";
    // A name of only spaces counts as empty after trimming.
    QTest::newRow("empty name") << "clerk"
                                << " "
                                << "Abc.1"
                                << "提示|用户名称不能为空。";
    // An empty code is reported before the empty name and password, so code is checked first.
    QTest::newRow("empty code first") << " "
                                      << ""
                                      << ""
                                      << "提示|请键入用户编码。";
}

void TestLogin::loginChecks()
{
    QFETCH(QString, code);
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(QString, message);
    SysVar.IfLogin = 0;
    TfrmLogin login;
    login.show();
    // Setting the fields after show() overrides what the form proposed on opening.
    login.edtCode->setText(code);
    login.cbbName->setEditText(name);
    login.edtPassWord->setText(password);
    login.btnLogin->click();
    // Success hides the dialog as Accepted and logs nothing. Failure keeps it open and leaves
    // SysVar.UserCode empty, as connect() reset it.
    if (message.isEmpty()) {
        QVERIFY2(m_prompter->entries.isEmpty(), qPrintable(m_prompter->log().join(QLatin1Char('\n'))));
        QVERIFY(login.CanLogin());
        QVERIFY(login.isHidden());
        QCOMPARE(login.result(), int(QDialog::Accepted));
    } else {
        QCOMPARE(m_prompter->log(), QStringList{message});
        QCOMPARE(m_prompter->entries.first().kind, Prompter::Kind::WarningIcon);
        QVERIFY(!login.CanLogin());
        QVERIFY(login.isVisible());
        QVERIFY(SysVar.UserCode.isEmpty());
    }
}

void TestLogin::successFillsTheRunStateAndRemembersTheCode()
{
    SysVar.IfLogin = 0;
    // LastLoginUser is first seeded with "admin", so the later read proves a successful login
    // overwrites it.
    IniFile ini(m_home->iniFile());
    QVERIFY(
        ini.writeString(QStringLiteral("SysSet"), QStringLiteral("LastLoginUser"), QStringLiteral("admin")));
    TfrmLogin login;
    login.show();
    login.edtCode->setText(QStringLiteral("clerk"));
    // Both the name and the password carry stray spaces, and login still succeeds after trimming.
    login.cbbName->setEditText(QStringLiteral(" 王小二 "));
    login.edtPassWord->setText(QStringLiteral(" Abc.1"));
    login.btnLogin->click();
    QVERIFY(login.CanLogin());
    QCOMPARE(SysVar.UserCode, QStringLiteral("clerk"));
    QCOMPARE(SysVar.UserName, QStringLiteral("王小二"));
    // The run state keeps the stored hash, never the typed password.
    QCOMPARE(SysVar.UserPWD, storedPassword(QStringLiteral("clerk")));
    QVERIFY(PasswordHash::verify(SysVar.UserPWD, QStringLiteral("Abc.1")));
    // reload() re-reads the file, so the value the form wrote through its own IniFile is seen
    // here.
    ini.reload();
    QCOMPARE(ini.readString(QStringLiteral("SysSet"), QStringLiteral("LastLoginUser"), QString()),
             QStringLiteral("clerk"));

    // A failed login leaves the remembered code alone.
    TfrmLogin again;
    again.show();
    again.edtPassWord->setText(QStringLiteral("wrong"));
    again.btnLogin->click();
    ini.reload();
    QCOMPARE(ini.readString(QStringLiteral("SysSet"), QStringLiteral("LastLoginUser"), QString()),
             QStringLiteral("clerk"));
}

void TestLogin::pickingANameFillsTheCode()
{
    SysVar.IfLogin = 0;
    TfrmLogin login;
    login.show();
    const int index = login.cbbName->findText(QStringLiteral("王小二"));
    QVERIFY(index >= 0);
    login.cbbName->setCurrentIndex(index);
    // setCurrentIndex() never emits activated, which Qt raises only for a user's choice, so the
    // test emits it to run the form's handler.
    Q_EMIT login.cbbName->activated(index);
    QCOMPARE(login.edtCode->text(), QStringLiteral("clerk"));
    login.edtPassWord->setText(QStringLiteral("Abc.1"));
    login.btnLogin->click();
    QVERIFY(login.CanLogin());
    QCOMPARE(SysVar.UserCode, QStringLiteral("clerk"));
}

void TestLogin::nameBoxOnlyPicks()
{
    SysVar.IfLogin = 0;
    TfrmLogin login;
    login.show();
    const QString before = login.cbbName->currentText();
    // Another operator appears; the drop-down shows him.
    QVERIFY(addOperator(QStringLiteral("late"), QStringLiteral("赵六"), QString()));
    // A typed letter opens the list instead of editing the name, which stays as it was before and
    // after the popup.
    QTest::keyClick(login.cbbName->lineEdit(), Qt::Key_A);
    QCOMPARE(login.cbbName->currentText(), before);
    QVERIFY(login.cbbName->view()->isVisible());
    QVERIFY(login.cbbName->findText(QStringLiteral("赵六")) >= 0);
    login.cbbName->hidePopup();
    QCOMPARE(login.cbbName->currentText(), before);
}

void TestLogin::enterInThePasswordLogsIn()
{
    SysVar.IfLogin = 0;
    TfrmLogin login;
    login.show();
    // Return in the password field logs in. The administrator's empty password succeeds without a
    // message.
    QTest::keyClick(login.edtPassWord, Qt::Key_Return);
    QVERIFY(login.CanLogin());
    QVERIFY(m_prompter->entries.isEmpty());
}

void TestLogin::cancelLeavesCanLoginFalse()
{
    // BitBtn2 cancels: the form closes, CanLogin() stays false and no run state is filled.
    TfrmLogin login;
    login.show();
    login.BitBtn2->click();
    QVERIFY(!login.CanLogin());
    QVERIFY(login.isHidden());
    QVERIFY(SysVar.UserCode.isEmpty());
}

void TestLogin::recoveryRefusals_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("message");

    // A wrong answer, a wrong question, an unknown code and an administrator without a question
    // all share this message, so none of them hints which part was wrong.
    const QString failed = QStringLiteral("系统警告|密码找回失败，请正确填入您的信息。");
    QTest::newRow("empty code") << " " << Question << "五月"
                                << "系统警告|请输入用户编码。";
    QTest::newRow("empty question") << "clerk"
                                    << ""
                                    << "五月"
                                    << "系统警告|请输入密码提示问题。";
    // An answer of only spaces is trimmed to empty and gets its own message, unlike a wrong one.
    QTest::newRow("empty answer") << "clerk" << Question << " "
                                  << "系统警告|请输入密码提示答案。";
    QTest::newRow("wrong answer") << "clerk" << Question << "六月" << failed;
    QTest::newRow("wrong question") << "clerk"
                                    << "我最爱的人是谁"
                                    << "五月" << failed;
    QTest::newRow("unknown code") << "nobody" << Question << "五月" << failed;
    QTest::newRow("administrator without a question") << "admin" << Question << "五月" << failed;
}

void TestLogin::recoveryRefusals()
{
    QFETCH(QString, code);
    QFETCH(QString, question);
    QFETCH(QString, answer);
    QFETCH(QString, message);
    TfrmGetPassWord dialog;
    dialog.show();
    dialog.edtUserCode->setText(code);
    dialog.edtWen->setText(question);
    dialog.edtTi->setText(answer);
    dialog.btnYes->click();
    QCOMPARE(m_prompter->log(), QStringList{message});
    // A refusal keeps the new-password group disabled, so no password can be set without passing
    // the check.
    QVERIFY(!dialog.gbNewPWD->isEnabled());
    QVERIFY(dialog.isVisible());
}

void TestLogin::recoverySetsANewPassword()
{
    // The administrator is made the logged-in user by setting SysVar directly, to check later that
    // recovering another operator leaves this run state untouched.
    SysVar.UserCode = QStringLiteral("admin");
    SysVar.UserPWD = storedPassword(QStringLiteral("admin"));
    const QString adminHash = SysVar.UserPWD;

    // A stopped operator can recover too.
    TfrmGetPassWord dialog;
    dialog.show();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("找回密码"));
    dialog.edtUserCode->setText(QStringLiteral("gone"));
    // The leave-field handler is called directly. It fills the question from the stored operator,
    // here the shared one.
    dialog.edtUserCodeExit();
    QCOMPARE(dialog.edtWen->text(), Question);
    // The answer's surrounding spaces are trimmed before it is compared.
    dialog.edtTi->setText(QStringLiteral(" 六月 "));
    dialog.btnYes->click();
    QCOMPARE(m_prompter->log(),
             QStringList{QStringLiteral("友情提示|身份验证成功，请输入新的登陆密码并确认。")});
    QVERIFY(dialog.gbNewPWD->isEnabled());
    m_prompter->clear();

    dialog.edtNewPWD->setText(QStringLiteral("New.9"));
    dialog.edtNewPWD2->setText(QStringLiteral("New.8"));
    dialog.btnSetPWD->click();
    QCOMPARE(m_prompter->log(), QStringList{QStringLiteral("系统警告|两次输入的新密码不一致，请重新输入。")});
    // A mismatched confirmation leaves the old password "x1" in place.
    QVERIFY(PasswordHash::verify(storedPassword(QStringLiteral("gone")), QStringLiteral("x1")));
    m_prompter->clear();

    // " New.9 " matches "New.9" once trimmed, so this second try succeeds.
    dialog.edtNewPWD2->setText(QStringLiteral(" New.9 "));
    dialog.btnSetPWD->click();
    QCOMPARE(m_prompter->log(), QStringList{QStringLiteral("友情提示|新密码已设置成功，请您记住新密码。")});
    QVERIFY(dialog.isHidden());
    const QString stored = storedPassword(QStringLiteral("gone"));
    // Only a hash is stored: the plain new password does not appear in it, yet verifies.
    QVERIFY(!stored.contains(QStringLiteral("New.9")));
    QVERIFY(PasswordHash::verify(stored, QStringLiteral("New.9")));
    QVERIFY(!PasswordHash::verify(stored, QStringLiteral("x1")));
    // Someone else is logged in: his run state stays as it was.
    QCOMPARE(SysVar.UserPWD, adminHash);

    // Recovering the logged-in operator's own password updates the run state.
    loginAs(QStringLiteral("clerk"));
    TfrmGetPassWord own;
    own.edtUserCode->setText(QStringLiteral("clerk"));
    own.edtWen->setText(Question);
    own.edtTi->setText(QStringLiteral("五月"));
    own.btnYes->click();
    own.edtNewPWD->setText(QStringLiteral("Z"));
    own.edtNewPWD2->setText(QStringLiteral("Z"));
    own.btnSetPWD->click();
    // Because "clerk" is the logged-in code, the new hash also replaces SysVar.UserPWD.
    QVERIFY(PasswordHash::verify(SysVar.UserPWD, QStringLiteral("Z")));
}

void TestLogin::recoveryConfirmationIsWithdrawnByAnEdit()
{
    TfrmGetPassWord dialog;
    dialog.show();
    dialog.edtUserCode->setText(QStringLiteral("clerk"));
    dialog.edtWen->setText(Question);
    dialog.edtTi->setText(QStringLiteral("五月"));
    dialog.btnYes->click();
    QVERIFY(dialog.gbNewPWD->isEnabled());
    // Another code after the check must not receive the new password.
    dialog.edtUserCode->setText(QStringLiteral("admin"));
    QVERIFY(!dialog.gbNewPWD->isEnabled());
    const QString adminBefore = storedPassword(QStringLiteral("admin"));
    m_prompter->clear();
    // The handler is called directly because click() does nothing on a button inside a disabled
    // group; the handler itself must refuse without a passed check.
    dialog.btnSetPWDClick();
    QCOMPARE(m_prompter->log(),
             QStringList{QStringLiteral("系统警告|请先提交用户编码、密码提示问题和答案。")});
    QCOMPARE(storedPassword(QStringLiteral("admin")), adminBefore);
}

void TestLogin::recoveryOpensFromTheLogin()
{
    TfrmLogin login;
    login.show();
    QString title;
    // The driver hands over the modal dialog the click opens, so its title is read while that
    // dialog runs.
    ModalDriver driver([&](QDialog *d) { title = d->windowTitle(); });
    QTest::mouseClick(login.bitbtn1, Qt::LeftButton);
    QCOMPARE(title, QStringLiteral("找回密码"));
    // Closing recovery returns to a login that is still open and not logged in.
    QVERIFY(login.isVisible());
    QVERIFY(!login.CanLogin());
}

void TestLogin::changePasswordRefusals_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("oldPassword");
    QTest::addColumn<QString>("newPassword");
    QTest::addColumn<QString>("confirm");
    QTest::addColumn<QString>("message");

    // With no loginAs(), SysVar.UserCode is still empty from connect(), which is refused before
    // any password check.
    QTest::newRow("nobody logged in") << ""
                                      << "Abc.1"
                                      << "n"
                                      << "n"
                                      << "系统警告|当前用户不能为空。";
    QTest::newRow("wrong old password") << "clerk"
                                        << "Abc.2"
                                        << "n"
                                        << "n"
                                        << "系统警告|旧密码不正确。";
    QTest::newRow("old password in another case") << "clerk"
                                                  << "ABC.1"
                                                  << "n"
                                                  << "n"
                                                  << "系统警告|旧密码不正确。";
    QTest::newRow("confirmation differs") << "clerk"
                                          << "Abc.1"
                                          << "n1"
                                          << "n2"
                                          << "系统警告|两次输入的新密码不一致，请重新输入。";
}

void TestLogin::changePasswordRefusals()
{
    QFETCH(QString, user);
    QFETCH(QString, oldPassword);
    QFETCH(QString, newPassword);
    QFETCH(QString, confirm);
    QFETCH(QString, message);
    if (!user.isEmpty())
        loginAs(user);
    // The hash is taken first, to prove no refusal changes the stored password.
    const QString before = storedPassword(QStringLiteral("clerk"));
    TfrmModPWD dialog;
    dialog.show();
    dialog.edtOldPWD->setText(oldPassword);
    dialog.edtNewPWD->setText(newPassword);
    dialog.edtNewPWD2->setText(confirm);
    dialog.btnSave->click();
    QCOMPARE(m_prompter->log(), QStringList{message});
    QVERIFY(dialog.isVisible());
    QCOMPARE(storedPassword(QStringLiteral("clerk")), before);
}

void TestLogin::changedPasswordRulesTheLockAndTheNextChange()
{
    loginAs(QStringLiteral("clerk"));
    TfrmModPWD dialog;
    dialog.show();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("修改当前用户密码"));
    QCOMPARE(dialog.edtCurUser->text(), QStringLiteral("clerk"));
    QCOMPARE(dialog.edtUserName->text(), QStringLiteral("王小二"));
    // Old password and confirmation carry spaces, and the change still succeeds after trimming.
    dialog.edtOldPWD->setText(QStringLiteral(" Abc.1 "));
    dialog.edtNewPWD->setText(QStringLiteral("Qq~7"));
    dialog.edtNewPWD2->setText(QStringLiteral("Qq~7 "));
    dialog.btnSave->click();
    QCOMPARE(m_prompter->log(),
             QStringList{QStringLiteral("友情提示|已成功修改当前用户密码，请您记住新密码。")});
    QVERIFY(dialog.isHidden());
    QVERIFY(PasswordHash::verify(storedPassword(QStringLiteral("clerk")), QStringLiteral("Qq~7")));
    m_prompter->clear();

    // The lock refuses the old password and accepts the new one.
    TfrmLockSys lock;
    lock.show();
    // The lock checks against the new hash, so the old password is refused.
    lock.edtPWD->setText(QStringLiteral("Abc.1"));
    lock.BitBtn1->click();
    QVERIFY(lock.isVisible());
    lock.edtPWD->setText(QStringLiteral("Qq~7"));
    lock.BitBtn1->click();
    QVERIFY(lock.isHidden());
    // ifLocal() is true after this successful unlock. It stays false in lockCannotBeClosedAround,
    // where the lock is never opened.
    QVERIFY(lock.ifLocal());
    // Only the refused old password is logged; a successful unlock shows nothing.
    QCOMPARE(m_prompter->log(),
             QStringList{QStringLiteral("系统警告|当前用户密码错误，不能解锁，请输入正确的密码！")});
    m_prompter->clear();

    // So does a second change.
    TfrmModPWD second;
    // The new-password fields are left empty, so this change sets an empty password.
    second.edtOldPWD->setText(QStringLiteral("Abc.1"));
    second.btnSave->click();
    QCOMPARE(m_prompter->log(), QStringList{QStringLiteral("系统警告|旧密码不正确。")});
    m_prompter->clear();
    second.edtOldPWD->setText(QStringLiteral("Qq~7"));
    second.btnSave->click(); // to the empty password
    QCOMPARE(m_prompter->log(),
             QStringList{QStringLiteral("友情提示|已成功修改当前用户密码，请您记住新密码。")});
    QVERIFY(PasswordHash::verify(storedPassword(QStringLiteral("clerk")), QString()));

    // And the login.
    SysVar.IfLogin = 1;
    SysVar.LastLoginUser = QStringLiteral("clerk");
    TfrmLogin login;
    login.show();
    login.btnLogin->click();
    QVERIFY(login.CanLogin());
}

void TestLogin::changeQuestion()
{
    loginAs(QStringLiteral("clerk"));
    TfrmModWenTi dialog;
    dialog.show();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("修改当前操作员的密码提示问题"));
    // The field joins code and name with ")"; changeQuestionWithoutOperator shows just ")" for an
    // empty pair.
    QCOMPARE(dialog.edtCode->text(), QStringLiteral("clerk)王小二"));
    QCOMPARE(dialog.cbbOldWenTi->currentText(), Question);
    // The new-question box offers ten preset questions; index 3 is checked as one of them.
    QCOMPARE(dialog.cbbNewWenTi->count(), 10);
    QCOMPARE(dialog.cbbNewWenTi->itemText(3), QStringLiteral("我的家乡在那里"));

    const QString refused = QStringLiteral("系统警告|密码或密码提示问题错误，请重新输入。");
    struct Attempt {
        QString password, answer;
    };
    // Each attempt has exactly one fault, a password differing in case or a wrong answer, and both
    // get the same refusal.
    for (const Attempt &a : {Attempt{QStringLiteral("abc.1"), QStringLiteral("五月")},
                             Attempt{QStringLiteral("Abc.1"), QStringLiteral("六月")}}) {
        m_prompter->clear();
        dialog.edtPassword->setText(a.password);
        dialog.edtOldDaan->setText(a.answer);
        dialog.btnYes->click();
        QCOMPARE(m_prompter->log(), QStringList{refused});
        QVERIFY(dialog.isVisible());
    }

    m_prompter->clear();
    dialog.edtPassword->setText(QStringLiteral("Abc.1"));
    // The old answer and the new question are trimmed; the stored question below has no spaces.
    dialog.edtOldDaan->setText(QStringLiteral(" 五月 "));
    dialog.cbbNewWenTi->setEditText(QStringLiteral(" 我的中学老师是谁 "));
    dialog.edtNewDaan->setText(QStringLiteral("张老师"));
    dialog.btnYes->click();
    QCOMPARE(m_prompter->log(),
             QStringList{QStringLiteral("友情提示|新的密码提示问题修改成功，请您记住新的内容。")});
    QVERIFY(dialog.isHidden());
    const auto user = UserStore::findUser(QStringLiteral("clerk"));
    QCOMPARE(user->question, QStringLiteral("我的中学老师是谁"));
    // Like the password, the answer is stored only as a hash.
    QVERIFY(!user->answerHash.contains(QStringLiteral("张老师")));
    QVERIFY(PasswordHash::verify(user->answerHash, QStringLiteral("张老师")));

    // The recovery follows the new question.
    m_prompter->clear();
    // Recovery now accepts the new question and answer.
    TfrmGetPassWord recovery;
    recovery.edtUserCode->setText(QStringLiteral("clerk"));
    recovery.edtWen->setText(QStringLiteral("我的中学老师是谁"));
    recovery.edtTi->setText(QStringLiteral("张老师"));
    recovery.btnYes->click();
    QVERIFY(recovery.gbNewPWD->isEnabled());
}

void TestLogin::changeQuestionOfAnAdministratorWithoutOne()
{
    // A new database's administrator has neither question nor answer: the
    // empty ones prove him, with his (empty) password.
    loginAs(QStringLiteral("admin"));
    TfrmModWenTi dialog;
    // The dialog is not shown; an administrator without a question has an empty old question here.
    QCOMPARE(dialog.cbbOldWenTi->currentText(), QString());
    dialog.edtOldDaan->setText(QStringLiteral("x"));
    dialog.btnYes->click();
    QCOMPARE(m_prompter->log(), QStringList{QStringLiteral("系统警告|密码或密码提示问题错误，请重新输入。")});
    m_prompter->clear();
    dialog.edtOldDaan->clear();
    // Index 0 picks the first preset question, which is the question checked as stored at the end.
    dialog.cbbNewWenTi->setCurrentIndex(0);
    dialog.edtNewDaan->setText(QStringLiteral("小红"));
    dialog.btnYes->click();
    QCOMPARE(m_prompter->log(),
             QStringList{QStringLiteral("友情提示|新的密码提示问题修改成功，请您记住新的内容。")});
    QCOMPARE(UserStore::findUser(QStringLiteral("admin"))->question, QStringLiteral("我最爱的人是谁"));
}

void TestLogin::changeQuestionWithoutOperator()
{
    TfrmModWenTi dialog;
    // With no logged-in operator the field holds only the separator, and saving is refused.
    QCOMPARE(dialog.edtCode->text(), QStringLiteral(")"));
    dialog.btnYes->click();
    QCOMPARE(m_prompter->log(),
             QStringList{QStringLiteral(
                 "系统警告|当前的操作员为空，不能操作，请关闭该窗口或退出软件重新登陆再重试。")});
}

void TestLogin::lockCannotBeClosedAround()
{
    loginAs(QStringLiteral("clerk"));
    TfrmLockSys lock;
    lock.show();
    QCOMPARE(lock.windowTitle(), QStringLiteral("系统锁定"));
    // The lock offers no close button.
    QVERIFY(!(lock.windowFlags() & Qt::WindowCloseButtonHint));
    const QString refused = QStringLiteral("系统警告|请输入正确的密码解锁。");

    // A close request goes through the dialog's close handling, which refuses and leaves it shown.
    lock.close(); // the window manager's close, Alt+F4
    QVERIFY(lock.isVisible());
    QCOMPARE(m_prompter->log(), QStringList{refused});
    m_prompter->clear();

    // Escape, which would reject a QDialog, is refused the same way.
    QTest::keyClick(lock.edtPWD, Qt::Key_Escape);
    QVERIFY(lock.isVisible());
    QCOMPARE(m_prompter->log(), QStringList{refused});
    m_prompter->clear();

    // reject() and accept() are each refused with one message, so neither closes the lock without
    // a password.
    lock.reject();
    lock.accept();
    QVERIFY(lock.isVisible());
    QCOMPARE(m_prompter->log(), (QStringList{refused, refused}));
    QVERIFY(!lock.ifLocal());
}

void TestLogin::lockUnlocksOnlyWithTheExactPassword()
{
    loginAs(QStringLiteral("clerk"));
    TfrmLockSys lock;
    lock.show();
    const QString wrong = QStringLiteral("系统警告|当前用户密码错误，不能解锁，请输入正确的密码！");
    // Unlike login, the lock does not trim or fold case: a wrong case, a leading space and an
    // empty field are all wrong.
    for (const QString &typed : {QStringLiteral("abc.1"), QStringLiteral(" Abc.1"), QString()}) {
        m_prompter->clear();
        lock.edtPWD->setText(typed);
        lock.BitBtn1->click();
        QCOMPARE(m_prompter->log(), QStringList{wrong});
        QVERIFY(lock.isVisible());
        // After a refusal the whole typed text is selected, so the next typing replaces it.
        QCOMPARE(lock.edtPWD->selectedText(), typed);
    }
    m_prompter->clear();
    lock.edtPWD->setText(QStringLiteral("Abc.1"));
    lock.BitBtn1->click();
    QVERIFY(m_prompter->entries.isEmpty());
    QVERIFY(lock.isHidden());
    QCOMPARE(lock.result(), int(QDialog::Accepted));
}

void TestLogin::lockExitClosesTheConnectionAndQuits()
{
    loginAs(QStringLiteral("clerk"));
    int quits = 0;
    const auto previous = TfrmLockSys::quitApplication;
    // quitApplication is a replaceable hook. The test counts calls instead of quitting and
    // restores the old hook at the end.
    TfrmLockSys::quitApplication = [&quits] { ++quits; };

    TfrmLockSys lock;
    lock.show();
    // The scripted "no" answers the exit question, so the lock stays shown and the connection
    // open.
    m_prompter->yesNoAnswers = {false};
    lock.BitBtn2->click();
    QCOMPARE(m_prompter->log(), QStringList{QStringLiteral("系统询问|退出系统吗？")});
    QVERIFY(lock.isVisible());
    QVERIFY(dm->isConnected());
    QCOMPARE(quits, 0);

    m_prompter->clear();
    // "Yes" closes the data module's connection and calls the quit hook once.
    m_prompter->yesNoAnswers = {true};
    lock.BitBtn2->click();
    QCOMPARE(m_prompter->log(), QStringList{QStringLiteral("系统询问|退出系统吗？")});
    QVERIFY(lock.isHidden());
    QVERIFY(!dm->isConnected());
    QCOMPARE(quits, 1);
    TfrmLockSys::quitApplication = previous;
}

void TestLogin::lockCoversTheWindowBehind()
{
    loginAs(QStringLiteral("clerk"));
    QMainWindow main;
    auto *amounts = new QLabel(QStringLiteral("宏达五金  应收 1,280.00"));
    main.setCentralWidget(amounts);
    main.resize(640, 400);
    main.show();
    // A point in the label's middle lets childAt() show which widget is on top there.
    const QPoint middle = amounts->mapTo(&main, amounts->rect().center());
    QCOMPARE(main.childAt(middle), static_cast<QWidget *>(amounts));

    // With the main window as parent, the lock places its cover, named "lockCover", over that
    // window.
    auto lock = std::make_unique<TfrmLockSys>(&main);
    lock->show();
    QWidget *cover = lock->cover();
    QVERIFY(cover);
    QVERIFY(cover->isVisible());
    // Nothing of the window shows beside or through the cover, at any size.
    QCOMPARE(cover->geometry(), main.rect());
    QCOMPARE(main.childAt(middle), cover);
    main.resize(900, 700);
    // QTRY_COMPARE waits, because the cover follows the window's resize through events, not at
    // once.
    QTRY_COMPARE(cover->geometry(), main.rect());

    // A wrong password keeps it covered; the right one takes the cover away.
    lock->edtPWD->setText(QStringLiteral("wrong"));
    lock->BitBtn1->click();
    // A wrong password keeps both the cover and the lock.
    QVERIFY(lock->cover());
    QCOMPARE(main.childAt(middle), cover);
    lock->edtPWD->setText(QStringLiteral("Abc.1"));
    lock->BitBtn1->click();
    QVERIFY(lock->isHidden());
    // After the unlock cover() returns null and the widget is gone from the main window, so the
    // label shows again.
    QVERIFY(!lock->cover());
    QVERIFY(!main.findChild<QWidget *>(QStringLiteral("lockCover")));
    QCOMPARE(main.childAt(middle), static_cast<QWidget *>(amounts));

    // Locked again and the dialog freed without unlocking (the program
    // ending): no cover is left behind.
    lock = std::make_unique<TfrmLockSys>(&main);
    lock->show();
    QVERIFY(main.findChild<QWidget *>(QStringLiteral("lockCover")));
    // Destroying the dialog while locked removes its cover too.
    lock.reset();
    QVERIFY(!main.findChild<QWidget *>(QStringLiteral("lockCover")));
}

// QTEST_MAIN runs each slot with init() and cleanup() around it, so each test function, and each
// data row of the data-driven ones, gets a fresh home and prompter.
QTEST_MAIN(TestLogin)
#include "tst_login.moc"
