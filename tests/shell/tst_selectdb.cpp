/*
 * Tests the account-set chooser (TfrmSelectDB) and the new-set dialog (TfrmAddDB) against a
 * temporary installation that init() builds afresh for each test. Message boxes go to a
 * ScriptedPrompter, and tests compare its log of "caption|text" entries. Queued answers in the
 * prompter stand in for the operator's replies. Modal dialogs are driven by ModalDriver callbacks,
 * which act on the dialog once it is shown. Helper functions open the SQLite catalogue
 * data/MultiDB.db through their own connections, to seed rows, break the catalogue or read it
 * back. The two macros split the tests into single-user (SQLite) and network (Postgres) cases, and
 * each macro skips the case that does not match TestBackend.
 */
#include "accountsets.h"
#include "adddb.h"
#include "dbgrid.h"
#include "inifile.h"
#include "installation.h"
#include "modaldriver.h"
#include "passwordhash.h"
#include "prompter.h"
#include "selectdb.h"
#include "serversetup.h"
#include "startup.h"
#include "sysvar.h"
#include "tdm.h"
#include "testhome.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QTcpServer>
#include <QTimer>
#include <QUuid>
#include <QtTest>

#include <functional>

namespace {

using ModalTest::ModalDriver;

// Runs one SQL statement on the catalogue to set up a case. On failure QVERIFY records it and
// returns from this helper only, so the calling test keeps running. The inner block destroys the
// query and the database handle before removeDatabase, so the connection is no longer in use when
// it is removed.
void onCatalogue(const QString &sql)
{
    // A UUID in the connection name gives each call its own registration, so it does not replace
    // or close any named connection that the code under test holds.
    const QString name = QStringLiteral("inspect-") + QUuid::createUuid().toString(QUuid::Id128);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(SysVar.AppPath + QStringLiteral("data/MultiDB.db"));
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY2(q.exec(sql), qPrintable(q.lastError().text()));
        // Releasing the statement before close() keeps the query from holding on to the closed
        // connection.
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// Returns the DBPwd column stored for the named set, or an empty string if the file cannot be
// opened, the query fails or no row matches. Tests pass the value to PasswordHash::verify, so it
// is the stored form of the password, not the typed text.
QString storedPassword(const QString &setName)
{
    QString out;
    const QString name = QStringLiteral("inspect-") + QUuid::createUuid().toString(QUuid::Id128);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(SysVar.AppPath + QStringLiteral("data/MultiDB.db"));
        if (db.open()) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("SELECT DBPwd FROM MultiDBTable WHERE DBName = :n"));
            q.bindValue(QStringLiteral(":n"), setName);
            if (q.exec() && q.next())
                out = q.value(0).toString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return out;
}

// Returns -1 when the catalogue cannot be opened or counted. An empty but readable table gives 0,
// so the two cases stay apart.
int catalogueRows()
{
    int n = -1;
    const QString name = QStringLiteral("inspect-") + QUuid::createUuid().toString(QUuid::Id128);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(SysVar.AppPath + QStringLiteral("data/MultiDB.db"));
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("SELECT count(*) FROM MultiDBTable")) && q.next())
                n = q.value(0).toInt();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return n;
}

// The sorted names of the data folder, hidden files included. Comparing one snapshot taken before
// an action with one taken after proves that no set file was created or left behind.
QStringList dataFiles()
{
    // Hidden files are listed as well, so a leftover hidden or partial file would also show up as
    // a difference.
    QStringList files = QDir(SysVar.AppPath + QStringLiteral("data")).entryList(QDir::Files | QDir::Hidden);
    files.sort();
    return files;
}

// First-column texts in the grid's row order, which is the order that cellText and rowCount use.
QStringList gridNames(const TfrmSelectDB &chooser)
{
    QStringList out;
    for (int row = 0; row < chooser.DBGrid1->rowCount(); ++row)
        out << chooser.DBGrid1->cellText(row, 0);
    return out;
}

// Row index of a name in the grid, or -1 if the name is absent. The cast narrows the qsizetype
// that indexOf returns.
int rowOf(const TfrmSelectDB &chooser, const QString &name)
{
    return int(gridNames(chooser).indexOf(name));
}

} // namespace

// The do/while(false) wrapper makes each macro one statement that needs a trailing semicolon.
// QSKIP ends the current test function at once.
#define SINGLE_USER_ONLY()                                                                                   \
    do {                                                                                                     \
        if (TestBackend::isPostgres())                                                                       \
            QSKIP("single-user edition only");                                                               \
    } while (false)
#define SERVER_ONLY()                                                                                        \
    do {                                                                                                     \
        if (!TestBackend::isPostgres())                                                                      \
            QSKIP("network edition only");                                                                   \
    } while (false)

// The slots run in QtTest order: initTestCase once, then init, the test and cleanup around every
// test function. Data-driven tests also run init and cleanup around each data row.
class TestSelectDB : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void chooserLayout();
    void enterTheChosenSet();
    void leavingWithoutASet();
    void emptyListAndEmptyName();
    void newSetThroughTheDialog();
    void newSetRefusals_data();
    void newSetRefusals();
    void newSetPasswordAndFailure();
    void newSetEnterMovesOn();
    void deleteSet();
    void changeSetPassword();
    void catalogueFailures();
    void serverUnreachable();
    void startupShowsTheChooser_data();
    void startupShowsTheChooser();
    void networkEditionListsTheServer();

