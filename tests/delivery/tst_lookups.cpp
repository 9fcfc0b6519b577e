/*
 * Exercises the goods, customer and employee lookup dialogs (TfrmSelectSp, TfrmSelectCustom,
 * TfrmSelectEmp) against a live backend with Qt Test. Before each test, init() starts the
 * LookupFixture and seeds a three-level category tree, ten goods, four customers and four
 * employees; cleanup() closes the goods data set and stops the fixture. Modal runs are driven by
 * callbacks handed to whenModal before ShowSpInfo or exec; the callback acts on the showing
 * dialog, and the caller then checks what the dialog returned. Message boxes go to the fixture's
 * ScriptedPrompter, and most tests end by checking it recorded nothing. The Act enum lets data
 * rows pick the gesture that confirms or dismisses a dialog.
 */
#include "imcode.h"
#include "lookupfixture.h"
#include "masterstore.h"
#include "selectcustom.h"
#include "selectemp.h"
#include "selectsp.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

using namespace LookupTest;

namespace {
// Searches every level of the tree for an exact caption and returns the first hit, or nullptr when
// no item carries that caption.
QTreeWidgetItem *node(QTreeWidget *tree, const QString &caption)
{
    const auto items = tree->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive);
    return items.isEmpty() ? nullptr : items.first();
}

// SpCode of each row in the goods dialog's data set; callers compare it as an ordered list, so
// both the row order and the set of rows count.
QStringList goodsCodes()
{
    return valuesOf(dm->dsQrySelectSp, "SpCode");
}

// The model rows' codes, in the order given.
QStringList codesOfRows(const QList<int> &rows)
{
    // Rows are model row numbers of dm->dsQrySelectSp, such as those selectedRows() returns, so
    // the output keeps the selection's own order.
    QStringList out;
    for (int r : rows)
        out << dm->dsQrySelectSp->value(r, "SpCode").toString();
    return out;
}

// What a test does to a dialog that is showing.
enum class Act { OkButton, DoubleClickRow, EnterInGrid, DoubleClickSurface, Escape, CancelButton, CloseBox };
} // namespace
// Registers Act with the meta-type system so it can be a QTest data column through addColumn<Act>
// and QFETCH.
Q_DECLARE_METATYPE(Act)

class TestLookups : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before any test function.
    void initTestCase() { MVSALE_REQUIRE_BACKEND(); }
    void init();
    void cleanup();

    void goodsTree_data();
    void goodsTree();
    void goodsKeyword_data();
    void goodsKeyword();
    void goodsKeywordEveryReading_data();
    void goodsKeywordEveryReading();
    void searchBoxPlaceholder();
    void goodsScanModeShowsCallerList();
    void goodsMultiSelectOrder();
    void goodsConfirm_data();
    void goodsConfirm();
    void titleClickSort_data();
    void titleClickSort();
    void goodsAddOnTheSpot();
    void goodsOpenFastOnManyGoods();

    void customerKeyword_data();
    void customerKeyword();
    void customerConfirm_data();
    void customerConfirm();
    void customerAddThenCancel();

    void employeeSearchRefusals_data();
    void employeeSearchRefusals();
    void employeeFieldSearch_data();
    void employeeFieldSearch();
    void employeeConfirm();

    void confirmWithoutRow_data();
    void confirmWithoutRow();
    void tabKeysLeaveTheGrid_data();
    void tabKeysLeaveTheGrid();
    void addButtonFollowsRight_data();
    void addButtonFollowsRight();
    void captions_data();
    void captions();
    void layoutRemembered_data();
    void layoutRemembered();
    void listLoadFailures_data();
    void listLoadFailures();

private:
    // Started afresh in init() and stopped in cleanup(), so each test function, and each data row,
    // works on its own seeded data.
    LookupFixture m_fx;
    // The prompter records each message box as an entry; its log() gives them as "caption|text",
    // which is the form the tests compare against.
    ScriptedPrompter &p() { return *m_fx.prompter; }
};

void TestLookups::init()
{
    // QVERIFY returns from init() on failure, so no seeding runs against a fixture that failed to
    // start.
    QVERIFY(m_fx.start());
    // Reads the new class id back as MAX(MainID), which relies on ids growing with each insert;
    // parent 0 makes a top-level category.
    auto addClass = [](int parent, const QString &name) {
        exec("INSERT INTO ZlSpClass (ParentID, ClsName) VALUES (?, ?)", {parent, name});
        return scalar("SELECT MAX(MainID) FROM ZlSpClass").toInt();
    };
    // 五金 (工具 (螺丝)), 木材
    const int hardware = addClass(0, "五金");
    const int tools = addClass(hardware, "工具");
    const int screws = addClass(tools, "螺丝");
    const int wood = addClass(0, "木材");
    const QString goods =
        "INSERT INTO ZlSpInfo (SpCode, SpName, SpClass, SpState, SpOutPrice, SpKg, SpSn, SpDw, "
        "SpPinPai, SpColor, IMCode) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
    // A null value typed as int, so S00010 is stored with a NULL SpClass and belongs to no
    // category; the root row must still list it.
    const QVariant none(QMetaType(QMetaType::Int));
    // S00003 and S00006 are disabled and must never be listed by the dialog's own queries; the
    // quote, percent, underscore, barcode, brand and colour values each feed one keyword case
    // below.
    const QList<QVariantList> rows{
        {"S00001", "扳手", tools, "启用", 12.5, "大号", "", "把", "", "", "BS"},
        {"S00002", "螺丝钉", screws, "启用", 0.05, "", "6901234", "个", "", "", "LSD"},
        {"S00003", "木板", wood, "停用", 30, "", "", "块", "", "", "MB"},
        {"S00004", "O'Brien扳手", hardware, "启用", 8, "100%纯铜", "", "把", "", "红", "OBS"},
        {"S00005", "铜线", hardware, "启用", 3, "1000米", "", "卷", "长城", "", "TX"},
        {"S00006", "旧扳手", tools, "停用", 5, "", "", "把", "", "", "JBS"},
        {"S00007", "axb线", hardware, "启用", 2, "", "", "卷", "", "", "AXBX"},
        {"S00008", "a_b线", hardware, "启用", 100, "", "", "卷", "", "", "ABX"},
        {"S00009", "胶水", wood, "启用", 6, "", "", "瓶", "", "", "JS"},
        {"S00010", "无类货品", none, "启用", 1, "", "", "个", "", "", "WLHP"},
    };
    for (const QVariantList &r : rows)
        exec(goods, r);

    const QString custom =
        "INSERT INTO ZlCustom (CusCode, CusName, CusMan, CusPhone, CusAddr, CusState, IMCode) "
        "VALUES (?, ?, ?, ?, ?, ?, ?)";
    // K00004 is disabled, and K00003's name holds the ')' that also separates code from name in
    // the customer dialog's result.
    exec(custom, {"K00001", "华东五金", "张三", "13800000001", "上海", "启用", "HDWJ"});
    exec(custom, {"K00002", "O'Neil贸易", "", "", "", "启用", "ONMY"});
    exec(custom, {"K00003", "甲)乙公司", "", "", "100%路", "启用", "JYGS"});
    exec(custom, {"K00004", "停业公司", "", "", "1000路", "停用", "TYGS"});

    const QString emp =
        "INSERT INTO ZlEmployee (EmpCode, EmpName, EmpSex, EmpPhone, EmpAddr, EmpState, IMCode) "
        "VALUES (?, ?, ?, ?, ?, ?, ?)";
    // E00003 has left and is missing from every default list; E00001 and E00002 share the
    // quick-code start ZS, so "zs" finds both.
    exec(emp, {"E00001", "张三", "男", "13900000001", "南京路", "在职", "ZS"});
    exec(emp, {"E00002", "张四", "女", "13900000002", "北京路", "在职", "ZSI"});
    exec(emp, {"E00003", "张五", "男", "13900000003", "北京西路", "离职", "ZW"});
    exec(emp, {"E00004", "李四", "女", "13900000004", "北京东路", "在职", "LS"});
}

