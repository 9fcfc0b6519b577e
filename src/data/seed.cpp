/*
 * Writes the rows a freshly created account set starts with, plus its entry in the catalogue.
 * `buildFunModules` produces the rights catalogue once; `funModules` caches it. `seedAccountSet`
 * inserts everything inside one transaction and returns at the first failure before committing.
 * Order matters there: the admin's rights are copied from `ZlFunModule` by `INSERT ... SELECT`, so
 * the catalogue rows must already be written. `registerAccountSet` works on the catalogue database
 * and runs without a transaction of its own.
 */
#include "seed.h"

#include "clock.h"
#include "dberror.h"
#include "formats.h"
#include "passwordhash.h"
#include "transaction.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// The three helpers differ only in `upKey` and `ifForm`: groups get `upKey` 0, items point to
// their group's key, and buttons get `ifForm` 0. Item keys are the group key times 100 plus a
// running number, e.g. 103 is the third item of group 1.
QList<Seed::FunModule> buildFunModules()
{
    QList<Seed::FunModule> m;
    auto group = [&](int key, const char *en, const QString &ch) {
        m.append({key, 0, QString::fromLatin1(en), ch, 1});
    };
    auto item = [&](int key, int up, const char *en, const QString &ch) {
        m.append({key, up, QString::fromLatin1(en), ch, 1});
    };
    auto button = [&](int key, int up, const char *en, const QString &ch) {
        m.append({key, up, QString::fromLatin1(en), ch, 0});
    };

    group(1, "N38", QStringLiteral("系统管理"));
    item(101, 1, "mmSysSet", QStringLiteral("系统全局参数设置"));
    item(102, 1, "mmNetConne", QStringLiteral("服务器连接设置"));
    item(103, 1, "mmOperMan", QStringLiteral("系统操作员管理"));
    item(104, 1, "mmModWenTi", QStringLiteral("修改密码提示问题"));
    item(105, 1, "mmModPas", QStringLiteral("修改我的登陆密码"));
    item(106, 1, "mmBackup", QStringLiteral("备份当前账套数据"));
    item(107, 1, "mmRest", QStringLiteral("恢复旧的账套数据"));
    item(108, 1, "mmReBuildData", QStringLiteral("压缩整理当前账套"));
    item(109, 1, "mmSQL", QStringLiteral("SQL命令维护工具"));
    item(110, 1, "mmClean", QStringLiteral("系统状态初始化管理"));
    item(111, 1, "mmClose", QStringLiteral("关闭打开的所有页面"));
    item(112, 1, "N9", QStringLiteral("重启软件"));
    item(113, 1, "mmLock", QStringLiteral("锁定系统"));
    item(114, 1, "mmOut", QStringLiteral("退出系统"));

    group(2, "N15", QStringLiteral("业务管理"));
    item(201, 2, "mmSXCH", QStringLiteral("送货单据管理"));
    item(202, 2, "mmCustom", QStringLiteral("客户资料管理"));
    item(203, 2, "mmEmp", QStringLiteral("员工资料管理"));
    item(204, 2, "mmSpKG", QStringLiteral("商品规格管理"));
    item(205, 2, "mmDW", QStringLiteral("计量单位管理"));
    item(206, 2, "mmCls", QStringLiteral("货品分类管理"));
    item(207, 2, "mmSpInfo", QStringLiteral("货品资料管理"));
    item(208, 2, "mmMoneyType", QStringLiteral("结算方式管理"));
    item(209, 2, "mmShType", QStringLiteral("提货方式管理"));

    group(3, "N8", QStringLiteral("对账分析"));
    item(301, 3, "mmDaySaleReport", QStringLiteral("每日送货报表"));
    item(302, 3, "mmMonthSaleReport", QStringLiteral("每月送货报表"));
    item(303, 3, "mmYearSaleReport", QStringLiteral("年终送货报表"));
    item(304, 3, "mmSXCHDetail", QStringLiteral("送货明细报表"));
    item(305, 3, "mmkhsum", QStringLiteral("按客户统计报表"));
    item(306, 3, "mmempsum", QStringLiteral("按经手人统计报表"));
    item(307, 3, "mmspsum", QStringLiteral("按货品统计报表"));
    item(308, 3, "mmYsSum", QStringLiteral("应收客户货款总账"));
    item(309, 3, "mmYs", QStringLiteral("应收客户账款对账单"));

    group(4, "N57", QStringLiteral("系统帮助"));
    item(401, 4, "N5", QStringLiteral("操作手册"));
    item(402, 4, "N11", QStringLiteral("联系我们"));
    item(403, 4, "N65", QStringLiteral("关于..."));

    // Buttons of the forms that apply rights when shown, below the menu
    // item that opens them.
    int next = 1001;
    // `next` is captured by reference and advanced once per button. The six buttons of item 103,
    // for example, get keys 1001 to 1006.
    auto buttons = [&](int up, std::initializer_list<std::pair<const char *, QString>> list) {
        for (const auto &[en, ch] : list)
            button(next++, up, en, ch);
    };
    buttons(103, {{"btnAdd", QStringLiteral("新建操作员")},
                  {"btnMod", QStringLiteral("修改操作员")},
                  {"btnDel", QStringLiteral("删除操作员")},
                  {"btnSave", QStringLiteral("保存权限")},
                  {"btnSelectAll", QStringLiteral("全选权限")},
                  {"btnClean", QStringLiteral("全清权限")}});
    next = 2001;
    buttons(201, {{"btnAdd", QStringLiteral("新开单")},
                  {"btnMod", QStringLiteral("修改单据")},
                  {"btnDel", QStringLiteral("删除单据")},
                  {"btnView", QStringLiteral("查看单据")},
                  {"btnExcel", QStringLiteral("导出单据")},
                  {"btnPrint", QStringLiteral("打印单据")},
                  {"btnSh", QStringLiteral("审核单据")},
                  {"btnNoSh", QStringLiteral("去审单据")},
                  {"btnOver", QStringLiteral("结算单据")}});
    next = 2101;
    buttons(202, {{"btnAdd", QStringLiteral("新增客户")},
                  {"btnMod", QStringLiteral("修改客户")},
                  {"btnDel", QStringLiteral("删除客户")},
                  {"btnExcel", QStringLiteral("导出客户")},
                  {"btnPrint", QStringLiteral("导入客户")}});
    next = 2201;
    buttons(203, {{"btnAdd", QStringLiteral("新增员工")},
                  {"btnMod", QStringLiteral("修改员工")},
                  {"btnDel", QStringLiteral("删除员工")},
                  {"btnExcel", QStringLiteral("导出员工")},
                  {"btnPrint", QStringLiteral("导入员工")}});
    next = 2301;
    buttons(207, {{"btnAdd", QStringLiteral("新增货品")},
                  {"btnMod", QStringLiteral("修改货品")},
                  {"btnDel", QStringLiteral("删除货品")},
                  {"btnExcel", QStringLiteral("导出货品")},
                  {"btnPrint", QStringLiteral("导入货品")}});
    return m;
}