private:
    // A fresh temporary installation for each test; SysVar.AppPath points into it.
    std::unique_ptr<TestHome> m_home;
    // Captures every message and input box, and feeds queued yes/no and text answers.
    std::unique_ptr<ScriptedPrompter> m_prompter;
    // Counts calls of Tdm::netConfigHook, which init() installs in place of the server
    // configuration step.
    int m_netConfigRuns = 0;
};

void TestSelectDB::initTestCase()
{
    // Checked once for the whole class, before any test runs.
    MVSALE_REQUIRE_BACKEND();
}

void TestSelectDB::init()
{
    m_prompter = std::make_unique<ScriptedPrompter>();
    m_home = std::make_unique<TestHome>();
    QVERIFY2(m_home->isValid(), qPrintable(m_home->error()));
    // Reset SysVar before filling it in, so a name, path or switch from an earlier test cannot
    // carry over.
    SysVar = TSysVar();
    SysVar.AppPath = m_home->appPath();
    // The network edition is chosen for the Postgres backend and the single-user edition
    // otherwise.
    SysVar.DBType = TestBackend::isPostgres() ? SwitchOn : SwitchOff;
    SysVar.MultiDB = SwitchOn;
    m_netConfigRuns = 0;
    // The lambda captures this. cleanup() clears the hook first, so nothing can call the lambda
    // after the test ends.
    Tdm::netConfigHook = [this] { ++m_netConfigRuns; };
}

void TestSelectDB::cleanup()
{
    // Cleared before the members go away, so the lambda no longer points at freed test state.
    Tdm::netConfigHook = nullptr;
    m_home.reset();
    m_prompter.reset();
    // Leaves default globals behind for whatever runs next.
    SysVar = TSysVar();
}

// A fresh chooser on the default installation: it is not yet entered and not failed, and it has
// raised no message. The test also checks the fixed buttons and grid columns and the single
// default set.
void TestSelectDB::chooserLayout()
{
    SINGLE_USER_ONLY();
    TfrmSelectDB chooser;
    QCOMPARE(chooser.objectName(), QStringLiteral("frmSelectDB"));
    QCOMPARE(chooser.windowTitle(), QStringLiteral("账套文件管理"));
    QVERIFY(!chooser.CanLogin());
    QVERIFY(!chooser.hasFailed());
    QVERIFY(m_prompter->entries.isEmpty());

    const QList<std::pair<const char *, QString>> buttons = {{"btnIn", QStringLiteral("登陆当前账套")},
                                                             {"btnNew", QStringLiteral("建立新的账套")},
                                                             {"btnDel", QStringLiteral("删除选中账套")},
                                                             {"btnMod", QStringLiteral("修改账套密码")},
                                                             {"btnClose", QStringLiteral("退出系统")}};
    // Each button is looked up by object name. A missing name fails through QVERIFY2, with the
    // name as the message, before its text is read.
    for (const auto &[name, text] : buttons) {
        auto *b = chooser.findChild<QPushButton *>(QString::fromLatin1(name));
        QVERIFY2(b, name);
        QCOMPARE(b->text(), text);
        QVERIFY2(!b->isHidden(), name);
    }
    QVERIFY(chooser.btnIn->isDefault());
    QVERIFY(chooser.findChild<QLabel *>(QStringLiteral("imgBanner")));

    auto *grid = chooser.findChild<DBGrid *>(QStringLiteral("DBGrid1"));
    QVERIFY(grid);
    QCOMPARE(grid->columnCount(), 3);
    const QStringList titles = {QStringLiteral("账套名称"), QStringLiteral("建立时间"),
                                QStringLiteral("账套说明")};
    const QList<int> widths = {80, 130, 235};
    for (int c = 0; c < 3; ++c) {
        QCOMPARE(grid->columns().at(c).title(), titles.at(c));
        QCOMPARE(grid->columns().at(c).width, widths.at(c));
    }
    QCOMPARE(grid->view()->selectionBehavior(), QAbstractItemView::SelectRows);
    // The highlight colours are compared exactly, so any change to the grid's palette setup shows
    // up here.
    QCOMPARE(grid->view()->palette().color(QPalette::Active, QPalette::Highlight), QColor(244, 245, 252));
    QCOMPARE(grid->view()->palette().color(QPalette::Active, QPalette::HighlightedText), QColor(Qt::black));

    // The installation's default set, its creation time and note.
    QCOMPARE(grid->rowCount(), 1);
    QCOMPARE(grid->cellText(0, 0), Installation::DefaultSetName);
    // Any valid time in this format passes, because the creation time depends on when the
    // installation was made.
    QVERIFY(QDateTime::fromString(grid->cellText(0, 1), QStringLiteral("yyyy-MM-dd HH:mm:ss")).isValid());
    QCOMPARE(grid->cellText(0, 2), QStringLiteral("系统默认账套"));
    QCOMPARE(chooser.currentName(), Installation::DefaultSetName);

    // Fixed size.
    chooser.show();
    // Compared after show(), once the layout is in place; equal minimum and maximum sizes mean the
    // window cannot be resized.
    QCOMPARE(chooser.minimumSize(), chooser.maximumSize());
}