void TestLookups::cleanup()
{
    // The goods dialog leaves this set open for its caller (see goodsConfirm), so it is closed
    // here before the fixture stops.
    dm->dsQrySelectSp->close();
    m_fx.stop();
}

// ---------------------------------------------------------------------------
// Goods

void TestLookups::goodsTree_data()
{
    // A category lists its own goods and those of every category below it; the root also lists
    // S00010, which has no category.
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("codes");
    QTest::newRow("root: every enabled item, with or without category")
        << "所有类别"
        << QStringList{"S00001", "S00002", "S00004", "S00005", "S00007", "S00008", "S00009", "S00010"};
    QTest::newRow("top category with two levels below")
        << "五金" << QStringList{"S00001", "S00002", "S00004", "S00005", "S00007", "S00008"};
    QTest::newRow("middle category: own and child goods, disabled left out")
        << "工具" << QStringList{"S00001", "S00002"};
    QTest::newRow("leaf") << "螺丝" << QStringList{"S00002"};
    QTest::newRow("disabled goods of the category are not listed") << "木材" << QStringList{"S00009"};
}

// Walks the category tree and checks which enabled goods each node lists, and that the root node
// is current and captioned 所有类别 after prepareShow.
void TestLookups::goodsTree()
{
    QFETCH(QString, caption);
    QFETCH(QStringList, codes);
    TfrmSelectSp d;
    d.prepareShow();
    // prepareShow alone makes the root row current and loads its list.
    QCOMPARE(d.tvClass->currentItem(), d.tvClass->topLevelItem(0));
    QCOMPARE(d.tvClass->topLevelItem(0)->text(0), QStringLiteral("所有类别"));
    // Moving to 螺丝 first makes the current item really change for every row, including the root
    // row that is already current.
    d.tvClass->setCurrentItem(node(d.tvClass, "螺丝"));
    d.tvClass->setCurrentItem(node(d.tvClass, caption));
    QCOMPARE(goodsCodes(), codes);
    QVERIFY(p().entries.isEmpty());
}

void TestLookups::goodsKeyword_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QStringList>("codes");
    // "bs" matches S00001 (BS) and, as a substring, S00004 (OBS).
    QTest::newRow("name; the disabled namesake is left out") << "扳手" << QStringList{"S00001", "S00004"};
    QTest::newRow("single quote searched literally") << "O'Brien" << QStringList{"S00004"};
    // If % acted as a wildcard, S00005's spec 1000米 would match too; likewise "a_b" would match
    // S00007's axb线.
    QTest::newRow("percent sign searched literally") << "100%" << QStringList{"S00004"};
    QTest::newRow("underscore searched literally") << "a_b" << QStringList{"S00008"};
    QTest::newRow("quick code, either letter case") << "bs" << QStringList{"S00001", "S00004"};
    QTest::newRow("brand") << "长城" << QStringList{"S00005"};
    QTest::newRow("colour") << "红" << QStringList{"S00004"};
    QTest::newRow("barcode part") << "690" << QStringList{"S00002"};
    // The blanks around the code are dropped before searching.
    QTest::newRow("code, blanks around it") << "  S00002 " << QStringList{"S00002"};
    QTest::newRow("only a disabled item matches") << "木板" << QStringList{};
}

// Types a keyword into the goods search box, presses Enter and checks the codes listed, the kept
// keyword and the kept focus.
void TestLookups::goodsKeyword()
{
    QFETCH(QString, keyword);
    QFETCH(QStringList, codes);
    TfrmSelectSp d;
    d.prepareShow();
    d.show();
    QVERIFY(QTest::qWaitForWindowActive(&d));
    // The search covers all goods, whatever category the tree shows.
    d.tvClass->setCurrentItem(node(d.tvClass, "螺丝"));
    // The tree is narrowed to one leaf first, so the results below show the keyword search ignores
    // the tree's choice.
    QCOMPARE(goodsCodes(), QStringList{"S00002"});
    d.edtSpKey->setFocus();
    // Focusing the box clears its grey hint, so it reads empty here (see searchBoxPlaceholder).
    QVERIFY(d.edtSpKey->text().isEmpty());
    d.edtSpKey->setText(keyword);
    QTest::keyClick(d.edtSpKey, Qt::Key_Return);
    QCOMPARE(goodsCodes(), codes);
    // Enter keeps the keyword and the focus.
    QCOMPARE(d.edtSpKey->text(), keyword);
    QCOMPARE(QApplication::focusWidget(), d.edtSpKey);
    QVERIFY(p().entries.isEmpty());
}

void TestLookups::goodsKeywordEveryReading_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QStringList>("codes");
    // Each name has several readings; the keyword may be the quick code of any of them, while an
    // unrelated code such as "cx" finds nothing.
    QTest::newRow("重庆 by its stored code") << "zq" << QStringList{"P1"};
    QTest::newRow("重庆 by chong") << "cq" << QStringList{"P1"};
    QTest::newRow("长沙 by its stored code") << "zs" << QStringList{"P2"};
    QTest::newRow("长沙 by chang") << "CS" << QStringList{"P2"};
    QTest::newRow("银行 by its stored code") << "yh" << QStringList{"P3"};
    QTest::newRow("银行 by xing") << "yx" << QStringList{"P3"};
    QTest::newRow("会计 by its stored code") << "hj" << QStringList{"P4"};
    QTest::newRow("会计 by kuai") << "kj" << QStringList{"P4"};
    QTest::newRow("no reading gives it") << "cx" << QStringList{};
}

