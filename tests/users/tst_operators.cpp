/*
 * Drives the add/edit operator dialog and the operator management page against a live backend that
 * is rebuilt for every test. Before each test, init creates a scripted prompter and a test home,
 * connects, adds the operators clerk and ops2, and logs in as admin. The anonymous-namespace
 * helpers read the grid, its header and the rights tree as the screen shows them. They select rows
 * with real mouse clicks, so selection goes through the page's own handlers and the shared
 * dm->dsQryUser list. Prompts raised by the code under test end up in the prompter's log, which
 * the tests compare entry by entry, and yes/no questions take their answers from yesNoAnswers.
 * Modal dialogs the page opens are run by ModalDriver callbacks, and cleanup removes the page
 * before the home it was opened against.
 */
#include "dbgrid.h"
#include "edituser.h"
#include "gridlayout.h"
#include "inifile.h"
#include "prompter.h"
#include "seed.h"
#include "testhome.h"
#include "transaction.h"
#include "usermanager.h"
#include "usertest.h"
#include "userwidgets.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QtTest>

using namespace UserTest;

namespace {

// Hint question given to both seeded operators in init. The edit test checks that it survives a
// save made while the question field is left empty.
const QString Question = QStringLiteral("我的家乡在那里");
// The four titles the grid must show, in this order: code, name, state and description. The shown
// header and the column chooser's offer are both compared against this list.
const QStringList ListTitles{QStringLiteral("操作员编码"), QStringLiteral("操作员名称"),
                             QStringLiteral("使用状态"), QStringLiteral("操作员描述")};

// Delivers one character as a key press and release that carry only text, with Key_unknown as the
// key. This lets Chinese or full-width characters reach the widget's key handling, which
// QTest::keyClick cannot produce. sendEvent hands the events straight to the widget, so focus does
// not matter.
void typeText(QWidget *w, const QString &text)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, text);
    QApplication::sendEvent(w, &release);
}

// Counts every row of ZlUserInfo. After init the count is three (admin, clerk and ops2), and
// buttonRules and deleteOperator compare against that figure.
int userCount()
{
    return count(QStringLiteral("SELECT COUNT(*) FROM ZlUserInfo"));
}

// Walks the whole tree in pre-order and returns the first item whose column 0 text matches. A
// duplicated title resolves to the one nearest the top, and nullptr comes back when nothing
// matches.
QTreeWidgetItem *node(QTreeWidget *tree, const QString &text)
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->text(0) == text)
            return *it;
    return nullptr;
}

// Collects the checked titles in pre-order, so a parent is listed before its children. The
// expected lists in the tests rely on that order, for example 系统操作员管理 before 删除操作员.
QStringList checkedNodes(QTreeWidget *tree)
{
    QStringList out;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->checkState(0) == Qt::Checked)
            out << (*it)->text(0);
    return out;
}

// Counts items at every depth. Tests compare this with Seed::funModules().size(), which matches
// one node per module row.
int nodeCount(QTreeWidget *tree)
{
    int n = 0;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        ++n;
    return n;
}

// The operator codes as the grid shows them, top to bottom.
QStringList gridCodes(const DBGrid *grid)
{
    QStringList codes;
    // columnIndex is the grid's own column number, and cellText takes rows in shown order. After a
    // title sort this list therefore follows the sorted screen, not the query.
    const int column = grid->columnIndex(QStringLiteral("UserCode"));
    for (int row = 0; row < grid->rowCount(); ++row)
        codes << grid->cellText(row, column).trimmed();
    return codes;
}

// The code in the row the grid stands on.
QString currentGridCode(const DBGrid *grid)
{
    // The view's current row indexes the shown-order list. With no current index the row is -1,
    // and value() then yields an empty string instead of failing.
    return gridCodes(grid).value(grid->view()->currentIndex().row());
}

// Clicks the row showing the operator, as the operator would.
bool selectOperator(TfrmUserManager *page, const QString &code)
{
    // The row found here is the shown row, so in a sorted grid the click below lands on the
    // operator's visible row, not on the row's place in the query.
    const int row = gridCodes(page->DBGrid).indexOf(code);
    if (row < 0)
        return false;
    QTableView *view = page->DBGrid->view();
    // The click goes to the UserName cell. sourceColumn turns the grid column into the model
    // column, and the same number also serves as a header section in clickTitle.
    const int column = page->DBGrid->sourceColumn(page->DBGrid->columnIndex(QStringLiteral("UserName")));
    const QModelIndex index = view->model()->index(row, column);
    // Scrolling first keeps visualRect inside the viewport; for a row out of view the click point
    // would miss.
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(index).center());
    // Passes only if both the shared list and the grid ended on the code. A click that moved just
    // one of them counts as a failure.
    return dm->dsQryUser->text(QStringLiteral("UserCode")) == code && currentGridCode(page->DBGrid) == code;
}

// The column titles the grid shows, left to right.
QStringList shownTitles(const DBGrid *grid)
{
    QStringList titles;
    const QHeaderView *header = grid->header();
    // Goes through the header in visual order and maps each position back to its logical section.
    // Moved sections therefore appear where they were dragged, and hidden sections, such as the
    // password column, are left out.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!header->isSectionHidden(logical))
            titles << header->model()->headerData(logical, Qt::Horizontal).toString();
    }
    return titles;
}

// Clicks the middle of the field's header section, the way a user sorts by a title.
void clickTitle(DBGrid *grid, const QString &field)
{
    QHeaderView *header = grid->header();
    const int section = grid->sourceColumn(grid->columnIndex(field));
    // A failing QVERIFY here marks the test failed but returns only from this helper. The caller
    // keeps running.
    QVERIFY(section >= 0 && !header->isSectionHidden(section));
    // sectionViewportPosition already accounts for scrolling and moved sections. Adding half the
    // section width and half the header height gives the section's centre in viewport coordinates.
    const QPoint centre(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                        header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
}

QToolButton *button(TfrmUserManager *page, const QString &name)
{
    // Searches every descendant by object name and returns nullptr when nothing matches;
    // buttonRules checks for that.
    return page->findChild<QToolButton *>(name);
}

} // namespace

// The operator dialog and the operator page with its rights tree, on both
// editions.
class TestOperators : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before all tests, ahead of any per-test init.
    void initTestCase();
    // Runs before each test function and each data row, so every case starts from the same three
    // operators.
    void init();
    void cleanup();

    // Each data row puts one defect into the add dialog and names the single warning it must
    // raise.
    void addChecks_data();
    void addChecks();
    void addStoresTheOperatorWithoutRights();
    void editStartsEmptyAndKeepsWhatIsLeftEmpty();
    void editUnknownOperatorShowsNothing();
    void administratorCannotBeStopped();
    void editingOneselfUpdatesTheRunState();
    // Rows pair one typed character with a field. An empty message means the character must be
    // accepted.
    void keyRules_data();
    void keyRules();
    void inputMethodAndPastedTextAreRefusedToo();
    void limits();

    void pageListsOperatorsAndTheirRights();
    void treeChecksDoNotCascade();
    void treeKeepsRowsWithoutParent();
    // Rows give the logged-in operator, the selected row, the button clicked and the one warning
    // expected.
    void buttonRules_data();
    void buttonRules();
    void nonAdministratorManagesOwnRights();
    void saveRightsRoundTrip();
    void treeFollowsTheSharedList();
    void deleteOperator();
    void deleteWhileTheConnectionIsBusy();
    void pageButtonsFollowTheRights();
    void emptyList();
    void addAndEditFromThePage();
    void titleSortKeepsTheTreeOnTheSelectedOperator();
    void layoutIsRememberedAcrossOpenings();
    // Rows choose how the chooser is opened and whether a pre-written layout file names the hidden
    // fields.
    void columnChooserOffersOnlyTheListColumns_data();
    void columnChooserOffersOnlyTheListColumns();