// Three ways to enter a set: the button inside exec(), a double click on a row, and Return on the
// list. Each stores the chosen name in SysVar.DBName.
void TestSelectDB::enterTheChosenSet()
{
    SINGLE_USER_ONLY();
    QString error;
    QVERIFY2(AccountSets::create(QStringLiteral("分公司"), QString(), QString(), &error), qPrintable(error));
    QVERIFY2(AccountSets::create(QStringLiteral("总部"), QString(), QString(), &error), qPrintable(error));

    {
        // The button.
        TfrmSelectDB chooser;
        // The two sets are created in order, so the grid lists the default first, then these two.
        // Source row 1 below is therefore the first created set.
        QCOMPARE(gridNames(chooser), (QStringList{Installation::DefaultSetName, QStringLiteral("分公司"),
                                                  QStringLiteral("总部")}));
        chooser.DBGrid1->setCurrentSourceRow(1);
        // The callback runs once exec() has shown the dialog. A click on btnIn accepts it, so
        // exec() returns Accepted.
        ModalDriver driver([](QDialog *d) { d->findChild<QPushButton *>(QStringLiteral("btnIn"))->click(); });
        QCOMPARE(chooser.exec(), int(QDialog::Accepted));
        QVERIFY(chooser.CanLogin());
        QCOMPARE(SysVar.DBName, QStringLiteral("分公司"));
    }
    {
        // A double click on a row.
        TfrmSelectDB chooser;
        chooser.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chooser));
        QTableView *view = chooser.DBGrid1->view();
        const QRect cell = view->visualRect(view->model()->index(2, 0));
        // The single click makes row 2 current before the double click. The double click must then
        // enter that set and hide the window.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
        QVERIFY(chooser.CanLogin());
        QCOMPARE(SysVar.DBName, QStringLiteral("总部"));
        QVERIFY(!chooser.isVisible());
    }
    {
        // Enter on the list.
        TfrmSelectDB chooser;
        chooser.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chooser));
        // Activation and focus make sure the key event reaches the view. With no row changed, the
        // current row is 0, the default set, and Return enters it.
        chooser.activateWindow();
        chooser.DBGrid1->view()->setFocus();
        QTest::keyClick(chooser.DBGrid1->view(), Qt::Key_Return);
        QVERIFY(chooser.CanLogin());
        QCOMPARE(SysVar.DBName, Installation::DefaultSetName);
    }
    QVERIFY(m_prompter->entries.isEmpty());
}

// The loop covers two cases, the close button and closing the window. Both must reject and leave
// the DBName sentinel untouched.
void TestSelectDB::leavingWithoutASet()
{
    SINGLE_USER_ONLY();
    for (const bool byButton : {true, false}) {
        SysVar.DBName = QStringLiteral("unchanged");
        TfrmSelectDB chooser;
        ModalDriver driver([byButton](QDialog *d) {
            if (byButton)
                d->findChild<QPushButton *>(QStringLiteral("btnClose"))->click();
            else
                d->close();
        });
        QCOMPARE(chooser.exec(), int(QDialog::Rejected));
        QVERIFY(!chooser.CanLogin());
        QCOMPARE(SysVar.DBName, QStringLiteral("unchanged"));
    }
    QVERIFY(m_prompter->entries.isEmpty());
}

// First an empty catalogue, where each of the three buttons reports that no set exists. Then a
// single row whose name is only blanks, where each button asks for a set to be chosen. In both
// cases nothing is entered.
void TestSelectDB::emptyListAndEmptyName()
{
    SINGLE_USER_ONLY();
    onCatalogue(QStringLiteral("DELETE FROM MultiDBTable"));
    {
        TfrmSelectDB chooser;
        QCOMPARE(chooser.rowCount(), 0);
        QVERIFY(!chooser.hasFailed());
        chooser.btnIn->click();
        chooser.btnDel->click();
        chooser.btnMod->click();
        // The enter button reports an error, while delete and change-password give warnings. The
        // log keeps the order of the clicks.
        QCOMPARE(m_prompter->log(),
                 (QStringList{"错误提示|当前没有账套信息，不能进入系统。", "系统警告|当前没有账套信息。",
                              "系统警告|当前没有账套信息。"}));
        QVERIFY(!chooser.CanLogin());
    }
    m_prompter->clear();
    // A blank name still counts as a row (rowCount 1), yet the buttons treat it as if no set were
    // selected.
    onCatalogue(
        QStringLiteral("INSERT INTO MultiDBTable (DBName, DBData, DBPwd, DBNote) VALUES ('  ', '', '', '')"));
    {
        TfrmSelectDB chooser;
        QCOMPARE(chooser.rowCount(), 1);
        chooser.btnIn->click();
        chooser.btnDel->click();
        chooser.btnMod->click();
        QCOMPARE(m_prompter->log(),
                 (QStringList{"系统警告|请选择一个账套。", "系统警告|请在列表中选择一个账套。",
                              "系统警告|请选择一个账套。"}));
        QVERIFY(!chooser.CanLogin());
    }
}