// Goods saved as the goods dialog saves them are found by the quick code of
// any reading of their names; the stored code stays the one reading's.
void TestLookups::goodsKeywordEveryReading()
{
    QFETCH(QString, keyword);
    QFETCH(QStringList, codes);
    const QList<QPair<QString, QString>> goods{
        {"P1", "重庆"}, {"P2", "长沙"}, {"P3", "银行"}, {"P4", "会计"}};
    // Saves each row through MasterStore::insertRecord with IMCode from QuickCodeOf, and reports
    // the store's error text if the insert fails.
    for (const auto &[code, name] : goods) {
        QString stored;
        QString error;
        QVERIFY2(MasterStore::insertRecord(
                     MasterKind::Goods,
                     {{"SpCode", code}, {"SpName", name}, {"SpState", "启用"}, {"IMCode", QuickCodeOf(name)}},
                     false, &stored, &error),
                 qPrintable(error));
    }
    TfrmSelectSp d;
    d.prepareShow();
    d.show();
    QVERIFY(QTest::qWaitForWindowActive(&d));
    d.edtSpKey->setFocus();
    d.edtSpKey->setText(keyword);
    QTest::keyClick(d.edtSpKey, Qt::Key_Return);
    QCOMPARE(goodsCodes(), codes);
    QVERIFY(p().entries.isEmpty());
    // Expected stored quick codes, one per entry of goods and in the same order.
    const QStringList stored{"ZQ", "ZS", "YH", "HJ"};
    for (int i = 0; i < goods.size(); ++i)
        QCOMPARE(scalar("SELECT IMCode FROM ZlSpInfo WHERE SpCode = '" + goods.at(i).first + "'").toString(),
                 stored.at(i));
}

// The search boxes of the goods and the customer dialog behave alike.
void TestLookups::searchBoxPlaceholder()
{
    // Runs one script against both dialogs: the grey hint, Enter on the hint or on blanks, the
    // hint coming back, and the Down arrow.
    TfrmSelectSp goods;
    TfrmSelectCustom customers;
    // Ties a dialog to its search box, its expected hint, a reader of the listed codes and an
    // action that narrows the list, so leaving the list unchanged can be told apart from reloading
    // it.
    struct Box {
        QDialog *dialog;
        QLineEdit *edit;
        QString placeholder;
        std::function<QStringList()> listed;
        std::function<void()> narrow;
    };
    const QList<Box> boxes{
        {&goods, goods.edtSpKey, "输入编码、名称、规格、条码、拼音码等关键字按回车键搜索",
         [] { return goodsCodes(); },
         [&goods] { goods.tvClass->setCurrentItem(node(goods.tvClass, "工具")); }},
        {&customers, customers.edtCustom, "输入编码、名称、联系人、电话等关键字按回车键搜索",
         [&customers] { return valuesOf(customers.dsQry, "CusCode"); },
         [&customers] {
             customers.edtCustom->setFocus();
             customers.edtCustom->setText("华东");
             QTest::keyClick(customers.edtCustom, Qt::Key_Return);
         }},
    };
    // Only the goods dialog needs prepareShow; the customer dialog fills its list when shown.
    goods.prepareShow();
    for (const Box &b : boxes) {
        // The object name labels failure messages so a failure names the dialog it came from.
        const QByteArray name = b.dialog->objectName().toLatin1();
        b.dialog->show();
        QVERIFY2(QTest::qWaitForWindowActive(b.dialog), name);
        auto *grid = b.dialog->findChild<DBGrid *>("DBGridEh1");
        // Each dialog opens with focus in the grid, not in the search box.
        QCOMPARE(QApplication::focusWidget(), grid->view());
        // Starts grey with the hint in the box.
        QCOMPARE(b.edit->text(), b.placeholder);
        QCOMPARE(b.edit->palette().color(QPalette::Text), QColor(Qt::gray));
        b.narrow();
        const QStringList narrowed = b.listed();
        QVERIFY2(!narrowed.isEmpty(), name);
        // Enter on the hint or on blanks leaves the list as it is.
        grid->view()->setFocus();
        b.edit->setFocus();
        grid->view()->setFocus();
        QCOMPARE(b.edit->text(), b.placeholder);
        // Enter on the hint must not search for the hint text; the narrowed list stays as it was.
        QTest::keyClick(b.edit, Qt::Key_Return);
        QCOMPARE(b.listed(), narrowed);
        b.edit->setFocus();
        QCOMPARE(b.edit->text(), QString());
        QCOMPARE(b.edit->palette().color(QPalette::Text), QColor(Qt::black));
        // Blanks alone count as no keyword.
        b.edit->setText("   ");
        QTest::keyClick(b.edit, Qt::Key_Return);
        QCOMPARE(b.listed(), narrowed);
        // Leaving it empty brings the grey hint back; a keyword stays.
        grid->view()->setFocus();
        QCOMPARE(b.edit->text(), b.placeholder);
        QCOMPARE(b.edit->palette().color(QPalette::Text), QColor(Qt::gray));
        b.edit->setFocus();
        b.edit->setText("abc");
        // The window coming back to the front (after a message) keeps the keyword.
        QFocusEvent back(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
        QApplication::sendEvent(b.edit, &back);
        QCOMPARE(b.edit->text(), QStringLiteral("abc"));
        grid->view()->setFocus();
        QCOMPARE(b.edit->text(), QStringLiteral("abc"));
        // Down arrow: hint back in grey, focus in the grid.
        b.edit->setFocus();
        b.edit->setText("abc");
        // Down moves focus to the grid and, in the same step, drops the keyword and shows the grey
        // hint again.
        QTest::keyClick(b.edit, Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), grid->view());
        QCOMPARE(b.edit->text(), b.placeholder);
        QCOMPARE(b.edit->palette().color(QPalette::Text), QColor(Qt::gray));
        // Hidden before the next dialog is shown, so only one window is active at a time.
        b.dialog->hide();
    }
    QVERIFY(p().entries.isEmpty());
}

// In scan mode the dialog lists the set the caller has already opened, here including disabled
// S00006, instead of loading its own, yet its category tree is still filled.
void TestLookups::goodsScanModeShowsCallerList()
{
    // The caller's own search, here one that lists a disabled item.
    DataSet *ds = dm->dsQrySelectSp;
    ds->setSql("SELECT * FROM ZLSpInfo WHERE SpName LIKE :sName");
    ds->bindValue(":sName", "%扳手%");
    QVERIFY(ds->open());
    TfrmSelectSp d;
    d.bIsSnScan = true;
    whenModal([&](QWidget *w) {
        QCOMPARE(w, &d);
        QCOMPARE(goodsCodes(), (QStringList{"S00001", "S00004", "S00006"}));
        QVERIFY(d.tvClass->topLevelItemCount() > 0);
        // shownRowOf finds the displayed row of a code and sourceRow maps it to the model row,
        // which stays right if the view is sorted.
        d.DBGridEh1->setCurrentSourceRow(d.DBGridEh1->sourceRow(shownRowOf(d.DBGridEh1, "SpCode", "S00006")));
        d.btnOK->click();
    });
    d.ShowSpInfo("SX");
    QCOMPARE(d.GetSpCode(), QStringLiteral("S00006"));
    // The shared set's cursor is left on the chosen row.
    QCOMPARE(ds->text("SpCode"), QStringLiteral("S00006"));
}