private:
    // The per-test backend home. It is reset in cleanup after the page, so the page never outlives
    // the connection it read from.
    std::unique_ptr<TestHome> m_home;
    // Created before the home in init because the connect failure message is built from its log.
    std::unique_ptr<ScriptedPrompter> m_prompter;
    // QPointer becomes null when a page deletes itself after closing. Cleanup's delete then does
    // nothing, and tests can wait on isNull.
    QPointer<TfrmUserManager> m_page;

    // Creates and shows a fresh page and keeps it in m_page. The layout test calls it a second
    // time after the first page has gone.
    TfrmUserManager *openPage();
    // Gives an operator every page button right (add, edit, delete, save, select all, clear) under
    // the mmOperMan module.
    void grantPageRights(const QString &code);
};

void TestOperators::initTestCase()
{
    // Checked once for the whole class, before any home is built.
    MVSALE_REQUIRE_BACKEND();
}

void TestOperators::init()
{
    // The prompter must exist before connect so that connection prompts can serve as the failure
    // text.
    m_prompter = std::make_unique<ScriptedPrompter>();
    m_home = std::make_unique<TestHome>();
    // isValid and error report on the home's own setup, before any connection is tried.
    QVERIFY2(m_home->isValid(), qPrintable(m_home->error()));
    QVERIFY2(m_home->connect(), qPrintable(m_prompter->log().join(QLatin1Char('\n'))));
    // clerk gets a password. ops2 gets an empty one, which is also the state operators added from
    // the page are left in.
    QVERIFY(addOperator(QStringLiteral("clerk"), QStringLiteral("王小二"), QStringLiteral("Abc1"), Question,
                        QStringLiteral("杭州")));
    QVERIFY(addOperator(QStringLiteral("ops2"), QStringLiteral("赵六"), QString(), Question,
                        QStringLiteral("宁波")));
    // Logging in as admin makes admin the run-state operator. editingOneselfUpdatesTheRunState and
    // the last check of the edit test depend on this.
    loginAs(QStringLiteral("admin"));
    // Drops anything prompted during setup so each test's log comparison starts empty.
    m_prompter->clear();
}

void TestOperators::cleanup()
{
    // The page is deleted first, while the home and its connection still exist. A page that
    // already closed itself leaves a null pointer, and deleting null does nothing.
    delete m_page;
    m_home.reset();
    m_prompter.reset();
}

TfrmUserManager *TestOperators::openPage()
{
    m_page = new TfrmUserManager;
    m_page->show();
    return m_page;
}

void TestOperators::grantPageRights(const QString &code)
{
    // Sets each right to 1 under parent module mmOperMan. A failed setRight marks the test failed.
    for (const char *name : {"btnAdd", "btnMod", "btnDel", "btnSave", "btnSelectAll", "btnClean"})
        QVERIFY(setRight(code, QString::fromLatin1(name), 1, QStringLiteral("mmOperMan")));
}

void TestOperators::addChecks_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("pwd1");
    QTest::addColumn<QString>("pwd2");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("message");

    // Short alias so the rows below stay on a line.
    const QString q = Question;
    // Code, name, both passwords, question and answer are all wrong here, yet only the code
    // warning is expected: the code is checked first. A lone blank counts as empty, so fields are
    // trimmed before the check.
    QTest::newRow("empty code first") << " "
                                      << ""
                                      << "a"
                                      << "b"
                                      << "使用"
                                      << ""
                                      << ""
                                      << "用户编码不能为空。";
    // Empty passwords pass here, so the name check comes before any password check.
    QTest::newRow("empty name") << "zs"
                                << " "
                                << ""
                                << ""
                                << "使用" << q << "x"
                                << "用户名称不能为空。";
    QTest::newRow("empty question") << "zs"
                                    << "张三"
                                    << "a"
                                    << "b"
                                    << "使用"
                                    << " "
                                    << "x"
                                    << "请输入密码提示问题，用于找回密码。";
    QTest::newRow("empty answer") << "zs"
                                  << "张三"
                                  << "a"
                                  << "b"
                                  << "使用" << q << " "
                                  << "请输入密码提示问题的回答，用于找回客码。";
    // "a" against "A" must be refused, so the comparison of the two passwords is case-sensitive.
    QTest::newRow("passwords differ") << "zs"
                                      << "张三"
                                      << "a"
                                      << "A"
                                      << "使用" << q << "x"
                                      << "两次输入的用户密码不一致，请重新输入。";
    // "Admin" is also a taken code, yet the stop warning is expected, so stopping the built-in
    // account is checked before uniqueness.
    QTest::newRow("stopping the administrator code") << "Admin"
                                                     << "张三"
                                                     << ""
                                                     << ""
                                                     << "停用" << q << "x"
                                                     << "系统内置帐号，不能停用。";
    QTest::newRow("code taken") << "clerk"
                                << "张三"
                                << ""
                                << ""
                                << "使用" << q << "x"
                                << "系统已存在相同的用户编码，请重新输入。";
    // CLERK collides with clerk: the uniqueness check ignores case.
    QTest::newRow("code taken in another case") << "CLERK"
                                                << "张三"
                                                << ""
                                                << ""
                                                << "使用" << q << "x"
                                                << "系统已存在相同的用户编码，请重新输入。";
    QTest::newRow("administrator code") << "ADMIN"
                                        << "张三"
                                        << ""
                                        << ""
                                        << "使用" << q << "x"
                                        << "系统已存在相同的用户编码，请重新输入。";
    // The built-in administrator's display name is refused even with a new code.
    QTest::newRow("administrator name") << "zs"
                                        << "超级管理员"
                                        << ""
                                        << ""
                                        << "使用" << q << "x"
                                        << "该用户为系统内置帐户，不能添加，请重新输入。";
}

void TestOperators::addChecks()
{
    QFETCH(QString, code);
    QFETCH(QString, name);
    QFETCH(QString, pwd1);
    QFETCH(QString, pwd2);
    QFETCH(QString, state);
    QFETCH(QString, question);
    QFETCH(QString, answer);
    QFETCH(QString, message);
    // Count taken before, so the last check proves that a refused save stores nothing.
    const int before = userCount();
    TfrmEditUser dialog;
    dialog.prepareAdd();
    dialog.show();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("新增用户"));
    dialog.edtCode->setText(code);
    dialog.edtName->setText(name);
    dialog.edtPwd1->setText(pwd1);
    dialog.edtPwd2->setText(pwd2);
    // findText looks the state up by its shown text. Every row uses one of the combo's texts, so
    // the index is never -1.
    dialog.cbbState->setCurrentIndex(dialog.cbbState->findText(state));
    dialog.cbbWen->setEditText(question);
    dialog.edtTi->setText(answer);
    // A refused save must log exactly one warning and leave the dialog open for correction.
    dialog.btnSave->click();
    dialog.cbbWen->hidePopup();
    QCOMPARE(m_prompter->log(), QStringList{QStringLiteral("系统警告|") + message});
    QVERIFY(dialog.isVisible());
    QCOMPARE(userCount(), before);
}

void TestOperators::addStoresTheOperatorWithoutRights()
{
    // The shared list is opened first so the add can move it onto the new operator, which the last
    // check expects.
    QVERIFY(dm->dsQryUser->open());
    TfrmEditUser dialog;
    dialog.prepareAdd();
    dialog.show();
    QCOMPARE(dialog.cbbState->currentText(), QStringLiteral("使用"));
    // Code, name, answer and note are padded with blanks. The checks below expect all four to be
    // stored trimmed.
    dialog.edtCode->setText(QStringLiteral(" Zs01 "));
    dialog.edtName->setText(QStringLiteral(" 张三 "));
    dialog.edtPwd1->setText(QStringLiteral("p_w.1"));
    dialog.edtPwd2->setText(QStringLiteral("p_w.1"));
    // Index 1 is the stopped state. It is stored as useState 0, while index 0 (在使用, shown as "1"
    // in the grid for clerk) is stored as 1.
    dialog.cbbState->setCurrentIndex(1);
    // Picking a list entry stores that entry's text as the question, as the check on
    // user->question below shows.
    dialog.cbbWen->setCurrentIndex(2);
    dialog.edtTi->setText(QStringLiteral(" 李梅 "));
    dialog.mmNote->setPlainText(QStringLiteral(" 仓库 "));
    dialog.btnSave->click();
    QCOMPARE(m_prompter->log(),
             QStringList{QStringLiteral("友情提示|添加用户成功，请返回用户帐户管理界面赋予该用户权限。")});
    QVERIFY(dialog.isHidden());

    const auto user = UserStore::findUser(QStringLiteral("Zs01"));
    QVERIFY(user.has_value());
    QCOMPARE(user->name, QStringLiteral("张三"));
    QCOMPARE(user->useState, 0);
    QCOMPARE(user->note, QStringLiteral("仓库"));
    QCOMPARE(user->question, QStringLiteral("我妈妈的名字是什么"));
    // Only hashes are stored, so the password and answer are checked through verify, not by
    // comparing text.
    QVERIFY(PasswordHash::verify(user->passwordHash, QStringLiteral("p_w.1")));
    QVERIFY(PasswordHash::verify(user->answerHash, QStringLiteral("李梅")));
    // A new operator gets one module row per function module, and none of them allows anything
    // (CanPop is 0 throughout).
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM ZlUserModule WHERE UserCode='Zs01'")),
             int(Seed::funModules().size()));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM ZlUserModule WHERE UserCode='Zs01' AND CanPop<>0")),
             0);
    // The shared list shows him and stands on him.
    QCOMPARE(dm->dsQryUser->text(QStringLiteral("UserCode")), QStringLiteral("Zs01"));
}