// btnNew opens TfrmAddDB modally. The callback checks the dialog's texts and that the password box
// is hidden, then types a name and a note with blanks around them. The new set must appear trimmed
// and be current, have its file, and carry the default password in hashed form.
void TestSelectDB::newSetThroughTheDialog()
{
    SINGLE_USER_ONLY();
    TfrmSelectDB chooser;
    chooser.show();
    ModalDriver driver([](QDialog *d) {
        auto *add = qobject_cast<TfrmAddDB *>(d);
        QVERIFY(add);
        QCOMPARE(add->objectName(), QStringLiteral("frmAddDB"));
        QCOMPARE(add->windowTitle(), QStringLiteral("新建账套"));
        QCOMPARE(add->findChild<QPushButton *>(QStringLiteral("btnYes"))->text(), QStringLiteral("确定(&Y)"));
        QCOMPARE(add->findChild<QPushButton *>(QStringLiteral("btnClose"))->text(),
                 QStringLiteral("取消(&C)"));
        QVERIFY(!add->findChild<QLineEdit *>(QStringLiteral("edtPWD"))->isVisible());
        add->findChild<QLineEdit *>(QStringLiteral("edtName"))->setText(QStringLiteral("  分公司 "));
        add->findChild<QPlainTextEdit *>(QStringLiteral("mmNote"))
            ->setPlainText(QStringLiteral(" 北京分公司 \n"));
        add->findChild<QPushButton *>(QStringLiteral("btnYes"))->click();
    });
    chooser.btnNew->click();
    // runs() == 1 proves the add dialog was shown exactly once for the click.
    QCOMPARE(driver.runs(), 1);
    QCOMPARE(m_prompter->log(), QStringList{"友情提示|建立账套成功。"});

    // The list is read again and stands on the new set.
    QCOMPARE(gridNames(chooser), (QStringList{Installation::DefaultSetName, QStringLiteral("分公司")}));
    QCOMPARE(chooser.currentName(), QStringLiteral("分公司"));
    // The note is stored trimmed too; the blanks and the trailing newline typed above are gone.
    QCOMPARE(chooser.DBGrid1->cellText(1, 2), QStringLiteral("北京分公司"));
    QVERIFY(AccountSets::fileExists(QStringLiteral("分公司")));
    QVERIFY(PasswordHash::verify(storedPassword(QStringLiteral("分公司")), QStringLiteral("88888888")));

    // Cancelled: nothing changes, the list stays where it was.
    m_prompter->clear();
    // Moves to row 0 first, so the check below shows that a cancelled dialog leaves the current
    // row where it was, rather than jumping to a new set.
    chooser.DBGrid1->setCurrentSourceRow(0);
    ModalDriver cancel([](QDialog *d) {
        d->findChild<QLineEdit *>(QStringLiteral("edtName"))->setText(QStringLiteral("不要"));
        d->findChild<QPushButton *>(QStringLiteral("btnClose"))->click();
    });
    chooser.btnNew->click();
    QCOMPARE(cancel.runs(), 1);
    QVERIFY(m_prompter->entries.isEmpty());
    QCOMPARE(chooser.rowCount(), 2);
    QCOMPARE(chooser.currentName(), Installation::DefaultSetName);
    QVERIFY(!AccountSets::fileExists(QStringLiteral("不要")));
}

// Each row pairs a typed name with the single log entry it must produce. The cases are: only
// blanks, the template set's name in either spelling (with or without its file extension), path or
// reserved file characters, and an existing set's name padded with blanks, which is refused after
// trimming.
void TestSelectDB::newSetRefusals_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty") << "   "
                           << "系统警告|请输入账套名称！";
    QTest::newRow("template") << "MvSale"
                              << "系统警告|系统演示账套，不能建立，请重新输入。";
    QTest::newRow("template file") << "mvSale.db"
                                   << "系统警告|系统演示账套，不能建立，请重新输入。";
    QTest::newRow("path") << "../x"
                          << "系统警告|账套名称不能包含 \\ / : * ? \" < > | 等字符，也不能是“..”。";
    QTest::newRow("file character") << "a:b"
                                    << "系统警告|账套名称不能包含 \\ / : * ? \" < > | 等字符，也不能是“..”。";
    QTest::newRow("existing set") << " 默认账套 "
                                  << "系统警告|该账套文件已存在，请重新输入。";
}

// Takes a snapshot of the data files and the catalogue row count before the click. Equal values
// afterwards prove that the refused name created nothing.
void TestSelectDB::newSetRefusals()
{
    SINGLE_USER_ONLY();
    QFETCH(QString, typed);
    QFETCH(QString, message);
    const QStringList files = dataFiles();
    const int rows = catalogueRows();

    TfrmAddDB dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.activateWindow();
    dialog.edtName->setText(typed);
    dialog.mmNote->setPlainText(QStringLiteral("说明"));
    dialog.btnYes->click();

    QCOMPARE(m_prompter->log(), QStringList{message});
    // The dialog stays for a corrected name, with the name selected.
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.createdName(), QString());
    // The selection check applies only when a real name was typed. For all-blank input it is not
    // asserted.
    if (!typed.trimmed().isEmpty())
        QCOMPARE(dialog.edtName->selectedText(), typed);
    QCOMPARE(dataFiles(), files);
    QCOMPARE(catalogueRows(), rows);
}

