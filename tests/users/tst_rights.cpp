/*
 * Tests, against a database backend, how each operator's module rights in ZlUserModule govern a
 * menu bar, the controls of a form and single operation checks, and how operators and their rights
 * are stored. Each test gets a fresh TestHome and prompter from init, which adds the operator
 * "clerk" and logs him in, so he holds no rights until a test grants some through setRight.
 * MiniMenu and MiniForm build small widget trees whose object names match right rows. MenuPop or
 * ModuleIfTrue is applied to them, and the enabled state of each item is then checked. An "admin"
 * operator is expected to exist already and to hold every right.
 */
#include "prompter.h"
#include "rights.h"
#include "seed.h"
#include "testhome.h"
#include "usertest.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QToolBar>
#include <QtTest>

using namespace UserTest;

namespace {

// A main menu in miniature: governed items, an item no right row names, a
// deeper item and the top-level entries themselves.
struct MiniMenu {
    QMenuBar bar;
    QAction *operMan, *lock, *sysSet, *noRow, *designOff, *backup;
    QMenu *system, *business, *deeper;

    MiniMenu()
    {
        system = bar.addMenu(QStringLiteral("系统管理"));
        // Naming the top-level entries lets the tests show that they stay enabled whatever their
        // names are.
        system->menuAction()->setObjectName(QStringLiteral("N38"));
        operMan = system->addAction(QStringLiteral("系统操作员管理"));
        operMan->setObjectName(QStringLiteral("mmOperMan"));
        lock = system->addAction(QStringLiteral("锁定系统"));
        lock->setObjectName(QStringLiteral("MMLOCK")); // letter case does not matter
        system->addSeparator();
        // noRow and designOff name no right row. One starts enabled and one disabled, so both
        // design states can be seen to survive MenuPop.
        noRow = system->addAction(QStringLiteral("无权限行"));
        noRow->setObjectName(QStringLiteral("mmNoSuchRight"));
        designOff = system->addAction(QStringLiteral("设计时禁用"));
        designOff->setObjectName(QStringLiteral("mmAlsoNoRight"));
        designOff->setEnabled(false);
        deeper = system->addMenu(QStringLiteral("更多"));
        backup = deeper->addAction(QStringLiteral("备份"));
        backup->setObjectName(QStringLiteral("mmBackup")); // too deep to be governed
        business = bar.addMenu(QStringLiteral("业务管理"));
        business->menuAction()->setObjectName(QStringLiteral("N15"));
        // mmSXCH sits under the second top-level menu and is never granted to the clerk.
        // operationChecks also uses it as a parent that has its own refused btnDel row.
        sysSet = business->addAction(QStringLiteral("送货单据管理"));
        sysSet->setObjectName(QStringLiteral("mmSXCH"));
    }
};

// A form governed by "mmOperMan".
struct MiniForm {
    QWidget form;
    QPushButton *add, *mod, *del, *other, *clean;
    QToolBar *bar;
    QAction *save;

    MiniForm()
    {
        // Each button is a child of form, so it is destroyed with the struct. The save action sits
        // on a toolbar to show that toolbar actions are governed as well as buttons.
        auto button = [this](const char *name) {
            auto *b = new QPushButton(QString::fromLatin1(name), &form);
            b->setObjectName(QString::fromLatin1(name));
            return b;
        };
        add = button("btnAdd");
        // Upper-case object name: formRightsAfterGranting grants "btnMod", so matching against
        // right rows must ignore case.
        mod = button("BTNMOD");
        del = button("btnDel");
        // btnOther has no right row under mmOperMan and keeps its design state.
        other = button("btnOther");
        clean = button("btnClean");
        clean->setEnabled(false); // the form's own reason
        bar = new QToolBar(&form);
        save = bar->addAction(QStringLiteral("保存权限"));
        save->setObjectName(QStringLiteral("btnSave"));
    }
};

} // namespace

// Module rights applied to a menu, to a form and to operations, and the
// storage of operators and their rights, on both editions.
class TestRights : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void newOperatorStartsWithoutRights();
    void storesHashesNeverTheTypedText();
    void menuRightsOfANewOperator();
    void menuRightsAfterGranting();
    void formRightsOfANewOperator();
    void formRightsAfterGranting();
    void operationChecks_data();
    void operationChecks();
    void nobodyLoggedInMayDoNothing();
    void rightsOfAnotherOperatorDoNotCount();
    void saveRightsRoundTrip();
    void deleteRemovesTheRightRows();