void TestOperators::editStartsEmptyAndKeepsWhatIsLeftEmpty()
{
    // The raw hash is kept so a later equality check proves the password was not rewritten at all,
    // not merely rehashed to the same value.
    const QString storedHash = storedPassword(QStringLiteral("clerk"));
    TfrmEditUser dialog;
    // In edit mode the code is read-only, and the password, question and answer fields start
    // empty; empty means keep the stored value.
    QVERIFY(dialog.prepareEdit(QStringLiteral("clerk")));
    dialog.show();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("修改用户"));
    QCOMPARE(dialog.edtCode->text(), QStringLiteral("clerk"));
    QVERIFY(dialog.edtCode->isReadOnly());
    QCOMPARE(dialog.edtName->text(), QStringLiteral("王小二"));
    QCOMPARE(dialog.edtPwd1->text(), QString());
    QCOMPARE(dialog.edtPwd2->text(), QString());
    QCOMPARE(dialog.cbbWen->currentText(), QString());
    QCOMPARE(dialog.edtTi->text(), QString());
    QCOMPARE(dialog.cbbState->currentText(), QStringLiteral("使用"));

    dialog.edtName->setText(QStringLiteral("王二"));
    // Index 1 again means stopped. The second dialog must therefore open on 停用 because this save
    // stored 0.
    dialog.cbbState->setCurrentIndex(1);
    dialog.btnSave->click();
    QCOMPARE(m_prompter->log(),
             QStringList{QStringLiteral("友情提示|修改用户成功，请您记住该用户的新信息。")});
    auto user = UserStore::findUser(QStringLiteral("clerk"));
    QCOMPARE(user->name, QStringLiteral("王二"));
    QCOMPARE(user->useState, 0);
    // Exact hash equality: leaving both password fields empty kept the stored hash untouched.
    QCOMPARE(user->passwordHash, storedHash);
    QCOMPARE(user->question, Question);
    QVERIFY(PasswordHash::verify(user->answerHash, QStringLiteral("杭州")));

    // One password field filled: a mismatch, nothing stored.
    m_prompter->clear();
    TfrmEditUser second;
    QVERIFY(second.prepareEdit(QStringLiteral("clerk")));
    second.show();
    QCOMPARE(second.cbbState->currentText(), QStringLiteral("停用"));
    // Only the first password field is filled. The empty second field does not count as keep here;
    // the pair is treated as mismatched.
    second.edtPwd1->setText(QStringLiteral("New1"));
    second.btnSave->click();
    QCOMPARE(m_prompter->log(),
             QStringList{QStringLiteral("系统警告|两次输入的用户密码不一致，请重新输入。")});
    // The refused save left the stored password alone.
    QCOMPARE(storedPassword(QStringLiteral("clerk")), storedHash);

    m_prompter->clear();
    second.edtPwd2->setText(QStringLiteral("New1"));
    second.cbbWen->setEditText(QStringLiteral("我的生日是多少"));
    second.edtTi->setText(QStringLiteral("三月"));
    second.btnSave->click();
    QCOMPARE(m_prompter->log(),
             QStringList{QStringLiteral("友情提示|修改用户成功，请您记住该用户的新信息。")});
    user = UserStore::findUser(QStringLiteral("clerk"));
    QVERIFY(PasswordHash::verify(user->passwordHash, QStringLiteral("New1")));
    QCOMPARE(user->question, QStringLiteral("我的生日是多少"));
    QVERIFY(PasswordHash::verify(user->answerHash, QStringLiteral("三月")));
    // Editing someone else leaves the logged-in operator's run state alone.
    QCOMPARE(SysVar.UserPWD, storedPassword(QStringLiteral("admin")));
}

void TestOperators::editUnknownOperatorShowsNothing()
{
    // The callback does nothing. The driver is only used to count how many times a modal dialog
    // was run.
    ModalDriver driver([](QDialog *) {});
    TfrmEditUser dialog;
    // EditUser on a code with no stored operator warns and never opens the dialog: no modal run,
    // and the dialog stays hidden.
    dialog.EditUser(QStringLiteral("nobody"));
    QCOMPARE(m_prompter->log(), QStringList{QStringLiteral("系统警告|没有此用户信息。")});
    QCOMPARE(driver.runs(), 0);
    QVERIFY(dialog.isHidden());
}

void TestOperators::administratorCannotBeStopped()
{
    TfrmEditUser dialog;
    QVERIFY(dialog.prepareEdit(QStringLiteral("admin")));
    dialog.show();
    // Index 1 is stopped; the built-in account must refuse it, and useState stays 1.
    dialog.cbbState->setCurrentIndex(1);
    dialog.btnSave->click();
    QCOMPARE(m_prompter->log(), QStringList{QStringLiteral("系统警告|系统内置帐号，不能停用。")});
    QCOMPARE(UserStore::findUser(QStringLiteral("admin"))->useState, 1);
}

void TestOperators::editingOneselfUpdatesTheRunState()
{
    // The dialog is never shown; saving works on the prepared fields alone.
    TfrmEditUser dialog;
    QVERIFY(dialog.prepareEdit(QStringLiteral("admin")));
    dialog.edtPwd1->setText(QStringLiteral("Root.1"));
    dialog.edtPwd2->setText(QStringLiteral("Root.1"));
    dialog.btnSave->click();
    // admin is the logged-in operator, so saving a new password for admin also replaces the
    // run-state hash in SysVar.UserPWD.
    QVERIFY(PasswordHash::verify(SysVar.UserPWD, QStringLiteral("Root.1")));
    // The run state must hold a hash of the new password, not one that also accepts an empty
    // password.
    QVERIFY(!PasswordHash::verify(SysVar.UserPWD, QString()));
}

void TestOperators::keyRules_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message"); // empty: the character is taken

    // Warning texts as logged: the prompt title, a bar, then the message.
    const QString badCode = QStringLiteral("系统警告|非法的用户编号。");
    const QString badPassword = QStringLiteral("系统警告|非法的密码字符。");
    // Codes take ASCII letters and digits only. Chinese, full-width, accented, underscore and
    // blank characters are refused.
    QTest::newRow("code letter") << "edtCode"
                                 << "q"
                                 << "";
    QTest::newRow("code capital") << "edtCode"
                                  << "Q"
                                  << "";
    QTest::newRow("code digit") << "edtCode"
                                << "7"
                                << "";
    QTest::newRow("code Chinese") << "edtCode"
                                  << "中" << badCode;
    QTest::newRow("code full-width letter") << "edtCode"
                                            << "Ａ" << badCode;
    QTest::newRow("code underscore") << "edtCode"
                                     << "_" << badCode;
    QTest::newRow("code blank") << "edtCode"
                                << " " << badCode;
    QTest::newRow("code accented") << "edtCode"
                                   << "é" << badCode;
    // Passwords also take _, ~, ! and ., but not @, blank, Chinese or full-width characters.
    QTest::newRow("password underscore") << "edtPwd1"
                                         << "_"
                                         << "";
    QTest::newRow("password tilde") << "edtPwd2"
                                    << "~"
                                    << "";
    QTest::newRow("password bang") << "edtPwd1"
                                   << "!"
                                   << "";
    QTest::newRow("password dot") << "edtPwd2"
                                  << "."
                                  << "";
    QTest::newRow("password Chinese") << "edtPwd1"
                                      << "中" << badPassword;
    QTest::newRow("password full-width digit") << "edtPwd2"
                                               << "１" << badPassword;
    QTest::newRow("password at") << "edtPwd1"
                                 << "@" << badPassword;
    QTest::newRow("password blank") << "edtPwd2"
                                    << " " << badPassword;
}