// Checks that selectedRows() reports rows in the order they were clicked, not in list order,
// across removal, re-adding and sorting.
void TestLookups::goodsMultiSelectOrder()
{
    TfrmSelectSp d;
    d.prepareShow();
    d.show();
    QVERIFY(QTest::qWaitForWindowActive(&d));
    DBGrid *g = d.DBGridEh1;
    auto ctrlClick = [g](const QString &code) {
        QTest::mouseClick(g->view()->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          cellCenter(g, shownRowOf(g, "SpCode", code)));
    };
    // A plain click first makes S00005 the only selected row.
    QTest::mouseClick(g->view()->viewport(), Qt::LeftButton, {},
                      cellCenter(g, shownRowOf(g, "SpCode", "S00005")));
    ctrlClick("S00001");
    ctrlClick("S00009");
    QCOMPARE(codesOfRows(d.selectedRows()), (QStringList{"S00005", "S00001", "S00009"}));
    // Taking one out keeps the order of the others; adding it again puts it last.
    ctrlClick("S00001");
    QCOMPARE(codesOfRows(d.selectedRows()), (QStringList{"S00005", "S00009"}));
    ctrlClick("S00001");
    QCOMPARE(codesOfRows(d.selectedRows()), (QStringList{"S00005", "S00009", "S00001"}));
    // Sorting by a title keeps the selection and its order.
    clickTitle(g, "SpCode");
    QCOMPARE(codesOfRows(d.selectedRows()), (QStringList{"S00005", "S00009", "S00001"}));
    // A new list starts with its current row as the only selection.
    d.tvClass->setCurrentItem(node(d.tvClass, "工具"));
    // Picking a tree node reloads the list, and the selection shrinks to the new current row
    // alone.
    QCOMPARE(codesOfRows(d.selectedRows()), QStringList{dm->dsQrySelectSp->text("SpCode")});
}

// S00001 is made current, and so selected, before each act; selected lists the selection after the
// dialog closes and code is what GetSpCode returns.
void TestLookups::goodsConfirm_data()
{
    QTest::addColumn<Act>("act");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QStringList>("selected");
    QTest::newRow("button") << Act::OkButton << "S00005" << QStringList{"S00001", "S00005"};
    // A double click selects only the clicked row, so S00001 drops out of the selection.
    QTest::newRow("double click") << Act::DoubleClickRow << "S00005" << QStringList{"S00005"};
    QTest::newRow("Enter adds the current row and confirms")
        << Act::EnterInGrid << "S00005" << QStringList{"S00001", "S00005"};
    QTest::newRow("Esc") << Act::Escape << "" << QStringList{"S00001"};
    QTest::newRow("cancel button") << Act::CancelButton << "" << QStringList{"S00001"};
    QTest::newRow("close box") << Act::CloseBox << "" << QStringList{"S00001"};
}

void TestLookups::goodsConfirm()
{
    QFETCH(Act, act);
    QFETCH(QString, code);
    QFETCH(QStringList, selected);
    // The global font size must reach the grid, checked inside the modal callback.
    SysVar.FontSize = 13;
    TfrmSelectSp d;
    whenModal([&](QWidget *) {
        DBGrid *g = d.DBGridEh1;
        QCOMPARE(QApplication::focusWidget(), g->view());
        QCOMPARE(g->view()->font().pointSize(), 13);
        // Making S00001 current also selects it, which every row of the data expects.
        g->setCurrentSourceRow(g->sourceRow(shownRowOf(g, "SpCode", "S00001")));
        // S00005 becomes the current row; whether it is selected depends on how.
        const QModelIndex target = g->view()->model()->index(shownRowOf(g, "SpCode", "S00005"), 0);
        switch (act) {
        case Act::OkButton:
            // Select|Rows adds S00005 to the selection as well as making it current.
            g->view()->selectionModel()->setCurrentIndex(target, QItemSelectionModel::Select |
                                                                     QItemSelectionModel::Rows);
            d.btnOK->click();
            break;
        case Act::DoubleClickRow:
            doubleClick(g->view()->viewport(), g->view()->visualRect(target).center());
            break;
        case Act::EnterInGrid:
            // NoUpdate makes S00005 current without selecting it, so only Enter itself can add it
            // to the selection.
            g->view()->selectionModel()->setCurrentIndex(target, QItemSelectionModel::NoUpdate);
            QTest::keyClick(g->view(), Qt::Key_Return);
            break;
        case Act::Escape:
            QTest::keyClick(g->view(), Qt::Key_Escape);
            break;
        case Act::CancelButton:
            d.btnCancel->click();
            break;
        case Act::CloseBox:
        // No surface double click for goods; it is treated like the close box.
        case Act::DoubleClickSurface:
            d.close();
            break;
        }
        // Every act must have closed the dialog before the callback returns.
        QVERIFY(!d.isVisible());
    });
    d.ShowSpInfo("SX");
    QCOMPARE(d.GetSpCode(), code);
    // The caller walks the selection while the dialog lives, on the set left open.
    QVERIFY(dm->dsQrySelectSp->isOpen());
    QCOMPARE(codesOfRows(d.selectedRows()), selected);
    if (!code.isEmpty())
        QCOMPARE(dm->dsQrySelectSp->text("SpCode"), code);
    QVERIFY(p().entries.isEmpty());
}

void TestLookups::titleClickSort_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QStringList>("firstClick");
    QTest::newRow("text column: Z to A first")
        << "SpCode"
        << QStringList{"S00010", "S00009", "S00008", "S00007", "S00005", "S00004", "S00002", "S00001"};
    QTest::newRow("number column: rising first")
        << "SpOutPrice"
        << QStringList{"S00002", "S00010", "S00007", "S00005", "S00009", "S00004", "S00001", "S00008"};
}

// A first click on a title sorts text columns descending and number columns ascending; a second
// click reverses the order.
void TestLookups::titleClickSort()
{
    QFETCH(QString, field);
    QFETCH(QStringList, firstClick);
    TfrmSelectSp d;
    d.prepareShow();
    d.show();
    clickTitle(d.DBGridEh1, field);
    QCOMPARE(shownColumn(d.DBGridEh1, "SpCode"), firstClick);
    clickTitle(d.DBGridEh1, field);
    QStringList reversed = firstClick;
    std::reverse(reversed.begin(), reversed.end());
    QCOMPARE(shownColumn(d.DBGridEh1, "SpCode"), reversed);
    // The list was sorted in memory: the query is the one the tree ran.
    QVERIFY(!dm->dsQrySelectSp->sql().contains("ORDER BY", Qt::CaseInsensitive));
}

// Adds a goods item from inside the lookup through the add dialog that btnAddSp opens, then
// cancels the lookup itself.
void TestLookups::goodsAddOnTheSpot()
{
    // The goods list's shared set starts closed, is open only while the add dialog runs, and is
    // closed again at the end.
    QVERIFY(!dm->dsQrySp->isOpen());
    TfrmSelectSp d;
    whenModal([&](QWidget *) {
        d.tvClass->setCurrentItem(node(d.tvClass, "螺丝"));
        QCOMPARE(goodsCodes(), QStringList{"S00002"});
        // The inner callback handles the add dialog that the click below opens while the lookup is
        // still modal.
        whenModal([&](QWidget *w) {
            auto *edit = qobject_cast<QDialog *>(w);
            QVERIFY(edit && edit != &d);
            // The goods list's shared set is open while the add dialog runs.
            QVERIFY(dm->dsQrySp->isOpen());
            w->findChild<QLineEdit *>("edtCode")->setText("S00011");
            w->findChild<QLineEdit *>("edtName")->setText("新锤子");
            // The category id is read back because it comes from the database; the field expects
            // "id)name".
            const QString tools = scalar("SELECT MainID FROM ZlSpClass WHERE ClsName='工具'").toString();
            w->findChild<QLineEdit *>("cbbCls")->setText(tools + ")工具");
            w->findChild<QPushButton *>("btnSave")->click();
        });
        d.btnAddSp->click();
        // Saving reports one success message and nothing else.
        QCOMPARE(p().log(), QStringList{"友情提示|保存成功，可继续录入下笔记录。"});
        // Listed whatever the tree showed before: all enabled goods again.
        QVERIFY(goodsCodes().contains("S00011"));
        QVERIFY(goodsCodes().contains("S00009"));
        QVERIFY(!goodsCodes().contains("S00003"));
        d.btnCancel->click();
    });
    d.ShowSpInfo("SX");
    // Cancelling after the add still returns no code.
    QCOMPARE(d.GetSpCode(), QString());
    QCOMPARE(scalar("SELECT SpName FROM ZlSpInfo WHERE SpCode='S00011'").toString(),
             QStringLiteral("新锤子"));
    QVERIFY(!dm->dsQrySp->isOpen());
}