private:
    // cleanup releases the home before the prompter, the reverse of the order in which init
    // creates them.
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<ScriptedPrompter> m_prompter;
};

void TestRights::initTestCase()
{
    MVSALE_REQUIRE_BACKEND();
}

void TestRights::init()
{
    m_prompter = std::make_unique<ScriptedPrompter>();
    m_home = std::make_unique<TestHome>();
    QVERIFY2(m_home->isValid(), qPrintable(m_home->error()));
    // If the connection fails, the prompter's log is joined into the failure message.
    QVERIFY2(m_home->connect(), qPrintable(m_prompter->log().join(QLatin1Char('\n'))));
    // The clerk gets a password and a secret question with its answer.
    // storesHashesNeverTheTypedText reads these back.
    QVERIFY(addOperator(QStringLiteral("clerk"), QStringLiteral("王小二"), QStringLiteral("pw"),
                        QStringLiteral("我最爱的人是谁"), QStringLiteral("小红")));
    // Fills SysVar with the clerk, so every rights check that follows is for him unless a test
    // logs in someone else.
    loginAs(QStringLiteral("clerk"));
}

void TestRights::cleanup()
{
    m_home.reset();
    m_prompter.reset();
}

void TestRights::newOperatorStartsWithoutRights()
{
    // The catalogue must match the seed list, and the new clerk must own exactly one right row per
    // catalogue row, none of them granted.
    const int catalogue = count(QStringLiteral("SELECT COUNT(*) FROM ZlFunModule"));
    QCOMPARE(catalogue, int(Seed::funModules().size()));
    const QVariantMap clerk{{QStringLiteral(":c"), QStringLiteral("clerk")}};
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM ZlUserModule WHERE UserCode=:c"), clerk), catalogue);
    QCOMPARE(
        count(QStringLiteral("SELECT COUNT(*) FROM ZlUserModule WHERE UserCode=:c AND CanPop<>0"), clerk), 0);
    // Every catalogue row is copied with its place in the tree.
    QCOMPARE(
        count(QStringLiteral("SELECT COUNT(*) FROM ZlUserModule u, ZlFunModule f WHERE u.UserCode=:c AND "
                             "u.MainKey=f.MainKey AND u.UpKey=f.UpKey AND u.ModuleEnName=f.ModuleEnName AND "
                             "u.ModuleChName=f.ModuleChName AND u.IfForm=f.IfForm"),
              clerk),
        catalogue);
}

void TestRights::storesHashesNeverTheTypedText()
{
    const auto clerk = UserStore::findUser(QStringLiteral("clerk"));
    QVERIFY(clerk.has_value());
    // Both the password and the secret answer are stored as Argon2id encodings. Verifying against
    // "PW" fails, so password checks are case sensitive.
    QVERIFY(clerk->passwordHash.startsWith(QStringLiteral("$argon2id$")));
    QVERIFY(clerk->answerHash.startsWith(QStringLiteral("$argon2id$")));
    QVERIFY(PasswordHash::verify(clerk->passwordHash, QStringLiteral("pw")));
    QVERIFY(!PasswordHash::verify(clerk->passwordHash, QStringLiteral("PW")));
    QVERIFY(UserStore::answerMatches(clerk->answerHash, QStringLiteral("小红")));
    QVERIFY(!UserStore::answerMatches(clerk->answerHash, QString()));
    // No answer ever set: only the empty answer matches.
    QVERIFY(UserStore::answerMatches(QString(), QString()));
    QVERIFY(!UserStore::answerMatches(QString(), QStringLiteral("小红")));
}

void TestRights::menuRightsOfANewOperator()
{
    MiniMenu menu;
    // A governed item is one level below a top-level menu and has a name that matches a right row.
    // With no grants, every such item is greyed, including MMLOCK, whose name matches the mmLock
    // row.
    MenuPop(&menu.bar);
    QVERIFY(!menu.operMan->isEnabled());
    QVERIFY(!menu.lock->isEnabled());
    QVERIFY(!menu.sysSet->isEnabled());
    // No row: the design state stays, whichever it is.
    QVERIFY(menu.noRow->isEnabled());
    QVERIFY(!menu.designOff->isEnabled());
    // Top-level entries and deeper items are not governed.
    QVERIFY(menu.system->menuAction()->isEnabled());
    QVERIFY(menu.business->menuAction()->isEnabled());
    QVERIFY(menu.backup->isEnabled());
}