void TestOperators::keyRules()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    TfrmEditUser dialog;
    dialog.prepareAdd();
    dialog.show();
    auto *edit = dialog.findChild<QLineEdit *>(field);
    QVERIFY(edit);
    // Starting from "ab" puts the cursor at the end, so an accepted character appends and the
    // Backspace step below has something to remove in both cases.
    edit->setText(QStringLiteral("ab"));
    typeText(edit, typed);
    if (message.isEmpty()) {
        QVERIFY(m_prompter->entries.isEmpty());
        QCOMPARE(edit->text(), QStringLiteral("ab") + typed);
    } else {
        QCOMPARE(m_prompter->log(), QStringList{message});
        QCOMPARE(edit->text(), QStringLiteral("ab"));
    }
    // Editing keys always pass.
    m_prompter->clear();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QVERIFY(m_prompter->entries.isEmpty());
    // Accepted: "ab" plus the character is 3 long, and Backspace leaves 2. Refused: "ab" stays,
    // and Backspace leaves 1.
    QCOMPARE(edit->text().size(), message.isEmpty() ? 2 : 1);
}

void TestOperators::inputMethodAndPastedTextAreRefusedToo()
{
    TfrmEditUser dialog;
    dialog.prepareAdd();
    dialog.show();
    // Input-method commits go through the same character check as typed keys: a Chinese commit is
    // refused with the code warning and inserts nothing.
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("张三"));
    QApplication::sendEvent(dialog.edtCode, &commit);
    QCOMPARE(m_prompter->log(), QStringList{QStringLiteral("系统警告|非法的用户编号。")});
    QCOMPARE(dialog.edtCode->text(), QString());

    m_prompter->clear();
    // An ASCII commit is taken whole with no prompt.
    QInputMethodEvent ascii;
    ascii.setCommitString(QStringLiteral("ab"));
    QApplication::sendEvent(dialog.edtCode, &ascii);
    QVERIFY(m_prompter->entries.isEmpty());
    QCOMPARE(dialog.edtCode->text(), QStringLiteral("ab"));

    // Pasted text meets the validator.
    dialog.edtCode->insert(QStringLiteral("中1"));
    QCOMPARE(dialog.edtCode->text(), QStringLiteral("ab"));
    // The blank makes "a b" fail as a whole. "a_b" only holds characters the password allows, so
    // it is taken.
    dialog.edtPwd1->insert(QStringLiteral("a b"));
    QCOMPARE(dialog.edtPwd1->text(), QString());
    dialog.edtPwd1->insert(QStringLiteral("a_b"));
    QCOMPARE(dialog.edtPwd1->text(), QStringLiteral("a_b"));
}

void TestOperators::limits()
{
    // Limits hold without the dialog being shown.
    TfrmEditUser dialog;
    dialog.prepareAdd();
    QCOMPARE(dialog.edtCode->maxLength(), 10);
    QCOMPARE(dialog.edtName->maxLength(), 20);
    QCOMPARE(dialog.edtPwd1->maxLength(), 20);
    QCOMPARE(dialog.edtPwd2->maxLength(), 20);
    QCOMPARE(dialog.edtPwd1->echoMode(), QLineEdit::Password);
    // The note is cut to 255 characters even when set in code, not only when typed.
    dialog.mmNote->setPlainText(QString(300, QLatin1Char('x')));
    QCOMPARE(dialog.mmNote->toPlainText().size(), 255);
    // Ten preset hint questions; the first and last are checked to pin down the order.
    QCOMPARE(dialog.cbbWen->count(), 10);
    QCOMPARE(dialog.cbbWen->itemText(0), QStringLiteral("我最爱的人是谁"));
    QCOMPARE(dialog.cbbWen->itemText(9), QStringLiteral("我的中学老师是谁"));
    // The state can only be picked.
    dialog.cbbState->setCurrentIndex(0);
    typeText(dialog.cbbState->lineEdit(), QStringLiteral("停"));
    QTest::keyClick(dialog.cbbState, Qt::Key_X);
    QCOMPARE(dialog.cbbState->currentText(), QStringLiteral("使用"));
}

void TestOperators::pageListsOperatorsAndTheirRights()
{
    TfrmUserManager *page = openPage();
    QCOMPARE(page->windowTitle(), QStringLiteral("操作员权限管理"));
    QCOMPARE(page->DBGrid->objectName(), QStringLiteral("DBGrid"));
    // Sorted because this test does not depend on the query's row order.
    QStringList codes = gridCodes(page->DBGrid);
    codes.sort();
    QCOMPARE(codes, (QStringList{QStringLiteral("admin"), QStringLiteral("clerk"), QStringLiteral("ops2")}));
    // The password, question and answer are read with the list but are no
    // columns of the grid.
    const DataSet *users = dm->dsQryUser;
    // Each of these fields is in the shared list but has no grid column, and its header section is
    // hidden.
    for (const char *hidden : {"UserPassWord", "UserWenTi", "UserDaan"}) {
        const QString field = QString::fromLatin1(hidden);
        QVERIFY2(users->fieldIndex(field) >= 0, hidden);
        QCOMPARE(page->DBGrid->columnIndex(field), -1);
        // The list's field index is used as the header section here. This holds because the model
        // columns follow the list's field order.
        QVERIFY(page->DBGrid->header()->isSectionHidden(users->fieldIndex(field)));
    }
    QCOMPARE(shownTitles(page->DBGrid), ListTitles);
    // The state as the number it is; every other row in the light grey.
    const int clerkRow = gridCodes(page->DBGrid).indexOf(QStringLiteral("clerk"));
    // UseState is shown as the stored number, so clerk, stored in use, reads "1".
    QCOMPARE(page->DBGrid->cellText(clerkRow, page->DBGrid->columnIndex(QStringLiteral("UseState"))),
             QStringLiteral("1"));
    QVERIFY(page->DBGrid->view()->alternatingRowColors());
    QCOMPARE(page->DBGrid->view()->palette().color(QPalette::AlternateBase), DBGrid::MasterDataRowColor);

    QVERIFY(selectOperator(page, QStringLiteral("clerk")));
    // clerk has one node per function module, arranged under four top-level nodes, and none is
    // checked.
    QCOMPARE(nodeCount(page->TVQX), int(Seed::funModules().size()));
    QCOMPARE(page->TVQX->topLevelItemCount(), 4);
    QVERIFY(checkedNodes(page->TVQX).isEmpty());
    QTreeWidgetItem *operMan = node(page->TVQX, QStringLiteral("系统操作员管理"));
    QVERIFY(operMan);
    QCOMPARE(operMan->parent()->text(0), QStringLiteral("系统管理"));
    QCOMPARE(operMan->childCount(), 6);
    // Each node carries its module record in UserRole + 1. 系统操作员管理 is key 103 under parent key 1.
    // saveRightsRoundTrip later finds btnDel stored under this key.
    const auto record = operMan->data(0, Qt::UserRole + 1).value<TNoteRecord>();
    QCOMPARE(record.MainKey, 103);
    QCOMPARE(record.UpKey, 1);
    QCOMPARE(record.IfForm, 1);
    QCOMPARE(record.IsPop, 0);

    QVERIFY(selectOperator(page, QStringLiteral("admin")));
    // admin's tree shows every module checked. Across the whole test no prompt is raised.
    QCOMPARE(checkedNodes(page->TVQX).size(), int(Seed::funModules().size()));
    QVERIFY(m_prompter->entries.isEmpty());
}