// Measures how long the goods dialog takes to show 20000 goods and checks that a title sort and a
// jump to the last row still work.
void TestLookups::goodsOpenFastOnManyGoods()
{
    // One row in ten (i % 10 == 9) is disabled, so 18000 goods are listed; prices cycle from 1 to
    // 500.
    const int many = 20000;
    QSqlDatabase db = dm->ADOCon();
    // A single transaction keeps the 20000 inserts to one commit.
    QVERIFY(db.transaction());
    QSqlQuery q(db);
    QVERIFY(
        q.prepare("INSERT INTO ZlSpInfo (SpCode, SpName, SpClass, SpState, SpOutPrice, SpKg, SpDw, IMCode) "
                  "VALUES (?, ?, 0, ?, ?, '规格', '个', 'HP')"));
    for (int i = 0; i < many; ++i) {
        // Codes are zero-padded to six digits: i = 42 gives "G000042".
        q.addBindValue(QString("G%1").arg(i, 6, 10, QChar('0')));
        q.addBindValue(QString("货品%1").arg(i));
        q.addBindValue(i % 10 == 9 ? "停用" : "启用");
        q.addBindValue(1 + i % 500);
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    }
    QVERIFY(db.commit());
    // Started before construction, so shownAfter covers building, loading and showing the dialog.
    QElapsedTimer timer;
    timer.start();
    qint64 shownAfter = 0;
    TfrmSelectSp d;
    whenModal([&](QWidget *) {
        shownAfter = timer.elapsed();
        // Sorting by code reaches the far end of the list.
        clickTitle(d.DBGridEh1, "SpCode");
        QVERIFY(d.DBGridEh1->gotoLast());
        d.btnOK->click();
    });
    d.ShowSpInfo("SX");
    qInfo("goods dialog with %d goods shown after %lld ms", many, shownAfter);
    QCOMPARE(d.GetSpCode(), QStringLiteral("G000000"));
    // A budget far above the measured time that per-row work on open would break.
    QVERIFY2(shownAfter < 3000, qPrintable(QString::number(shownAfter)));
}

// ---------------------------------------------------------------------------
// Customers

void TestLookups::customerKeyword_data()
{
    // "公司" also matches disabled K00004 停业公司, which must stay out; "0001" is part of K00001's
    // phone 13800000001.
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QStringList>("codes");
    QTest::newRow("name; the disabled namesake is left out") << "公司" << QStringList{"K00003"};
    QTest::newRow("single quote searched literally") << "O'Neil" << QStringList{"K00002"};
    QTest::newRow("percent sign searched literally") << "100%" << QStringList{"K00003"};
    QTest::newRow("contact") << "张三" << QStringList{"K00001"};
    QTest::newRow("phone part") << "0001" << QStringList{"K00001"};
    QTest::newRow("quick code, either letter case") << "hdwj" << QStringList{"K00001"};
    QTest::newRow("nothing") << "无此客户" << QStringList{};
}

// The customer dialog opens on every enabled customer (K00004 is left out), and a keyword search
// narrows it while focus stays in the box.
void TestLookups::customerKeyword()
{
    QFETCH(QString, keyword);
    QFETCH(QStringList, codes);
    TfrmSelectCustom d;
    d.show();
    QVERIFY(QTest::qWaitForWindowActive(&d));
    QCOMPARE(valuesOf(d.dsQry, "CusCode"), (QStringList{"K00001", "K00002", "K00003"}));
    d.edtCustom->setFocus();
    d.edtCustom->setText(keyword);
    QTest::keyClick(d.edtCustom, Qt::Key_Return);
    QCOMPARE(valuesOf(d.dsQry, "CusCode"), codes);
    QCOMPARE(QApplication::focusWidget(), d.edtCustom);
    QVERIFY(p().entries.isEmpty());
}

void TestLookups::customerConfirm_data()
{
    QTest::addColumn<Act>("act");
    QTest::addColumn<QString>("result");
    // The result is the code, ')' and the whole name, so the ')' inside 甲)乙公司 stays in the name
    // part.
    QTest::newRow("button, name holding the separator") << Act::OkButton << "K00003)甲)乙公司";
    QTest::newRow("double click in the grid") << Act::DoubleClickRow << "K00003)甲)乙公司";
    QTest::newRow("Enter in the grid") << Act::EnterInGrid << "K00003)甲)乙公司";
    QTest::newRow("double click on the dialog") << Act::DoubleClickSurface << "K00003)甲)乙公司";
    QTest::newRow("cancel button") << Act::CancelButton << "";
    QTest::newRow("close box") << Act::CloseBox << "";
}

void TestLookups::customerConfirm()
{
    QFETCH(Act, act);
    QFETCH(QString, result);
    TfrmSelectCustom d;
    QCOMPARE(d.windowTitle(), QStringLiteral("往来单位选择"));
    whenModal([&](QWidget *) {
        DBGrid *g = d.DBGridEh1;
        QCOMPARE(QApplication::focusWidget(), g->view());
        const int row = shownRowOf(g, "CusCode", "K00003");
        g->setCurrentSourceRow(g->sourceRow(row));
        switch (act) {
        case Act::OkButton:
            d.btnOK->click();
            break;
        case Act::DoubleClickRow:
            doubleClick(g->view()->viewport(), cellCenter(g, row));
            break;
        case Act::EnterInGrid:
            QTest::keyClick(g->view(), Qt::Key_Return);
            break;
        case Act::DoubleClickSurface:
            // A double click near the dialog's corner, off the grid, also confirms the current
            // row.
            doubleClick(&d, QPoint(2, 2));
            break;
        case Act::CancelButton:
            d.btnCancel->click();
            break;
        // Escape is treated like the close box here.
        case Act::Escape:
        case Act::CloseBox:
            d.close();
            break;
        }
        QVERIFY(!d.isVisible());
    });
    d.exec();
    QCOMPARE(d.GetCusCode(), result);
    // The dialog's own set is closed with it.
    QVERIFY(!d.dsQry->isOpen());
    QVERIFY(p().entries.isEmpty());
}