// Two paths of TfrmAddDB without the chooser. In the first, a caller fills the hidden password
// box, and the password is stored trimmed and hashed. In the second, copying the template fails:
// one error message, the dialog closes, and no set or file is left.
void TestSelectDB::newSetPasswordAndFailure()
{
    SINGLE_USER_ONLY();
    {
        // The hidden password box, when a caller fills it in.
        TfrmAddDB dialog;
        dialog.edtName->setText(QStringLiteral("甲"));
        dialog.edtPWD->setText(QStringLiteral(" Own-Pw "));
        // The dialog is never shown here, yet a click still creates the set and sets the result to
        // Accepted.
        dialog.btnYes->click();
        QCOMPARE(dialog.createdName(), QStringLiteral("甲"));
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        const QString stored = storedPassword(QStringLiteral("甲"));
        QVERIFY(PasswordHash::verify(stored, QStringLiteral("Own-Pw")));
    }
    m_prompter->clear();
    {
        // The copy fails: the message, and the dialog closes.
        QVERIFY(QFile::remove(SysVar.AppPath + QStringLiteral("data/mvSale.db")));
        TfrmAddDB dialog;
        dialog.show();
        dialog.edtName->setText(QStringLiteral("乙"));
        dialog.btnYes->click();
        QCOMPARE(m_prompter->entries.size(), 1);
        QCOMPARE(m_prompter->entries.at(0).caption, QStringLiteral("错误提示"));
        QVERIFY2(m_prompter->entries.at(0).text.startsWith(QStringLiteral("建立账套失败。")),
                 qPrintable(m_prompter->entries.at(0).text));
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.createdName(), QString());
        QVERIFY(!AccountSets::fileExists(QStringLiteral("乙")));
    }
}

// Return in the name box moves focus to the note, and Return in the note moves focus on without
// adding a line. Neither key creates a set or raises a message.
void TestSelectDB::newSetEnterMovesOn()
{
    SINGLE_USER_ONLY();
    TfrmAddDB dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.activateWindow();
    dialog.edtName->setFocus();
    QTest::keyClicks(dialog.edtName, QStringLiteral("abc"));
    QTest::keyClick(dialog.edtName, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), dialog.mmNote);
    // Enter leaves the memo as well, and creates nothing by itself.
    QTest::keyClick(dialog.mmNote, Qt::Key_Return);
    QVERIFY(QApplication::focusWidget() != dialog.mmNote);
    QCOMPARE(dialog.mmNote->toPlainText(), QString());
    QVERIFY(dialog.isVisible());
    QVERIFY(m_prompter->entries.isEmpty());
    QVERIFY(!AccountSets::fileExists(QStringLiteral("abc")));
}

// Deleting a set asks first, then asks for the set's password. The prompt shows the default
// password from the settings file, but the check is made against the set's own stored password.
void TestSelectDB::deleteSet()
{
    SINGLE_USER_ONLY();
    QString error;
    QVERIFY2(AccountSets::create(QStringLiteral("甲"), QString(), QString(), &error), qPrintable(error));
    // The settings default written here differs from the password the set got when it was created.
    // Answering with it below must therefore fail.
    QVERIFY(IniFile(SysVar.iniFileName())
                .writeString(QStringLiteral("SysSet"), QStringLiteral("DefaultDBPwd"),
                             QStringLiteral("13572468")));
    TfrmSelectDB chooser;
    chooser.DBGrid1->setCurrentSourceRow(rowOf(chooser, QStringLiteral("甲")));
    const QString file = AccountSets::fileName(QStringLiteral("甲"));
    const QString question = QStringLiteral("系统询问|是否真的要删除当前选中的账套文件：[ 甲 ]");
    // The prompt names the default password of the settings file.
    const QString input = QStringLiteral("账套密码|输入账套密码:(默认为 13572468)");

    // "No": nothing is asked further.
    chooser.btnDel->click();
    QCOMPARE(m_prompter->log(), QStringList{question});
    QVERIFY(QFileInfo::exists(file));

    // A wrong password, and a cancelled box (empty text).
    for (const std::optional<QString> &answer :
         {std::optional<QString>(QStringLiteral("13572468")), std::optional<QString>()}) {
        m_prompter->clear();
        m_prompter->yesNoAnswers = {true};
        m_prompter->inputAnswers = {answer};
        chooser.btnDel->click();
        QCOMPARE(m_prompter->log(),
                 (QStringList{question, input, "系统警告|您提供的账套密码不正确，不能删除。"}));
        QVERIFY(QFileInfo::exists(file));
        QCOMPARE(rowOf(chooser, QStringLiteral("甲")), 1);
    }

    // The set's own password (the default when it was created), trimmed.
    m_prompter->clear();
    m_prompter->yesNoAnswers = {true};
    // The set's real password, with blanks around it, is accepted once trimmed. The file and the
    // catalogue row are removed, and the grid is read again.
    m_prompter->inputAnswers = {QStringLiteral(" 88888888 ")};
    chooser.btnDel->click();
    QCOMPARE(m_prompter->log(), (QStringList{question, input, "友情提示|该账套已删除。"}));
    QVERIFY(!QFileInfo::exists(file));
    QCOMPARE(gridNames(chooser), QStringList{Installation::DefaultSetName});
    QCOMPARE(catalogueRows(), 1);

    // A listed set whose file is gone: refused before any question.
    m_prompter->clear();
    // Its catalogue row remains while its file is gone. The delete is refused with an error before
    // any question, and the row count stays at 1.
    QVERIFY(QFile::remove(AccountSets::fileName(Installation::DefaultSetName)));
    chooser.btnDel->click();
    QCOMPARE(m_prompter->log(), QStringList{"错误提示|当前选中的账套文件不存在，删除失败。"});
    QCOMPARE(catalogueRows(), 1);
}