void TestOperators::treeChecksDoNotCascade()
{
    TfrmUserManager *page = openPage();
    QVERIFY(selectOperator(page, QStringLiteral("clerk")));
    // Checking a parent does not check its children, and checking a deep child does not check its
    // ancestors; exactly these two end up checked.
    node(page->TVQX, QStringLiteral("系统管理"))->setCheckState(0, Qt::Checked);
    node(page->TVQX, QStringLiteral("删除操作员"))->setCheckState(0, Qt::Checked);
    QCOMPARE(checkedNodes(page->TVQX),
             (QStringList{QStringLiteral("系统管理"), QStringLiteral("删除操作员")}));
}

void TestOperators::treeKeepsRowsWithoutParent()
{
    // A child read before its parent, and a row whose parent is missing.
    const QString ins =
        QStringLiteral("INSERT INTO ZlUserModule (UserCode, MainKey, UpKey, ModuleEnName, "
                       "ModuleChName, IfForm, CanPop) VALUES ('clerk', :k, :u, :en, :ch, 0, :p)");
    // Builds the bind values for one module row. The English name "x<key>" keeps each row's name
    // unique.
    auto row = [](int key, int up, const char *ch, int pop) {
        return QVariantMap{{QStringLiteral(":k"), key},
                           {QStringLiteral(":u"), up},
                           {QStringLiteral(":en"), QStringLiteral("x%1").arg(key)},
                           {QStringLiteral(":ch"), QString::fromUtf8(ch)},
                           {QStringLiteral(":p"), pop}};
    };
    QVERIFY(exec(ins, row(9000, 0, "祖", 0)));
    QVERIFY(exec(ins, row(5000, 9000, "父", 0)));
    QVERIFY(exec(ins, row(4000, 5000, "子", 1)));
    QVERIFY(exec(ins, row(4100, 99999, "孤", 1)));
    TfrmUserManager *page = openPage();
    QVERIFY(selectOperator(page, QStringLiteral("clerk")));
    QTreeWidgetItem *child = node(page->TVQX, QStringLiteral("子"));
    QVERIFY(child && child->parent());
    QCOMPARE(child->parent()->text(0), QStringLiteral("父"));
    QCOMPARE(child->parent()->parent()->text(0), QStringLiteral("祖"));
    QTreeWidgetItem *orphan = node(page->TVQX, QStringLiteral("孤"));
    QVERIFY(orphan && !orphan->parent());
    // Only the rows inserted with CanPop 1 are checked: the child and the orphan, in tree order.
    QCOMPARE(checkedNodes(page->TVQX), (QStringList{QStringLiteral("子"), QStringLiteral("孤")}));
}

void TestOperators::buttonRules_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("message");

    const QString notAdminChange =
        QStringLiteral("您不是系统管理员，不能更改其它操作员信息，请联系管理员来操作。");
    const QString notAdminDelete =
        QStringLiteral("不是系统管理员，不能删除操作员，请用系统管理员登陆再操作。");
    const QString adminRights = QStringLiteral("当前选中的为系统管理员，不能更改权限。");
    // admin may not delete, save, select all or clear admin's own rights.
    QTest::newRow("admin deletes admin") << "admin"
                                         << "admin"
                                         << "btnDel"
                                         << "系统内置的管理员帐号不能删除。";
    QTest::newRow("admin saves admin") << "admin"
                                       << "admin"
                                       << "btnSave" << adminRights;
    QTest::newRow("admin selects all of admin") << "admin"
                                                << "admin"
                                                << "btnSelectAll"
                                                << "当前选中的为系统操作员，已捅有全权，不需再执行此操作。";
    QTest::newRow("admin clears admin") << "admin"
                                        << "admin"
                                        << "btnClean"
                                        << "系经内置的管理员帐号，不能修改权限。";
    // clerk, who is not an administrator, may not edit, delete, save or change the rights of
    // another operator, nor delete himself.
    QTest::newRow("clerk edits another") << "clerk"
                                         << "ops2"
                                         << "btnMod"
                                         << "您不是系统管理员，不能修改其它操作员信息。";
    QTest::newRow("clerk deletes another") << "clerk"
                                           << "ops2"
                                           << "btnDel" << notAdminDelete;
    QTest::newRow("clerk deletes himself") << "clerk"
                                           << "clerk"
                                           << "btnDel" << notAdminDelete;
    QTest::newRow("clerk saves another") << "clerk"
                                         << "ops2"
                                         << "btnSave"
                                         << "您不是系统管理员，不能保存其它操作员信息，请联系管理员来操作。";
    // Selecting admin as clerk: the check for the selected administrator runs before the check for
    // a non-administrator.
    QTest::newRow("clerk saves admin: admin check first") << "clerk"
                                                          << "admin"
                                                          << "btnSave" << adminRights;
    QTest::newRow("clerk selects all of another") << "clerk"
                                                  << "ops2"
                                                  << "btnSelectAll" << notAdminChange;
    // For select all and clear, the non-administrator check runs first instead.
    QTest::newRow("clerk selects all of admin: own check first") << "clerk"
                                                                 << "admin"
                                                                 << "btnSelectAll" << notAdminChange;
    QTest::newRow("clerk clears another") << "clerk"
                                          << "ops2"
                                          << "btnClean" << notAdminChange;
    QTest::newRow("clerk clears admin: own check first") << "clerk"
                                                         << "admin"
                                                         << "btnClean" << notAdminChange;
}

void TestOperators::buttonRules()
{
    QFETCH(QString, user);
    QFETCH(QString, selected);
    QFETCH(QString, button);
    QFETCH(QString, message);
    // Granting clerk every page right keeps the buttons enabled, so the refusal comes from the
    // rule under test and not from the rights check.
    grantPageRights(QStringLiteral("clerk"));
    loginAs(user);
    TfrmUserManager *page = openPage();
    QVERIFY(selectOperator(page, selected));
    const QStringList checkedBefore = checkedNodes(page->TVQX);
    // Two yes answers are queued so any confirmation would go through. The single logged warning
    // then proves the refusal comes before any question.
    m_prompter->yesNoAnswers = {true, true};
    // The leading :: reaches the namespace helper; the fetched QString named button hides it
    // inside this function.
    QToolButton *b = ::button(page, button);
    QVERIFY(b && b->isEnabled());
    b->click();
    QCOMPARE(m_prompter->log(), QStringList{QStringLiteral("系统警告|") + message});
    // A refused click leaves the tree, the user count and ops2's stored rights as they were.
    QCOMPARE(checkedNodes(page->TVQX), checkedBefore);
    QCOMPARE(userCount(), 3);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM ZlUserModule WHERE UserCode='ops2' AND CanPop<>0")),
             0);
}

void TestOperators::nonAdministratorManagesOwnRights()
{
    grantPageRights(QStringLiteral("clerk"));
    loginAs(QStringLiteral("clerk"));
    TfrmUserManager *page = openPage();
    QVERIFY(selectOperator(page, QStringLiteral("clerk")));
    // clerk may change his own rights. Select all checks every node without a prompt.
    page->btnSelectAll->click();
    QVERIFY(m_prompter->entries.isEmpty());
    QCOMPARE(checkedNodes(page->TVQX).size(), nodeCount(page->TVQX));

    // One yes answers the confirmation that names the operator.
    m_prompter->yesNoAnswers = {true};
    page->btnSave->click();
    QCOMPARE(m_prompter->log(),
             (QStringList{
                 QStringLiteral("系统询问|确定要更改用户：王小二 的权限吗？"),
                 QStringLiteral("友情提示|操作员权限已分配成功，该操作员在下次登陆系统后设置方可生效。")}));
    // The save stored every module for clerk as allowed.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM ZlUserModule WHERE UserCode='clerk' AND CanPop=1")),
             int(Seed::funModules().size()));

    // Clearing touches the tree only.
    m_prompter->clear();
    page->btnClean->click();
    QVERIFY(m_prompter->entries.isEmpty());
    QVERIFY(checkedNodes(page->TVQX).isEmpty());
    // No clerk row was set back to 0 by the clear, so the stored rights are untouched.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM ZlUserModule WHERE UserCode='clerk' AND CanPop=0")),
             0);

    // Editing himself is allowed.
    QString edited;
    // The callback records the code in the dialog that btnMod opens, which shows it opened on
    // clerk himself.
    ModalDriver driver(
        [&](QDialog *d) { edited = d->findChild<QLineEdit *>(QStringLiteral("edtCode"))->text(); });
    page->btnMod->click();
    QCOMPARE(edited, QStringLiteral("clerk"));
}