// Adds a customer while a keyword filters the list, then checks the reload and that cancelling
// returns no choice.
void TestLookups::customerAddThenCancel()
{
    QVERIFY(!dm->dsQryZlCustom->isOpen());
    TfrmSelectCustom d;
    whenModal([&](QWidget *) {
        d.edtCustom->setFocus();
        d.edtCustom->setText("华东");
        QTest::keyClick(d.edtCustom, Qt::Key_Return);
        QCOMPARE(valuesOf(d.dsQry, "CusCode"), QStringList{"K00001"});
        whenModal([&](QWidget *w) {
            QVERIFY(w != &d);
            // The customer set used by the add dialog is open only while that dialog runs.
            QVERIFY(dm->dsQryZlCustom->isOpen());
            w->findChild<QLineEdit *>("edtCode")->setText("K00005");
            w->findChild<QLineEdit *>("edtName")->setText("新客户");
            w->findChild<QPushButton *>("btnSave")->click();
        });
        d.btnAdd->click();
        // Reloaded with the list's own filter: all enabled customers.
        QCOMPARE(valuesOf(d.dsQry, "CusCode"), (QStringList{"K00001", "K00002", "K00003", "K00005"}));
        d.btnCancel->click();
    });
    d.exec();
    QCOMPARE(d.GetCusCode(), QString());
    QCOMPARE(scalar("SELECT CusName FROM ZlCustom WHERE CusCode='K00005'").toString(),
             QStringLiteral("新客户"));
    QVERIFY(!dm->dsQryZlCustom->isOpen());
}

// ---------------------------------------------------------------------------
// Employees

void TestLookups::employeeSearchRefusals_data()
{
    // Field -1 leaves no field chosen; a missing field is reported before a missing keyword, and
    // focus "" means the field list drops down instead of a widget taking focus.
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    QTest::newRow("no field and no keyword: the field first") << -1 << ""
                                                              << "请选择一个查询字段。"
                                                              << "";
    QTest::newRow("no field") << -1 << "张"
                              << "请选择一个查询字段。"
                              << "";
    QTest::newRow("no keyword") << 2 << ""
                                << "请输入查询关键字。"
                                << "edtCustom";
    QTest::newRow("blank keyword") << 2 << "   "
                                   << "请输入查询关键字。"
                                   << "edtCustom";
}

void TestLookups::employeeSearchRefusals()
{
    QFETCH(int, field);
    QFETCH(QString, keyword);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    TfrmSelectEmp d;
    d.show();
    QVERIFY(QTest::qWaitForWindowActive(&d));
    // The field list starts on 拼音简码 and the list on every employee still employed.
    QCOMPARE(d.cbbField->currentText(), QStringLiteral("拼音简码"));
    const QStringList all{"E00001", "E00002", "E00004"};
    QCOMPARE(valuesOf(d.dsQry, "EmpCode"), all);
    d.cbbField->setCurrentIndex(field);
    d.edtCustom->setText(keyword);
    d.btnSearch->click();
    QCOMPARE(p().log(), QStringList{"系统警告|" + message});
    if (!focus.isEmpty())
        QCOMPARE(QApplication::focusWidget()->objectName(), focus);
    else
        QVERIFY(d.cbbField->view()->isVisible()); // dropped down to choose from
    // Closes the dropped-down list so it does not stay open during the final check.
    d.cbbField->hidePopup();
    // A refused search leaves the list unchanged.
    QCOMPARE(valuesOf(d.dsQry, "EmpCode"), all);
}

void TestLookups::employeeFieldSearch_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QStringList>("codes");
    // Each row picks one searchable field; "0001" matches only E00001's 13900000001, and 北京 leaves
    // out E00003, who has left.
    QTest::newRow("quick code, either letter case") << "拼音简码"
                                                    << "zs" << QStringList{"E00001", "E00002"};
    QTest::newRow("staff number") << "工号"
                                  << "E00004" << QStringList{"E00004"};
    QTest::newRow("name; the one who left is not listed") << "姓名"
                                                          << "张" << QStringList{"E00001", "E00002"};
    QTest::newRow("sex") << "性别"
                         << "女" << QStringList{"E00002", "E00004"};
    QTest::newRow("phone") << "电话"
                           << "0001" << QStringList{"E00001"};
    QTest::newRow("address") << "地址"
                             << "北京" << QStringList{"E00002", "E00004"};
    QTest::newRow("single quote and percent literally") << "地址"
                                                        << "'%" << QStringList{};
}

void TestLookups::employeeFieldSearch()
{
    QFETCH(QString, field);
    QFETCH(QString, keyword);
    QFETCH(QStringList, codes);
    TfrmSelectEmp d;
    d.show();
    QVERIFY(QTest::qWaitForWindowActive(&d));
    // Enter in the field list moves on to the keyword box.
    d.cbbField->setFocus();
    // On a list that is not editable this selects the item with that text, which the next line
    // confirms.
    d.cbbField->setCurrentText(field);
    QCOMPARE(d.cbbField->currentText(), field);
    QTest::keyClick(d.cbbField, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), d.edtCustom);
    d.edtCustom->setText(keyword);
    QTest::keyClick(d.edtCustom, Qt::Key_Return);
    QCOMPARE(valuesOf(d.dsQry, "EmpCode"), codes);
    // The keyword is selected and keeps the focus for the next search.
    QCOMPARE(QApplication::focusWidget(), d.edtCustom);
    // The whole keyword is selected, so typing the next one replaces it.
    QCOMPARE(d.edtCustom->selectedText(), keyword);
    QVERIFY(p().entries.isEmpty());
}

// Checks that typing leaves the field list unchanged, that Enter in the grid returns the
// employee's name, and that cancelling returns nothing.
void TestLookups::employeeConfirm()
{
    TfrmSelectEmp d;
    QCOMPARE(d.windowTitle(), QStringLiteral("员工选择"));
    whenModal([&](QWidget *) {
        // Typing never changes the field, though a plain list would jump to
        // the item the typed character starts.
        QComboBox plain;
        for (int i = 0; i < d.cbbField->count(); ++i)
            plain.addItem(d.cbbField->itemText(i));
        for (QComboBox *box : {&plain, d.cbbField}) {
            box->setCurrentIndex(2);
            QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QStringLiteral("地"), Qt::NoModifier);
        }
        QCOMPARE(plain.currentText(), QStringLiteral("地址"));
        QCOMPARE(d.cbbField->currentText(), QStringLiteral("姓名"));
        DBGrid *g = d.DBGridEh1;
        QCOMPARE(QApplication::focusWidget(), g->view());
        g->setCurrentSourceRow(g->sourceRow(shownRowOf(g, "EmpCode", "E00002")));
        QTest::keyClick(g->view(), Qt::Key_Return);
    });
    d.exec();
    // The result is the name 张四, not the code E00002.
    QCOMPARE(d.GetEmpCode(), QStringLiteral("张四"));
    QVERIFY(!d.dsQry->isOpen());

    TfrmSelectEmp cancelled;
    whenModal([&](QWidget *) {
        // A current row does not matter once the dialog is cancelled.
        cancelled.DBGridEh1->setCurrentSourceRow(0);
        cancelled.btnCancel->click();
    });
    cancelled.exec();
    QCOMPARE(cancelled.GetEmpCode(), QString());
    QVERIFY(p().entries.isEmpty());
}