// Changing a password always shows all three input boxes (old, new, repeat) before it judges the
// answers. So each failing case logs the three prompts plus one warning, and the stored value
// stays as it was.
void TestSelectDB::changeSetPassword()
{
    SINGLE_USER_ONLY();
    TfrmSelectDB chooser;
    const QStringList prompts = {QStringLiteral("账套密码|请输入旧密码：(默认为 88888888)"),
                                 QStringLiteral("账套密码|请输入新密码："),
                                 QStringLiteral("账套密码|请再次输入新密码：")};
    const QString before = storedPassword(Installation::DefaultSetName);

    // The repetition differs.
    m_prompter->inputAnswers = {QStringLiteral("88888888"), QStringLiteral("neu"), QStringLiteral("Neu")};
    chooser.btnMod->click();
    QCOMPARE(m_prompter->log(), prompts + QStringList{"系统警告|两次输入的新密码不一致，请重新输入。"});
    QCOMPARE(storedPassword(Installation::DefaultSetName), before);

    // A wrong old password.
    m_prompter->clear();
    m_prompter->inputAnswers = {QStringLiteral("12345678"), QStringLiteral("neu"), QStringLiteral("neu")};
    chooser.btnMod->click();
    QCOMPARE(m_prompter->log(), prompts + QStringList{"系统警告|输入的账套旧密码不正确，请重试。"});
    QCOMPARE(storedPassword(Installation::DefaultSetName), before);

    // Right; blanks around the typed texts do not count.
    m_prompter->clear();
    // Blanks around all three answers are trimmed, so the old password matches and the two new
    // entries agree.
    m_prompter->inputAnswers = {QStringLiteral("88888888 "), QStringLiteral(" Neu-1"),
                                QStringLiteral("Neu-1 ")};
    chooser.btnMod->click();
    QCOMPARE(m_prompter->log(), prompts + QStringList{"友情提示|该账套的新密码修改成功，请记住新密码。"});
    QVERIFY(PasswordHash::verify(storedPassword(Installation::DefaultSetName), QStringLiteral("Neu-1")));

    // The old password no longer deletes the set; the new one would.
    m_prompter->clear();
    m_prompter->yesNoAnswers = {true};
    m_prompter->inputAnswers = {QStringLiteral("88888888")};
    // Only the last log entry is checked, because the question and the input prompt come before
    // it.
    chooser.btnDel->click();
    QCOMPARE(m_prompter->log().last(), QStringLiteral("系统警告|您提供的账套密码不正确，不能删除。"));
    QVERIFY(AccountSets::checkPassword(Installation::DefaultSetName, QStringLiteral("Neu-1"), nullptr));

    // A missing file is refused before the boxes.
    m_prompter->clear();
    // With the file gone, the change is refused before any input box is shown.
    QVERIFY(QFile::remove(AccountSets::fileName(Installation::DefaultSetName)));
    chooser.btnMod->click();
    QCOMPARE(m_prompter->log(), QStringList{"错误提示|当前选中的账套文件不存在。"});
}