void TestOperators::saveRightsRoundTrip()
{
    TfrmUserManager *page = openPage();
    QVERIFY(selectOperator(page, QStringLiteral("clerk")));
    node(page->TVQX, QStringLiteral("系统操作员管理"))->setCheckState(0, Qt::Checked);
    node(page->TVQX, QStringLiteral("删除操作员"))->setCheckState(0, Qt::Checked);

    // The answer is no: only the question is logged and nothing is stored.
    m_prompter->yesNoAnswers = {false};
    page->btnSave->click();
    QCOMPARE(m_prompter->log(), QStringList{QStringLiteral("系统询问|确定要更改用户：王小二 的权限吗？")});
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM ZlUserModule WHERE UserCode='clerk' AND CanPop=1")),
             0);

    m_prompter->clear();
    m_prompter->yesNoAnswers = {true};
    page->btnSave->click();
    QCOMPARE(m_prompter->log().last(),
             QStringLiteral("友情提示|操作员权限已分配成功，该操作员在下次登陆系统后设置方可生效。"));
    // The checked parent node is stored as module mmOperMan.
    QCOMPARE(canPop(QStringLiteral("clerk"), QStringLiteral("mmOperMan")), 1);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM ZlUserModule WHERE UserCode='clerk' AND CanPop=1")),
             2);
    // The second checked node, 删除操作员, is stored as btnDel under key 103. Together with mmOperMan
    // these are the two allowed rows.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM ZlUserModule WHERE UserCode='clerk' AND CanPop=1 AND "
                                  "ModuleEnName='btnDel' AND UpKey=103")),
             1);

    // Away and back: the tree shows what was stored.
    QVERIFY(selectOperator(page, QStringLiteral("ops2")));
    QVERIFY(checkedNodes(page->TVQX).isEmpty());
    QVERIFY(selectOperator(page, QStringLiteral("clerk")));
    QCOMPARE(checkedNodes(page->TVQX),
             (QStringList{QStringLiteral("系统操作员管理"), QStringLiteral("删除操作员")}));
}

void TestOperators::treeFollowsTheSharedList()
{
    TfrmUserManager *page = openPage();
    QVERIFY(selectOperator(page, QStringLiteral("clerk")));
    // The select-all is left unsaved on purpose.
    page->btnSelectAll->click();
    // Reopened elsewhere on the same operator: the unsaved checks stay.
    QVERIFY(dm->dsQryUser->reopen(QStringLiteral("UserCode")));
    // Lets the page handle anything queued by the list change before the tree is read.
    QCoreApplication::processEvents();
    QCOMPARE(checkedNodes(page->TVQX).size(), nodeCount(page->TVQX));
    QCOMPARE(currentGridCode(page->DBGrid), QStringLiteral("clerk"));

    // Moved elsewhere: grid and tree go along, and a save writes what the
    // tree shows to the operator it shows.
    QVERIFY(dm->dsQryUser->locate(QStringLiteral("UserCode"), QStringLiteral("ops2")));
    QCoreApplication::processEvents();
    QCOMPARE(currentGridCode(page->DBGrid), QStringLiteral("ops2"));
    QVERIFY(checkedNodes(page->TVQX).isEmpty());
    node(page->TVQX, QStringLiteral("锁定系统"))->setCheckState(0, Qt::Checked);
    m_prompter->yesNoAnswers = {true};
    page->btnSave->click();
    QCOMPARE(m_prompter->log().first(), QStringLiteral("系统询问|确定要更改用户：赵六 的权限吗？"));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM ZlUserModule WHERE UserCode='ops2' AND CanPop=1")),
             1);
    QCOMPARE(canPop(QStringLiteral("ops2"), QStringLiteral("mmLock")), 1);
    // clerk's select-all was never saved, so he still has no allowed row.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM ZlUserModule WHERE UserCode='clerk' AND CanPop=1")),
             0);
}

void TestOperators::deleteOperator()
{
    TfrmUserManager *page = openPage();
    QVERIFY(selectOperator(page, QStringLiteral("clerk")));
    // Answered no, the delete asks once and removes nothing.
    m_prompter->yesNoAnswers = {false};
    page->btnDel->click();
    QCOMPARE(m_prompter->log(),
             QStringList{QStringLiteral("系统询问|确定要从系统中删除操作员：王小二 吗？")});
    QCOMPARE(userCount(), 3);

    m_prompter->clear();
    m_prompter->yesNoAnswers = {true};
    page->btnDel->click();
    QCOMPARE(m_prompter->log(), (QStringList{QStringLiteral("系统询问|确定要从系统中删除操作员：王小二 吗？"),
                                             QStringLiteral("友情提示|已成功删除该操作员。")}));
    QVERIFY(!UserStore::findUser(QStringLiteral("clerk")));
    // Deleting removes the operator's module rows, and only his: ops2 keeps a full set.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM ZlUserModule WHERE UserCode='clerk'")), 0);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM ZlUserModule WHERE UserCode='ops2'")),
             int(Seed::funModules().size()));
    QVERIFY(!gridCodes(page->DBGrid).contains(QStringLiteral("clerk")));
    // The grid and the tree stand on the same operator again.
    const QString current = dm->dsQryUser->text(QStringLiteral("UserCode"));
    QCOMPARE(currentGridCode(page->DBGrid), current);
    // The tree is empty unless the list landed on admin, who has every node checked. For example,
    // on admin both sides are false.
    QCOMPARE(checkedNodes(page->TVQX).isEmpty(), current != QLatin1String("admin"));
}

void TestOperators::deleteWhileTheConnectionIsBusy()
{
    TfrmUserManager *page = openPage();
    QVERIFY(selectOperator(page, QStringLiteral("clerk")));
    {
        // A second transaction on the same connection makes it busy for the delete.
        Transaction other(dm->ADOCon());
        QVERIFY(other.begin());
        m_prompter->yesNoAnswers = {true};
        page->btnDel->click();
    }
    // Busy connection: the confirmation, then the busy warning, then the failure notice. The
    // operator and all his module rows remain.
    QCOMPARE(m_prompter->log(), (QStringList{QStringLiteral("系统询问|确定要从系统中删除操作员：王小二 吗？"),
                                             QStringLiteral("系统警告|系统正忙。。。请稍后再试。"),
                                             QStringLiteral("错误提示|删除失败，请重试。")}));
    QVERIFY(UserStore::findUser(QStringLiteral("clerk")));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM ZlUserModule WHERE UserCode='clerk'")),
             int(Seed::funModules().size()));
}

void TestOperators::pageButtonsFollowTheRights()
{
    // clerk is given only the edit right, under mmOperMan.
    QVERIFY(setRight(QStringLiteral("clerk"), QStringLiteral("btnMod"), 1, QStringLiteral("mmOperMan")));
    loginAs(QStringLiteral("clerk"));
    TfrmUserManager *page = openPage();
    QVERIFY(page->btnMod->isEnabled());
    QVERIFY(page->btnClose->isEnabled());
    // The column chooser is no right of its own.
    QVERIFY(page->btnSet->isEnabled());
    // Every button without a right is disabled for clerk.
    for (QToolButton *b : {page->btnAdd, page->btnDel, page->btnSave, page->btnSelectAll, page->btnClean})
        QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));

    // Reached some other way, the operation still refuses.
    QVERIFY(selectOperator(page, QStringLiteral("clerk")));
    // Calling the slots directly, past the disabled buttons, still ends in the rights refusal.
    // Save refuses before asking anything.
    page->btnSelectAllClick();
    page->btnSaveClick();
    const QString refused = QStringLiteral("系统警告|您没有此项操作的权限，请联系系统管理员。");
    QCOMPARE(m_prompter->log(), (QStringList{refused, refused}));
    // Only the single granted right is checked, so the refused select-all changed nothing.
    QVERIFY(checkedNodes(page->TVQX).size() == 1); // btnMod only
}