// ---------------------------------------------------------------------------
// All three

void TestLookups::confirmWithoutRow_data()
{
    // Each dialog is brought to an empty list, then OK and Enter must each raise the no-row
    // warning and leave the dialog open with no result.
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("message");
    QTest::newRow("goods") << "goods"
                           << "没有商品信息。";
    QTest::newRow("customers") << "customers"
                               << "没有往来单位信息。";
    QTest::newRow("employees") << "employees"
                               << "没有经手人信息。";
}

void TestLookups::confirmWithoutRow()
{
    QFETCH(QString, dialog);
    QFETCH(QString, message);
    std::unique_ptr<QDialog> d;
    std::function<QString()> result;
    if (dialog == "goods") {
        auto *sp = new TfrmSelectSp;
        sp->prepareShow();
        sp->show();
        // A category without enabled goods.
        exec("UPDATE ZlSpInfo SET SpState='停用' WHERE SpCode='S00009'");
        sp->tvClass->setCurrentItem(node(sp->tvClass, "木材"));
        result = [sp] { return sp->GetSpCode(); };
        d.reset(sp);
    } else if (dialog == "customers") {
        auto *cus = new TfrmSelectCustom;
        cus->show();
        cus->edtCustom->setFocus();
        cus->edtCustom->setText("无此客户");
        QTest::keyClick(cus->edtCustom, Qt::Key_Return);
        result = [cus] { return cus->GetCusCode(); };
        d.reset(cus);
    } else {
        auto *emp = new TfrmSelectEmp;
        emp->show();
        emp->edtCustom->setText("无此人");
        // An unmatched keyword under the default field 拼音简码 empties the employee list.
        emp->btnSearch->click();
        result = [emp] { return emp->GetEmpCode(); };
        d.reset(emp);
    }
    auto *grid = d->findChild<DBGrid *>("DBGridEh1");
    QCOMPARE(grid->rowCount(), 0);
    QVERIFY(grid->isShowingEmptyText());
    d->findChild<QPushButton *>("btnOK")->click();
    QCOMPARE(p().log(), QStringList{"系统警告|" + message});
    QVERIFY(d->isVisible());
    // Clearing the log lets the Enter check see only its own warning.
    p().clear();
    QTest::keyClick(grid->view(), Qt::Key_Return);
    QCOMPARE(p().log(), QStringList{"系统警告|" + message});
    QVERIFY(d->isVisible());
    QCOMPARE(result(), QString());
}

void TestLookups::tabKeysLeaveTheGrid_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::newRow("goods") << "goods";
    QTest::newRow("customers") << "customers";
    QTest::newRow("employees") << "employees";
}

// Shift+Tab from the first row goes back to the search box (a walk through
// the cells would wrap to the last row), Tab goes on to the buttons, and
// Enter afterwards picks the row that stayed current.
void TestLookups::tabKeysLeaveTheGrid()
{
    // resultOfRow builds the expected result from grid cells in each dialog's own form: goods give
    // the code, customers code)name, employees the name.
    QFETCH(QString, dialog);
    std::unique_ptr<QDialog> d;
    QLineEdit *searchBox = nullptr;
    std::function<QString()> result;
    std::function<QString(const DBGrid *, int)> resultOfRow;
    // Cell text is trimmed before building the expected result.
    const auto cell = [](const DBGrid *g, int row, const char *field) {
        return g->cellText(row, g->columnIndex(QString::fromLatin1(field))).trimmed();
    };
    if (dialog == "goods") {
        auto *sp = new TfrmSelectSp;
        searchBox = sp->edtSpKey;
        result = [sp] { return sp->GetSpCode(); };
        resultOfRow = [cell](const DBGrid *g, int row) { return cell(g, row, "SpCode"); };
        d.reset(sp);
    } else if (dialog == "customers") {
        auto *cus = new TfrmSelectCustom;
        searchBox = cus->edtCustom;
        result = [cus] { return cus->GetCusCode(); };
        resultOfRow = [cell](const DBGrid *g, int row) {
            return cell(g, row, "CusCode") + QLatin1Char(')') + cell(g, row, "CusName");
        };
        d.reset(cus);
    } else {
        auto *emp = new TfrmSelectEmp;
        searchBox = emp->edtCustom;
        result = [emp] { return emp->GetEmpCode(); };
        resultOfRow = [cell](const DBGrid *g, int row) { return cell(g, row, "EmpName"); };
        d.reset(emp);
    }
    QString expected;
    whenModal([&](QWidget *) {
        auto *grid = d->findChild<DBGrid *>("DBGridEh1");
        QTableView *view = grid->view();
        QCOMPARE(QApplication::focusWidget(), view);
        // More than two rows, so a cell walk wrapping from the first row to the last would show up
        // as a changed current row.
        QVERIFY(grid->rowCount() > 2);
        const int first = grid->sourceRow(0);
        grid->setCurrentSourceRow(first);
        // Recorded while row 0 is current; the final Enter must return this row's result.
        expected = resultOfRow(grid, 0);

        QTest::keyClick(view, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(searchBox));
        QCOMPARE(grid->currentSourceRow(), first);

        // Focus is put back with a Tab reason before each key, as if tabbing into the grid.
        view->setFocus(Qt::TabFocusReason);
        QTest::keyClick(view, Qt::Key_Tab);
        QVERIFY(qobject_cast<QPushButton *>(QApplication::focusWidget()));
        QCOMPARE(grid->currentSourceRow(), first);

        view->setFocus(Qt::TabFocusReason);
        QTest::keyClick(view, Qt::Key_Return);
        QVERIFY(!d->isVisible());
    });
    // The goods dialog is run through ShowSpInfo, the other two through exec.
    if (auto *sp = qobject_cast<TfrmSelectSp *>(d.get()))
        sp->ShowSpInfo("SX");
    else
        d->exec();
    QCOMPARE(result(), expected);
    // Guards against both sides being empty, which would make the comparison pass without a row
    // being picked.
    QVERIFY(!expected.isEmpty());
    QVERIFY(p().entries.isEmpty());
}

void TestLookups::addButtonFollowsRight_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("menuItem");
    QTest::addColumn<bool>("granted");
    // Two rows per dialog, named through addRow's printf formatting, with the right both granted
    // and refused.
    for (const auto &[dialog, item] : {std::pair{"goods", "mmSpInfo"}, std::pair{"customers", "mmCustom"},
                                       std::pair{"employees", "mmEmp"}}) {
        QTest::addRow("%s granted", dialog) << dialog << item << true;
        QTest::addRow("%s refused", dialog) << dialog << item << false;
    }
}