void TestRights::menuRightsAfterGranting()
{
    QVERIFY(setRight(QStringLiteral("clerk"), QStringLiteral("mmOperMan"), 1));
    QVERIFY(setRight(QStringLiteral("clerk"), QStringLiteral("mmLock"), 1));
    MiniMenu menu;
    // It is disabled first to show that a granted menu right actively enables the item rather than
    // just leaving it alone.
    menu.operMan->setEnabled(false);
    MenuPop(&menu.bar);
    QVERIFY(menu.operMan->isEnabled()); // menu rights enable as well
    QVERIFY(menu.lock->isEnabled());
    QVERIFY(!menu.sysSet->isEnabled());

    // Refusing it again greys it at the next application.
    QVERIFY(setRight(QStringLiteral("clerk"), QStringLiteral("mmLock"), 0));
    MenuPop(&menu.bar);
    QVERIFY(!menu.lock->isEnabled());
}

void TestRights::formRightsOfANewOperator()
{
    MiniForm f;
    // Controls named like right rows under mmOperMan are disabled when the row is refused.
    // btnClean is among them, although it was already disabled.
    ModuleIfTrue(QStringLiteral("mmOperMan"), &f.form);
    QVERIFY(!f.add->isEnabled());
    QVERIFY(!f.mod->isEnabled());
    QVERIFY(!f.del->isEnabled());
    QVERIFY(!f.save->isEnabled()); // a toolbar action
    QVERIFY(!f.clean->isEnabled());
    QVERIFY(f.other->isEnabled()); // no right row names it
}

void TestRights::formRightsAfterGranting()
{
    // The parent argument limits each grant to rows whose UpKey is mmOperMan's MainKey, so rows of
    // the same name under other modules stay refused. btnDel is left refused.
    for (const char *name : {"btnAdd", "btnMod", "btnClean", "btnSave"})
        QVERIFY(setRight(QStringLiteral("clerk"), QString::fromLatin1(name), 1, QStringLiteral("mmOperMan")));
    MiniForm f;
    // The module name is given in upper case to show that the parent lookup ignores case too.
    ModuleIfTrue(QStringLiteral("MMOPERMAN"), &f.form);
    QVERIFY(f.add->isEnabled());
    QVERIFY(f.mod->isEnabled());
    QVERIFY(f.save->isEnabled());
    QVERIFY(!f.del->isEnabled());
    // Never enables what the form itself disabled.
    QVERIFY(!f.clean->isEnabled());

    // Buttons of the same names on a form under another parent are governed
    // by that parent's rights.
    MiniForm goods;
    // The clerk is refused mmSpInfo's btnAdd row, since add is greyed here. An unknown name is
    // allowed, so save keeps its design state.
    ModuleIfTrue(QStringLiteral("mmSpInfo"), &goods.form);
    QVERIFY(!goods.add->isEnabled());
    QVERIFY(goods.save->isEnabled()); // the goods form has no such right
}

void TestRights::operationChecks_data()
{
    // Rows with an empty parent go through HasMenuRight, and the others go through HasRight.
    QTest::addColumn<QString>("grant"); // "" grants nothing
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("allowed");

    QTest::newRow("refused button") << ""
                                    << "mmOperMan"
                                    << "btnDel" << false;
    QTest::newRow("granted button") << "btnDel"
                                    << "mmOperMan"
                                    << "btnDel" << true;
    QTest::newRow("names ignore case") << "btnDel"
                                       << "MMOPERMAN"
                                       << "BTNDEL" << true;
    QTest::newRow("ungoverned button") << ""
                                       << "mmOperMan"
                                       << "btnOther" << true;
    QTest::newRow("other parent") << "btnDel"
                                  << "mmSXCH"
                                  << "btnDel" << false;
    // "unknown parent" and "menu without row" show that a name with no matching right row is
    // allowed.
    QTest::newRow("unknown parent") << ""
                                    << "mmNothing"
                                    << "btnDel" << true;
    QTest::newRow("menu refused") << ""
                                  << ""
                                  << "mmSQL" << false;
    QTest::newRow("menu granted") << "mmSQL"
                                  << ""
                                  << "MMSQL" << true;
    QTest::newRow("menu without row") << ""
                                      << ""
                                      << "mmNothing" << true;
}