void TestOperators::emptyList()
{
    // Every operator row is deleted, admin included, so the page opens on an empty list.
    QVERIFY(exec(QStringLiteral("DELETE FROM ZlUserInfo")));
    TfrmUserManager *page = openPage();
    QCOMPARE(page->DBGrid->rowCount(), 0);
    QVERIFY(page->DBGrid->isShowingEmptyText());
    // With no row selected, edit and delete each warn, each with a message of its own.
    page->btnMod->click();
    page->btnDel->click();
    QCOMPARE(m_prompter->log(), (QStringList{QStringLiteral("系统警告|请选中列表中的用户。"),
                                             QStringLiteral("系统警告|请选择一个操作员。")}));
}

void TestOperators::addAndEditFromThePage()
{
    TfrmUserManager *page = openPage();
    // Held in a unique_ptr so the driver can be replaced for the edit step below.
    auto driver = std::make_unique<ModalDriver>([](QDialog *d) {
        // Fills the add dialog as a user would and saves. Both password fields stay empty, so they
        // match.
        d->findChild<QLineEdit *>(QStringLiteral("edtCode"))->setText(QStringLiteral("w3"));
        d->findChild<QLineEdit *>(QStringLiteral("edtName"))->setText(QStringLiteral("吴三"));
        d->findChild<QComboBox *>(QStringLiteral("cbbWen"))->setCurrentIndex(0);
        d->findChild<QLineEdit *>(QStringLiteral("edtTi"))->setText(QStringLiteral("某人"));
        d->findChild<QPushButton *>(QStringLiteral("btnSave"))->click();
    });
    page->btnAdd->click();
    QCOMPARE(m_prompter->log(),
             QStringList{QStringLiteral("友情提示|添加用户成功，请返回用户帐户管理界面赋予该用户权限。")});
    // After the add, the grid, the shared list and the tree all stand on the new operator, whose
    // modules show unchecked.
    QVERIFY(gridCodes(page->DBGrid).contains(QStringLiteral("w3")));
    QCOMPARE(dm->dsQryUser->text(QStringLiteral("UserCode")), QStringLiteral("w3"));
    QCOMPARE(currentGridCode(page->DBGrid), QStringLiteral("w3"));
    QCOMPARE(nodeCount(page->TVQX), int(Seed::funModules().size()));
    QVERIFY(checkedNodes(page->TVQX).isEmpty());

    m_prompter->clear();
    QVERIFY(selectOperator(page, QStringLiteral("ops2")));
    // The new driver renames whatever operator the edit dialog opens on; it must be ops2, the
    // selected row.
    driver = std::make_unique<ModalDriver>([](QDialog *d) {
        d->findChild<QLineEdit *>(QStringLiteral("edtName"))->setText(QStringLiteral("赵六六"));
        d->findChild<QPushButton *>(QStringLiteral("btnSave"))->click();
    });
    page->btnMod->click();
    QCOMPARE(m_prompter->log(),
             QStringList{QStringLiteral("友情提示|修改用户成功，请您记住该用户的新信息。")});
    QCOMPARE(dm->dsQryUser->text(QStringLiteral("UserCode")), QStringLiteral("ops2"));
    // The shared list stays on ops2 and shows the new name.
    QCOMPARE(dm->dsQryUser->text(QStringLiteral("UserName")), QStringLiteral("赵六六"));

    // The page closes itself and says so.
    QSignalSpy closed(page, &TfrmUserManager::closed);
    page->btnClose->click();
    QCOMPARE(closed.count(), 1);
    // The page deletes itself later, through the event loop, so QTRY_VERIFY spins the loop until
    // the QPointer is null.
    QTRY_VERIFY(m_page.isNull());
}

void TestOperators::titleSortKeepsTheTreeOnTheSelectedOperator()
{
    // Rights that tell the three operators apart in the tree.
    QVERIFY(setRight(QStringLiteral("clerk"), QStringLiteral("mmOperMan"), 1));
    QVERIFY(setRight(QStringLiteral("clerk"), QStringLiteral("mmLock"), 1));
    TfrmUserManager *page = openPage();
    const int allRights = int(Seed::funModules().size());
    QVERIFY(selectOperator(page, QStringLiteral("clerk")));
    QCOMPARE(checkedNodes(page->TVQX),
             (QStringList{QStringLiteral("系统操作员管理"), QStringLiteral("锁定系统")}));
    // Checked but not saved; the sort must not lose it.
    node(page->TVQX, QStringLiteral("删除操作员"))->setCheckState(0, Qt::Checked);
    // Expected in pre-order: 删除操作员 is a child of 系统操作员管理, and 锁定系统 comes after that subtree.
    const QStringList clerkRights{QStringLiteral("系统操作员管理"), QStringLiteral("删除操作员"),
                                  QStringLiteral("锁定系统")};

    // A title click sorts text descending first; the grid, the list and the
    // tree stay on the operator, unsaved checks included.
    clickTitle(page->DBGrid, QStringLiteral("UserCode"));
    // The first title click sorts descending.
    QCOMPARE(page->DBGrid->sortColumn(), page->DBGrid->columnIndex(QStringLiteral("UserCode")));
    QCOMPARE(page->DBGrid->sortOrder(), Qt::DescendingOrder);
    QCOMPARE(gridCodes(page->DBGrid),
             (QStringList{QStringLiteral("ops2"), QStringLiteral("clerk"), QStringLiteral("admin")}));
    bool moved = false;
    // True as soon as any shown row maps to a different source row. This shows the sort reorders
    // the view, not the query.
    for (int row = 0; row < page->DBGrid->rowCount(); ++row)
        moved = moved || page->DBGrid->sourceRow(row) != row;
    QVERIFY2(moved, "the sort must put rows where the query did not");
    QCOMPARE(currentGridCode(page->DBGrid), QStringLiteral("clerk"));
    QCOMPARE(dm->dsQryUser->text(QStringLiteral("UserCode")), QStringLiteral("clerk"));
    QCOMPARE(checkedNodes(page->TVQX), clerkRights);

    // Saving after the sort writes to the operator shown.
    m_prompter->yesNoAnswers = {true};
    page->btnSave->click();
    QCOMPARE(m_prompter->log().first(), QStringLiteral("系统询问|确定要更改用户：王小二 的权限吗？"));
    // The save after sorting reaches clerk with all three checks (two stored, one unsaved) and
    // leaves ops2 untouched.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM ZlUserModule WHERE UserCode='clerk' AND CanPop=1")),
             3);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM ZlUserModule WHERE UserCode='ops2' AND CanPop=1")),
             0);

    // Every row clicked in the sorted grid shows the rights of the operator
    // in that row, not of the row at that place in the query.
    for (const QString &code : gridCodes(page->DBGrid)) {
        QVERIFY2(selectOperator(page, code), qPrintable(code));
        const QStringList checked = checkedNodes(page->TVQX);
        if (code == QLatin1String("admin"))
            QCOMPARE(checked.size(), allRights);
        else if (code == QLatin1String("clerk"))
            QCOMPARE(checked, clerkRights);
        else
            QVERIFY2(checked.isEmpty(), qPrintable(code));
    }

    // The keyboard moves through the rows as they are shown.
    QVERIFY(selectOperator(page, QStringLiteral("ops2")));
    // Down from ops2 goes to the next shown row, clerk; the list and the tree follow the keyboard
    // too.
    QTest::keyClick(page->DBGrid->view(), Qt::Key_Down);
    QCOMPARE(currentGridCode(page->DBGrid), QStringLiteral("clerk"));
    QCOMPARE(dm->dsQryUser->text(QStringLiteral("UserCode")), QStringLiteral("clerk"));
    QCOMPARE(checkedNodes(page->TVQX), clerkRights);

    // A second click reverses the order and still keeps the operator.
    clickTitle(page->DBGrid, QStringLiteral("UserCode"));
    QCOMPARE(page->DBGrid->sortOrder(), Qt::AscendingOrder);
    QCOMPARE(gridCodes(page->DBGrid),
             (QStringList{QStringLiteral("admin"), QStringLiteral("clerk"), QStringLiteral("ops2")}));
    QCOMPARE(currentGridCode(page->DBGrid), QStringLiteral("clerk"));
    QCOMPARE(checkedNodes(page->TVQX), clerkRights);
}