// Two catalogue faults. With the file missing, the chooser fails while it is built: one warning,
// then exec() rejects without waiting and no server step runs. With the table renamed so that
// reads fail, the chooser does not fail; it reports one error and shows an empty list.
void TestSelectDB::catalogueFailures()
{
    SINGLE_USER_ONLY();
    const QString catalogue = SysVar.AppPath + QStringLiteral("data/MultiDB.db");
    QVERIFY(QFile::rename(catalogue, catalogue + QStringLiteral(".keep")));
    {
        TfrmSelectDB chooser;
        QVERIFY(chooser.hasFailed());
        QCOMPARE(m_prompter->log(),
                 QStringList{
                     QStringLiteral("系统警告|账套管理文件不存在，不能启动应用程序！请您与软件开发商联系") +
                     Tdm::MakerWebAddress + QStringLiteral("。")});
        // The program ends: the chooser does not wait for the operator.
        QCOMPARE(chooser.exec(), int(QDialog::Rejected));
        QVERIFY(!chooser.CanLogin());
        QCOMPARE(m_netConfigRuns, 0);
    }

    // A catalogue that cannot be read: the chooser stays, with an empty list.
    m_prompter->clear();
    // The file is restored first, so the second case fails on the missing table rather than the
    // missing file.
    QVERIFY(QFile::rename(catalogue + QStringLiteral(".keep"), catalogue));
    onCatalogue(QStringLiteral("ALTER TABLE MultiDBTable RENAME TO Gone"));
    TfrmSelectDB chooser;
    QVERIFY(!chooser.hasFailed());
    QCOMPARE(m_prompter->entries.size(), 1);
    QCOMPARE(m_prompter->entries.at(0).caption, QStringLiteral("错误提示"));
    QVERIFY(m_prompter->entries.at(0).text.startsWith(QStringLiteral("读取账套管理文件失败。")));
    QCOMPARE(chooser.rowCount(), 0);
}

// Runs on both backends. A local port is bound and released so that nothing listens on it, and the
// settings point the network edition there. The failed connection gives one warning, one run of
// the server step, a failed chooser and a rejected exec().
void TestSelectDB::serverUnreachable()
{
    // Needs no server: the one configured does not answer.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    IniFile ini(SysVar.iniFileName());
    QVERIFY(ini.writeString(QStringLiteral("Servercfg"), QStringLiteral("ServerIP"),
                            QStringLiteral("127.0.0.1")));
    QVERIFY(
        ini.writeString(QStringLiteral("Servercfg"), QStringLiteral("ServerPort"), QString::number(port)));
    // Forces the network edition even on the SQLite backend, so the chooser tries the server that
    // the settings name.
    SysVar.DBType = SwitchOn;

    TfrmSelectDB chooser;
    QVERIFY(chooser.hasFailed());
    QCOMPARE(m_prompter->entries.size(), 1);
    QCOMPARE(m_prompter->entries.at(0).caption, QStringLiteral("系统警告"));
    QVERIFY2(m_prompter->entries.at(0).text.startsWith(
                 QStringLiteral("连接到远程服务器失败，请点击【确定】按钮，配置服务器信息。")),
             qPrintable(m_prompter->entries.at(0).text));
    // Then the server dialog, and the end.
    QCOMPARE(m_netConfigRuns, 1);
    QCOMPARE(chooser.exec(), int(QDialog::Rejected));
    QVERIFY(!chooser.CanLogin());
}

// Each row gives the [SysSet] lines to write and whether the chooser must appear. A null string
// means no settings file is written at all.
void TestSelectDB::startupShowsTheChooser_data()
{
    QTest::addColumn<QString>("switches");
    QTest::addColumn<bool>("shown");
    QTest::newRow("no settings file") << QString() << false;
    QTest::newRow("one set") << "MultiDB=326\r\nDBType=326" << false;
    QTest::newRow("several sets") << "MultiDB=929\r\nDBType=326" << true;
    QTest::newRow("several sets, written as 1") << "MultiDB=1" << true;
}

// Prepares the run state with two sets, then calls ChooseAccountSet with a driver that would enter
// the second set. When the chooser is not shown, the default set stays and the driver never runs.
// When it is shown, the data module opens the chosen set's file, and leaving the chooser makes
// ChooseAccountSet return false.
void TestSelectDB::startupShowsTheChooser()
{
    SINGLE_USER_ONLY();
    QFETCH(QString, switches);
    QFETCH(bool, shown);
    QString error;
    QVERIFY2(AccountSets::create(QStringLiteral("分公司"), QString(), QString(), &error), qPrintable(error));
    // isNull, not isEmpty, selects the "no settings file" row, which is built with QString().
    if (!switches.isNull()) {
        QFile f(SysVar.iniFileName());
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Writes a fresh file, with CRLF line ends, replacing any settings file the home already
        // has.
        f.write((QStringLiteral("[SysSet]\r\n") + switches + QStringLiteral("\r\n")).toUtf8());
    }
    QVERIFY2(Installation::prepareRunState(SysVar.AppPath, false, &error), qPrintable(error));
    QCOMPARE(SysVar.DBName, Installation::DefaultSetName);

    // Entering the second set.
    ModalDriver enter([](QDialog *d) {
        auto *chooser = qobject_cast<TfrmSelectDB *>(d);
        QVERIFY(chooser);
        chooser->DBGrid1->setCurrentSourceRow(rowOf(*chooser, QStringLiteral("分公司")));
        chooser->btnIn->click();
    });
    QVERIFY(ChooseAccountSet());
    // A run count of 0 proves the chooser was skipped, rather than shown and left untouched.
    QCOMPARE(enter.runs(), shown ? 1 : 0);
    QCOMPARE(SysVar.DBName, shown ? QStringLiteral("分公司") : Installation::DefaultSetName);

    if (!shown)
        return;
    // The data module then connects to the chosen set.
    Tdm data;
    QVERIFY2(data.ConnToAccess(&error), qPrintable(error));
    QCOMPARE(QFileInfo(data.ADOCon().databaseName()).fileName(), QStringLiteral("分公司.db"));
    data.closeConnection();

    // Leaving the chooser ends the program.
    ModalDriver leave([](QDialog *d) { d->findChild<QPushButton *>(QStringLiteral("btnClose"))->click(); });
    QVERIFY(!ChooseAccountSet());
    QCOMPARE(leave.runs(), 1);
}