void TestRights::operationChecks()
{
    QFETCH(QString, grant);
    QFETCH(QString, parent);
    QFETCH(QString, control);
    QFETCH(bool, allowed);
    // A grant that starts with "btn" is limited to mmOperMan's children. Menu grants such as mmSQL
    // apply to every row of that name.
    if (!grant.isEmpty())
        QVERIFY(setRight(QStringLiteral("clerk"), grant, 1,
                         grant.startsWith(QLatin1String("btn")) ? QStringLiteral("mmOperMan") : QString()));
    const bool result = parent.isEmpty() ? HasMenuRight(control) : HasRight(parent, control);
    QCOMPARE(result, allowed);
}

void TestRights::nobodyLoggedInMayDoNothing()
{
    // With no operator in SysVar, both checks refuse, even for names with no right row that the
    // clerk would be allowed.
    SysVar.UserCode.clear();
    QVERIFY(!HasRight(QStringLiteral("mmOperMan"), QStringLiteral("btnOther")));
    QVERIFY(!HasMenuRight(QStringLiteral("mmNothing")));
    loginAs(QStringLiteral("admin"));
    QVERIFY(HasRight(QStringLiteral("mmOperMan"), QStringLiteral("btnDel")));
    QVERIFY(HasMenuRight(QStringLiteral("mmSQL")));
}

void TestRights::rightsOfAnotherOperatorDoNotCount()
{
    // The administrator holds every right; the clerk still holds none.
    MiniForm f;
    ModuleIfTrue(QStringLiteral("mmOperMan"), &f.form);
    QVERIFY(!f.add->isEnabled());
    // Only SysVar changes, not the database, yet the same calls now allow more. The checks
    // therefore read the logged-in code each time they run.
    loginAs(QStringLiteral("admin"));
    MiniForm g;
    ModuleIfTrue(QStringLiteral("mmOperMan"), &g.form);
    QVERIFY(g.add->isEnabled());
    MiniMenu menu;
    MenuPop(&menu.bar);
    QVERIFY(menu.operMan->isEnabled());
    QVERIFY(menu.sysSet->isEnabled());
}

void TestRights::saveRightsRoundTrip()
{
    // rights returns one entry per catalogue row. Each parent's MainKey comes before any row whose
    // UpKey names it, and 0 is the root, which seeds seen.
    const QList<UserStore::Right> before = UserStore::rights(QStringLiteral("clerk"));
    QCOMPARE(before.size(), int(Seed::funModules().size()));
    // Parents come before their children.
    QSet<int> seen{0};
    for (const UserStore::Right &r : before) {
        QVERIFY2(seen.contains(r.upKey), qPrintable(r.enName));
        seen.insert(r.mainKey);
    }
    // saveRights takes (MainKey, CanPop) pairs. Odd keys become 1 and even keys 0, so key 7 gives
    // 1 and key 8 gives 0, and the values read back must match.
    QList<QPair<int, int>> change;
    for (const UserStore::Right &r : before)
        change.append({r.mainKey, r.mainKey % 2});
    QVERIFY(UserStore::saveRights(QStringLiteral("clerk"), change));
    for (const UserStore::Right &r : UserStore::rights(QStringLiteral("clerk")))
        QCOMPARE(r.canPop, r.mainKey % 2);
    // The administrator's rows are untouched.
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM ZlUserModule WHERE UserCode='admin' AND CanPop=1")),
             int(before.size()));
}

void TestRights::deleteRemovesTheRightRows()
{
    // A second operator, with an empty password, shows that deleteUser removes only the clerk's
    // rows while keep still has a full set.
    QVERIFY(addOperator(QStringLiteral("keep"), QStringLiteral("张三"), QString()));
    QVERIFY(UserStore::deleteUser(QStringLiteral("clerk")));
    QVERIFY(!UserStore::findUser(QStringLiteral("clerk")).has_value());
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM ZlUserModule WHERE UserCode='clerk'")), 0);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM ZlUserModule WHERE UserCode='keep'")),
             int(Seed::funModules().size()));
}

// Creates the application object the widgets need, then runs every slot in declaration order,
// calling init and cleanup around each one.
QTEST_MAIN(TestRights)
#include "tst_rights.moc"