void TestLookups::addButtonFollowsRight()
{
    QFETCH(QString, dialog);
    QFETCH(QString, menuItem);
    QFETCH(bool, granted);
    // Sets admin's CanPop right for the dialog's own module; the add button follows that value
    // alone.
    exec("UPDATE ZlUserModule SET CanPop=? WHERE UserCode='admin' AND ModuleEnName=?",
         {granted ? 1 : 0, menuItem});
    // Another module's right changes nothing.
    exec("UPDATE ZlUserModule SET CanPop=0 WHERE UserCode='admin' AND ModuleEnName='mmOperMan'");
    QPushButton *add = nullptr;
    std::unique_ptr<QDialog> d;
    if (dialog == "goods") {
        auto *sp = new TfrmSelectSp;
        sp->prepareShow();
        add = sp->btnAddSp;
        QCOMPARE(add->text(), QStringLiteral("新商品录入(&A)"));
        d.reset(sp);
    } else if (dialog == "customers") {
        auto *cus = new TfrmSelectCustom;
        cus->show();
        add = cus->btnAdd;
        QCOMPARE(add->text(), QStringLiteral("新增(&A)"));
        d.reset(cus);
    } else {
        auto *emp = new TfrmSelectEmp;
        emp->show();
        add = emp->btnAdd;
        QCOMPARE(add->text(), QStringLiteral("增加员工"));
        d.reset(emp);
    }
    // The add button is enabled exactly when the right is granted.
    QCOMPARE(add->isEnabled(), granted);
}

namespace {
// Creates one of the three dialogs and loads it as showing it does.
std::unique_ptr<QDialog> openDialog(const QString &which)
{
    // The goods dialog needs prepareShow before show; the other two load their lists when shown.
    if (which == "goods") {
        auto d = std::make_unique<TfrmSelectSp>();
        d->prepareShow();
        d->show();
        return d;
    }
    std::unique_ptr<QDialog> d;
    if (which == "customers")
        d = std::make_unique<TfrmSelectCustom>();
    else
        d = std::make_unique<TfrmSelectEmp>();
    d->show();
    return d;
}
} // namespace

void TestLookups::captions_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("title");
    // Each entry is "objectName=text"; section splits at the first '=', and the text is everything
    // after it.
    QTest::addColumn<QStringList>("buttons"); // object name=text
    QTest::addColumn<QString>("hint");
    QTest::newRow("goods") << "goods"
                           << "商品选择"
                           << QStringList{"btnOK=确定(&Y)", "btnCancel=取消(&C)", "btnAddSp=新商品录入(&A)"}
                           << "双击可选中商品信息";
    QTest::newRow("customers") << "customers"
                               << "往来单位选择"
                               << QStringList{"btnOK=确定(&Y)", "btnCancel=取消(&C)", "btnAdd=新增(&A)"}
                               << "双击可选中往来单位信息";
    QTest::newRow("employees") << "employees"
                               << "员工选择"
                               << QStringList{"btnOK=选中(&S)", "btnCancel=返回(&C)", "btnAdd=增加员工",
                                              "btnSearch=查询(&F)"}
                               << "双击可选中经手人信息";
}

// Checks each dialog's title, button texts and the double-click hint shown both as the grid's
// tooltip and in its label.
void TestLookups::captions()
{
    QFETCH(QString, dialog);
    QFETCH(QString, title);
    QFETCH(QStringList, buttons);
    QFETCH(QString, hint);
    auto d = openDialog(dialog);
    QCOMPARE(d->windowTitle(), title);
    for (const QString &b : buttons) {
        auto *button = d->findChild<QPushButton *>(b.section('=', 0, 0));
        QVERIFY2(button, qPrintable(b));
        QCOMPARE(button->text(), b.section('=', 1));
    }
    auto *grid = d->findChild<DBGrid *>("DBGridEh1");
    // The hint appears twice: as the grid's tooltip and as the lblHint label's text.
    QCOMPARE(grid->toolTip(), hint);
    QCOMPARE(d->findChild<QLabel *>("lblHint")->text(), hint);
}

void TestLookups::layoutRemembered_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("formName");
    QTest::addColumn<QString>("field");
    QTest::newRow("goods") << "goods"
                           << "frmSelectSp"
                           << "SpName";
    QTest::newRow("customers") << "customers"
                               << "frmSelectCustom"
                               << "CusName";
    QTest::newRow("employees") << "employees"
                               << "frmSelectEmp"
                               << "EmpName";
}

// Widens one column and moves it first, closes the dialog, reopens it and checks that order and
// width are restored from the saved layout file.
void TestLookups::layoutRemembered()
{
    QFETCH(QString, dialog);
    QFETCH(QString, formName);
    QFETCH(QString, field);
    // Layout is saved per form under the fixture's app path, in GridDB/<form name>.db; no file
    // exists before the first opening.
    const QString file = m_fx.home->appPath() + "GridDB/" + formName + ".db";
    QVERIFY(!QFile::exists(file));
    {
        auto d = openDialog(dialog);
        auto *grid = d->findChild<DBGrid *>("DBGridEh1");
        // First opening: every column 100 pixels wide.
        QCOMPARE(grid->columns().at(grid->columnIndex(field)).width, 100);
        grid->setColumnWidth(grid->columnIndex(field), 237);
        grid->moveColumn(grid->columnIndex(field), 0);
        // Closing writes the layout; the scope then destroys this dialog before the second one
        // opens.
        d->close();
    }
    QVERIFY(QFile::exists(file));
    auto d = openDialog(dialog);
    auto *grid = d->findChild<DBGrid *>("DBGridEh1");
    // The reopened grid restores both the moved column's position and its width.
    QCOMPARE(grid->columnIndex(field), 0);
    QCOMPARE(grid->columns().at(0).width, 237);
}

void TestLookups::listLoadFailures_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("noRow");
    QTest::newRow("customers") << "customers"
                               << "ZlCustom"
                               << "获取往来单位资料失败，请重试。"
                               << "没有往来单位信息。";
    QTest::newRow("employees: the error text alone") << "employees"
                                                     << "ZlEmployee"
                                                     << ""
                                                     << "没有经手人信息。";
}

// Drops the table a dialog loads from, then checks the single error message it shows, that it
// stays open, and that OK is then refused.
void TestLookups::listLoadFailures()
{
    QFETCH(QString, dialog);
    QFETCH(QString, table);
    QFETCH(QString, prefix);
    QFETCH(QString, noRow);
    QSqlQuery drop(dm->ADOCon());
    // Without the table the dialog's load fails on opening.
    QVERIFY2(drop.exec("DROP TABLE " + table), qPrintable(drop.lastError().text()));
    auto d = openDialog(dialog);
    QCOMPARE(p().entries.size(), 1);
    const ScriptedPrompter::Entry e = p().entries.first();
    QCOMPARE(e.caption, QStringLiteral("错误提示"));
    // startsWith("") is true for any text, so the size check is what makes sure the employee
    // message is not empty.
    QVERIFY2(e.text.startsWith(prefix) && e.text.size() > prefix.size(), qPrintable(e.text));
    if (prefix.isEmpty())
        QVERIFY2(!e.text.startsWith("获取"), qPrintable(e.text));
    // The dialog stays open, and a choice is refused.
    QVERIFY(d->isVisible());
    p().clear();
    // The list is empty after the failed load, so OK gives the no-row warning.
    d->findChild<QPushButton *>("btnOK")->click();
    QCOMPARE(p().log(), QStringList{"系统警告|" + noRow});
}

// Generates main(), which creates the application object and runs every test slot; the moc include
// is needed because the Q_OBJECT class lives in this .cpp.
QTEST_MAIN(TestLookups)
#include "tst_lookups.moc"