// Runs an already prepared and bound statement. On failure the driver's message goes through
// `DbError` into `*error`, which may be null.
bool execAll(QSqlQuery &q, QString *error)
{
    if (q.exec())
        return true;
    if (error)
        *error = DbError::text(q);
    return false;
}

// `table` and `column` are pasted into the SQL text, so only fixed names are passed. The statement
// is prepared once and rebound for each name; the first failing insert stops the loop, leaving
// earlier rows inserted.
bool insertNames(QSqlDatabase &db, const QString &table, const QString &column, const QStringList &names,
                 QString *error)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (:v)").arg(table, column));
    for (const QString &n : names) {
        q.bindValue(QStringLiteral(":v"), n);
        if (!execAll(q, error))
            return false;
    }
    return true;
}

} // namespace

QStringList Seed::shippedNoteTemplates()
{
    return {QStringLiteral("送货单(A4)"), QStringLiteral("送货单(241×93三等分)"), QStringLiteral("送货单(241×140二等分)")};
}

// A function-local static: built on the first call, with C++ making that initialisation happen
// once, and the same list returned on every call.
const QList<Seed::FunModule> &Seed::funModules()
{
    static const QList<FunModule> list = buildFunModules();
    return list;
}

// Every step reuses the one query object and returns false before `tx.commit` as soon as a
// statement fails.
bool Seed::seedAccountSet(QSqlDatabase &db, QString *error)
{
    Transaction tx(db);
    if (!tx.begin(error))
        return false;
    QSqlQuery q(db);

    q.prepare(QStringLiteral("INSERT INTO ZlFunModule (MainKey, UpKey, ModuleEnName, ModuleChName, IfForm) "
                             "VALUES (:k, :u, :en, :ch, :f)"));
    for (const FunModule &m : funModules()) {
        q.bindValue(QStringLiteral(":k"), m.mainKey);
        q.bindValue(QStringLiteral(":u"), m.upKey);
        q.bindValue(QStringLiteral(":en"), m.enName);
        q.bindValue(QStringLiteral(":ch"), m.chName);
        q.bindValue(QStringLiteral(":f"), m.ifForm);
        if (!execAll(q, error))
            return false;
    }

    // The built-in admin gets the hash of an empty password, state 1 and an empty recovery
    // question and answer.
    q.prepare(QStringLiteral("INSERT INTO ZlUserInfo (UserCode, UserName, UserPassWord, UserNote, UseState, "
                             "UserWenTi, UserDaan) VALUES (:c, :n, :p, :note, 1, :q, :a)"));
    q.bindValue(QStringLiteral(":c"), QStringLiteral("admin"));
    q.bindValue(QStringLiteral(":n"), QStringLiteral("系统管理员"));
    q.bindValue(QStringLiteral(":p"), PasswordHash::hash(QString()));
    q.bindValue(QStringLiteral(":note"), QStringLiteral("系统内置的管理员帐号"));
    q.bindValue(QStringLiteral(":q"), QString());
    q.bindValue(QStringLiteral(":a"), QString());
    if (!execAll(q, error))
        return false;

    // Copies every catalogue row, buttons included, to "admin" with `CanPop` 1. It must follow the
    // `ZlFunModule` inserts above, or admin gets no rights.
    q.prepare(QStringLiteral("INSERT INTO ZlUserModule (UserCode, MainKey, UpKey, ModuleEnName, ModuleChName, "
                             "IfForm, CanPop) SELECT :c, MainKey, UpKey, ModuleEnName, ModuleChName, IfForm, 1 "
                             "FROM ZlFunModule"));
    q.bindValue(QStringLiteral(":c"), QStringLiteral("admin"));
    if (!execAll(q, error))
        return false;

    // Exactly one company row with every field blank, to be filled in later.
    q.prepare(QStringLiteral("INSERT INTO ZlCompany (CompanyName, CompanyAddr, CompanyMan, CompanyPhone, "
                             "CompanyFax, CompanyEmail, CompanyYB, CompanyUrl, CompanyNote) "
                             "VALUES ('', '', '', '', '', '', '', '', '')"));
    if (!execAll(q, error))
        return false;

    // The delivery-note print templates shipped in Reports/.
    if (!insertNames(db, QStringLiteral("ZlReport"), QStringLiteral("ReportName"), shippedNoteTemplates(), error))
        return false;
    if (!insertNames(db, QStringLiteral("ZlDW"), QStringLiteral("DWName"),
                     {QStringLiteral("个"), QStringLiteral("件"), QStringLiteral("箱"), QStringLiteral("包"),
                      QStringLiteral("袋"), QStringLiteral("瓶"), QStringLiteral("桶"), QStringLiteral("盒"),
                      QStringLiteral("台"), QStringLiteral("套"), QStringLiteral("只"), QStringLiteral("条"),
                      QStringLiteral("张"), QStringLiteral("卷"), QStringLiteral("米"), QStringLiteral("千克"),
                      QStringLiteral("吨")},
                     error))
        return false;
    if (!insertNames(db, QStringLiteral("ZlMoneyType"), QStringLiteral("MoneyType"),
                     {QStringLiteral("现金"), QStringLiteral("银行转账"), QStringLiteral("微信"),
                      QStringLiteral("支付宝"), QStringLiteral("支票"), QStringLiteral("月结")},
                     error))
        return false;
    if (!insertNames(db, QStringLiteral("ZlShType"), QStringLiteral("ShType"),
                     {QStringLiteral("送货上门"), QStringLiteral("客户自提"), QStringLiteral("物流托运"),
                      QStringLiteral("快递")},
                     error))
        return false;
    // Only reached when every insert succeeded; the commit's own failure is reported through
    // `*error` as well.
    return tx.commit(error);
}

// `DBData` gets the creation time from `Clock::now`, and `DBPwd` stores a hash, even for an empty
// password.
bool Seed::registerAccountSet(QSqlDatabase &catalogue, const QString &name, const QString &note,
                              const QString &password, QString *error)
{
    QSqlQuery q(catalogue);
    q.prepare(QStringLiteral("INSERT INTO MultiDBTable (DBName, DBData, DBPwd, DBNote) VALUES (:n, :d, :p, :note)"));
    q.bindValue(QStringLiteral(":n"), name);
    q.bindValue(QStringLiteral(":d"), Formats::dateTime(Clock::now()));
    q.bindValue(QStringLiteral(":p"), PasswordHash::hash(password));
    q.bindValue(QStringLiteral(":note"), note);
    return execAll(q, error);
}