// Adds a row for this home's set to the server catalogue, enters it through the chooser and
// connects to it. Then a hosted-mode key that matches nothing must leave the list empty and run
// the server step once. The results are only checked after the row is deleted again.
void TestSelectDB::networkEditionListsTheServer()
{
    SERVER_ONLY();
    // List the throwaway set of this test in the server's catalogue.
    const ServerSetup::Server s = TestBackend::server();
    bool exists = false;
    QString error;
    QVERIFY2(ServerSetup::databaseExists(s, ServerSetup::CatalogueName, &exists, &error), qPrintable(error));
    // A failed creation is tolerated as long as the catalogue exists when checked again.
    if (!exists && !ServerSetup::createCatalogue(s, Installation::DefaultSetName, &error))
        QVERIFY2(ServerSetup::databaseExists(s, ServerSetup::CatalogueName, &exists, &error) && exists,
                 qPrintable(error));
    // Runs one prepared statement on the server catalogue with :n bound to this home's set name.
    // It uses its own uniquely named connection, removed after the handle goes out of scope.
    const auto onServer = [&](const QString &sql) {
        const QString conn = QStringLiteral("mutil-") + QUuid::createUuid().toString(QUuid::Id128);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), conn);
            db.setHostName(s.host);
            db.setPort(s.port);
            db.setUserName(s.user);
            db.setDatabaseName(ServerSetup::CatalogueName);
            QVERIFY(db.open());
            QSqlQuery q(db);
            q.prepare(sql);
            q.bindValue(QStringLiteral(":n"), m_home->setName());
            QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
            db.close();
        }
        QSqlDatabase::removeDatabase(conn);
    };
    onServer(QStringLiteral("INSERT INTO MultiDBTable (DBName, DBData, DBPwd, DBNote) "
                            "VALUES (:n, '2024-02-29 12:00:00', 'x', '测试账套')"));

    {
        TfrmSelectDB chooser;
        QVERIFY(!chooser.hasFailed());
        // Only the list and the button that enters a set.
        for (QPushButton *b : {chooser.btnNew, chooser.btnDel, chooser.btnMod, chooser.btnClose})
            QVERIFY2(b->isHidden(), qPrintable(b->objectName()));
        QVERIFY(!chooser.btnIn->isHidden());
        const int row = rowOf(chooser, m_home->setName());
        QVERIFY(row >= 0);
        QCOMPARE(chooser.DBGrid1->cellText(row, 1), QStringLiteral("2024-02-29 12:00:00"));
        QCOMPARE(chooser.DBGrid1->cellText(row, 2), QStringLiteral("测试账套"));
        // row is a grid row, while setCurrentSourceRow takes a source row, so the index goes
        // through sourceRow first.
        chooser.DBGrid1->setCurrentSourceRow(chooser.DBGrid1->sourceRow(row));
        ModalDriver enter([](QDialog *d) { d->findChild<QPushButton *>(QStringLiteral("btnIn"))->click(); });
        chooser.exec();
        QVERIFY(chooser.CanLogin());
        QCOMPARE(SysVar.DBName, m_home->setName());
    }
    // The data module connects to the chosen server database.
    Tdm data;
    // The outcome is kept and checked only after the DELETE below, so a failed check cannot return
    // early and leave the inserted row on the server.
    const bool connected = data.ConnToMSSQL2000(&error);
    data.closeConnection();

    // Hosted mode with a key no customer has: the list is empty, the server
    // dialog follows and the program ends.
    IniFile ini(SysVar.iniFileName());
    // The key contains this home's set name, so no catalogue entry matches it.
    QVERIFY(ini.writeInteger(QStringLiteral("Servercfg"), QStringLiteral("LinkFlag"), 3));
    QVERIFY(ini.writeString(QStringLiteral("Servercfg"), QStringLiteral("UKEY"),
                            QStringLiteral("no such key ") + m_home->setName()));
    m_prompter->clear();
    bool hostedFailed = false;
    {
        TfrmSelectDB chooser;
        // Only the failure flag is kept. The chooser is destroyed before the cleanup DELETE runs.
        hostedFailed = chooser.hasFailed();
    }
    onServer(QStringLiteral("DELETE FROM MultiDBTable WHERE DBName = :n"));

    QVERIFY2(connected, qPrintable(error));
    QVERIFY(hostedFailed);
    // Only one message is expected after the clear, because the hosted chooser was the only thing
    // that prompted.
    QCOMPARE(m_prompter->log(), QStringList{"系统警告|账套列表为空，请确认UKEY是否正确？"});
    QCOMPARE(m_netConfigRuns, 1);
}

// Creates the QApplication that the widgets and the modal loops need, then runs every slot above.
QTEST_MAIN(TestSelectDB)
#include "tst_selectdb.moc"