void TestOperators::layoutIsRememberedAcrossOpenings()
{
    // Path of the layout file for this form; each fresh home starts without one.
    const QString file = GridLayoutFile(QStringLiteral("frmUserManager"));
    QVERIFY(!QFileInfo::exists(file));
    TfrmUserManager *page = openPage();
    QHeaderView *header = page->DBGrid->header();
    // Maps a field to its header section through the grid column.
    const auto section = [&](const char *field) {
        return page->DBGrid->sourceColumn(page->DBGrid->columnIndex(QString::fromLatin1(field)));
    };
    // No layout yet: every column 100 pixels wide.
    for (const char *field : {"UserCode", "UserName", "UseState", "UserNote"})
        QCOMPARE(header->sectionSize(section(field)), 100);

    // Hidden through the chooser, at once.
    {
        // Unchecks the description column in the chooser and saves.
        ModalDriver driver([](QDialog *d) {
            auto *list = d->findChild<QTableWidget *>(QStringLiteral("lView"));
            for (int row = 0; row < list->rowCount(); ++row)
                if (list->item(row, 1)->text() == QStringLiteral("操作员描述"))
                    list->item(row, 0)->setCheckState(Qt::Unchecked);
            d->findChild<QPushButton *>(QStringLiteral("btnSave"))->click();
        });
        // Yes answers the chooser's question to apply the column settings; the change shows at
        // once.
        m_prompter->yesNoAnswers = {true};
        page->btnSet->click();
        QCOMPARE(driver.runs(), 1);
    }
    QCOMPARE(m_prompter->log(), (QStringList{QStringLiteral("系统询问|确定要设置当前的列参数吗？"),
                                             QStringLiteral("友情提示|设置成功。")}));
    QCOMPARE(shownTitles(page->DBGrid), ListTitles.first(3));
    // Dragged and widened as the operator does it on the titles.
    header->moveSection(header->visualIndex(section("UserName")), 0);
    header->resizeSection(section("UseState"), 150);
    QCOMPARE(shownTitles(page->DBGrid),
             (QStringList{QStringLiteral("操作员名称"), QStringLiteral("操作员编码"),
                          QStringLiteral("使用状态")}));

    // Closing must write the layout without asking anything.
    m_prompter->clear();
    page->btnClose->click();
    QTRY_VERIFY(m_page.isNull());
    QVERIFY(m_prompter->entries.isEmpty());
    // Only the list's columns are written.
    QStringList keys = IniFile(file).keys(QStringLiteral("DBGridParams"));
    for (QString &key : keys)
        key = key.toLower();
    keys.sort();
    QCOMPARE(keys, (QStringList{QStringLiteral("usercode"), QStringLiteral("username"),
                                QStringLiteral("usernote"), QStringLiteral("usestate")}));

    // A new page reads the layout back: the order, the 150 width, the default 100 width and the
    // hidden description.
    page = openPage();
    header = page->DBGrid->header();
    QCOMPARE(shownTitles(page->DBGrid),
             (QStringList{QStringLiteral("操作员名称"), QStringLiteral("操作员编码"),
                          QStringLiteral("使用状态")}));
    QCOMPARE(header->sectionSize(section("UseState")), 150);
    QCOMPARE(header->sectionSize(section("UserCode")), 100);
    const int note = page->DBGrid->columnIndex(QStringLiteral("UserNote"));
    QVERIFY(!page->DBGrid->columns().at(note).visible);
    QVERIFY(header->isSectionHidden(section("UserNote")));
    // The rearranged grid still drives the tree.
    QVERIFY(selectOperator(page, QStringLiteral("admin")));
    QCOMPARE(checkedNodes(page->TVQX).size(), int(Seed::funModules().size()));
    QVERIFY(selectOperator(page, QStringLiteral("ops2")));
    QVERIFY(checkedNodes(page->TVQX).isEmpty());
}

void TestOperators::columnChooserOffersOnlyTheListColumns_data()
{
    QTest::addColumn<bool>("fromPopup");
    QTest::addColumn<bool>("layoutNamesHiddenFields");

    // The chooser is opened from the toolbar, from the grid's right-click menu, or over a layout
    // file that names the hidden fields.
    QTest::newRow("toolbar button") << false << false;
    QTest::newRow("grid right-click") << true << false;
    QTest::newRow("layout file naming the hidden fields") << false << true;
}

void TestOperators::columnChooserOffersOnlyTheListColumns()
{
    QFETCH(bool, fromPopup);
    QFETCH(bool, layoutNamesHiddenFields);
    // The file puts the password, question and answer ahead of UserCode; the page must still keep
    // them out of the grid and the chooser.
    if (layoutNamesHiddenFields) {
        // A layout file that claims the password, question and answer as
        // shown columns in front.
        IniFile ini(GridLayoutFile(QStringLiteral("frmUserManager")));
        ini.beginUpdate();
        ini.writeString(QStringLiteral("DBGridParams"), QStringLiteral("UserPassWord"),
                        QStringLiteral("0,80,1"));
        ini.writeString(QStringLiteral("DBGridParams"), QStringLiteral("UserWenTi"),
                        QStringLiteral("1,80,1"));
        ini.writeString(QStringLiteral("DBGridParams"), QStringLiteral("UserDaan"), QStringLiteral("2,80,1"));
        ini.writeString(QStringLiteral("DBGridParams"), QStringLiteral("UserCode"), QStringLiteral("3,90,1"));
        // endUpdate writes the file; errorString says why when it fails.
        QVERIFY2(ini.endUpdate(), qPrintable(ini.errorString()));
    }
    TfrmUserManager *page = openPage();
    // Even with that file, the grid shows just the four list titles.
    QCOMPARE(shownTitles(page->DBGrid), ListTitles);

    QStringList offered;
    int ticked = 0;
    // Records every title offered and how many are ticked, then cancels.
    ModalDriver driver([&](QDialog *d) {
        auto *list = d->findChild<QTableWidget *>(QStringLiteral("lView"));
        for (int row = 0; row < list->rowCount(); ++row) {
            offered << list->item(row, 1)->text();
            ticked += list->item(row, 0)->checkState() == Qt::Checked ? 1 : 0;
        }
        d->findChild<QPushButton *>(QStringLiteral("btnCancel"))->click();
    });
    if (fromPopup) {
        QWidget *viewport = page->DBGrid->view()->viewport();
        const QPoint at(10, 5);
        // A mouse context-menu event on the viewport opens the page's popup menu.
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &event);
        // The popup may appear after the event returns, so the check waits for it.
        QTRY_VERIFY(page->PopupMenu->isVisible());
        QAction *item = nullptr;
        for (QAction *a : page->PopupMenu->actions())
            if (a->objectName() == QLatin1String("N1"))
                item = a;
        QVERIFY(item);
        QCOMPARE(item->text(), QStringLiteral("表格列设置"));
        // The menu is closed before its action is triggered, as a click on the item would leave
        // it.
        page->PopupMenu->hide();
        item->trigger();
    } else {
        page->btnSet->click();
    }
    QCOMPARE(driver.runs(), 1);
    QCOMPARE(offered, ListTitles);
    QCOMPARE(ticked, 4);
    // No grid column, hidden or not, is bound to the password, question or answer field.
    // startsWith also covers names that extend UserPassWord.
    for (const DBGrid::Column &c : page->DBGrid->columns())
        QVERIFY2(!c.fieldName.startsWith(QLatin1String("UserPassWord"), Qt::CaseInsensitive) &&
                     c.fieldName.compare(QLatin1String("UserWenTi"), Qt::CaseInsensitive) != 0 &&
                     c.fieldName.compare(QLatin1String("UserDaan"), Qt::CaseInsensitive) != 0,
                 qPrintable(c.fieldName));
    // Cancelled: nothing asked, nothing changed.
    QVERIFY(m_prompter->entries.isEmpty());
    QCOMPARE(shownTitles(page->DBGrid), ListTitles);
}

// Creates the application object and runs every slot above. The moc include is needed because a
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestOperators)
#include "tst_operators.moc"
