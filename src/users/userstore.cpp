/*
 * Reads and writes operator accounts over the main connection. ZlUserInfo holds one row per
 * operator with the password and answer hashes; ZlUserModule holds one row per operator and
 * module, whose CanPop is the right. The query functions prepare their statements, bind values
 * where needed and run them through run, which fills the optional error text on failure. Passwords
 * and answers pass through PasswordHash before they are bound; questions are stored as text.
 * addUser, deleteUser and saveRights work inside a Transaction, and the three single-account
 * updates report a missing operator when no row changed.
 */
#include "userstore.h"

#include "dberror.h"
#include "passwordhash.h"
#include "sqldialect.h"
#include "tdm.h"
#include "transaction.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

QSqlDatabase db()
{
    return dm->ADOCon();
}

// Callers may pass a null error to ignore the text; the result alone says whether the statement
// ran.
bool run(QSqlQuery &q, QString *error)
{
    if (q.exec())
        return true;
    if (error)
        *error = DbError::text(q);
    return false;
}

// Columns are read by name, so their order in UserColumns does not matter here; every text value
// is trimmed.
UserStore::User userFrom(const QSqlQuery &q)
{
    UserStore::User u;
    u.code = q.value(QStringLiteral("UserCode")).toString().trimmed();
    u.name = q.value(QStringLiteral("UserName")).toString().trimmed();
    u.passwordHash = q.value(QStringLiteral("UserPassWord")).toString().trimmed();
    u.note = q.value(QStringLiteral("UserNote")).toString().trimmed();
    u.useState = q.value(QStringLiteral("UseState")).toInt();
    u.question = q.value(QStringLiteral("UserWenTi")).toString().trimmed();
    u.answerHash = q.value(QStringLiteral("UserDaan")).toString().trimmed();
    return u;
}

// Used by the SELECTs and by the INSERT in addUser, whose VALUES placeholders follow this same
// order, so the two must change together.
const QString UserColumns =
    QStringLiteral("UserCode, UserName, UserPassWord, UserNote, UseState, UserWenTi, UserDaan");

// No user comes back both when the query fails, with error filled, and when no row matches, with
// error untouched; only the first row is read.
std::optional<UserStore::User> firstUser(QSqlQuery &q, QString *error)
{
    if (!run(q, error))
        return std::nullopt;
    if (!q.next())
        return std::nullopt;
    return userFrom(q);
}

} // namespace

QStringList UserStore::stockQuestions()
{
    return {QStringLiteral("我最爱的人是谁"),     QStringLiteral("我爸爸的名字是什么"),
            QStringLiteral("我妈妈的名字是什么"), QStringLiteral("我的家乡在那里"),
            QStringLiteral("我的生日是多少"),     QStringLiteral("我小学的名字是什么"),
            QStringLiteral("我大学的名字是什么"), QStringLiteral("我配偶的名字是什么"),
            QStringLiteral("我的小学老师是谁"),   QStringLiteral("我的中学老师是谁")};
}

std::optional<UserStore::User> UserStore::findUser(const QString &code, QString *error)
{
    QSqlQuery q(db());
    q.prepare(dm->dialect().limit(
        QStringLiteral("SELECT %1 FROM ZlUserInfo WHERE UserCode=:sCode").arg(UserColumns), 1));
    // Unlike userCodeExists, this compares the column without UPPER.
    q.bindValue(QStringLiteral(":sCode"), code.trimmed());
    return firstUser(q, error);
}

std::optional<UserStore::User> UserStore::findUserByName(const QString &name, QString *error)
{
    QSqlQuery q(db());
    // If several rows share the name, only the first one returned is used.
    q.prepare(QStringLiteral("SELECT %1 FROM ZlUserInfo WHERE UserName=:sName").arg(UserColumns));
    q.bindValue(QStringLiteral(":sName"), name.trimmed());
    return firstUser(q, error);
}

QStringList UserStore::activeUserNames(QString *error)
{
    QStringList names;
    QSqlQuery q(db());
    // Only accounts with UseState 1 are listed; a failed query returns an empty list.
    q.prepare(QStringLiteral("SELECT UserName FROM ZlUserInfo WHERE UseState=1"));
    if (!run(q, error))
        return names;
    while (q.next())
        names << q.value(0).toString().trimmed();
    return names;
}

bool UserStore::userCodeExists(const QString &code, QString *error)
{
    QSqlQuery q(db());
    q.prepare(dm->dialect().limit(
        QStringLiteral("SELECT UserCode FROM ZlUserInfo WHERE UPPER(UserCode)=UPPER(:sCode)"), 1));
    q.bindValue(QStringLiteral(":sCode"), code.trimmed());
    // Returns false both when no code matches and when the query fails; only error tells the two
    // apart.
    return run(q, error) && q.next();
}

bool UserStore::answerMatches(const QString &storedHash, const QString &typed)
{
    // An account without a stored answer hash matches only an empty typed answer; otherwise the
    // hash check decides.
    if (storedHash.trimmed().isEmpty())
        return typed.isEmpty();
    return PasswordHash::verify(storedHash, typed);
}

bool UserStore::setPassword(const QString &code, const QString &plain, QString *storedHash, QString *error)
{
    // Hashed once, so the value written and the one handed back in storedHash are the same; modpwd
    // keeps it as the session hash.
    const QString hash = PasswordHash::hash(plain);
    QSqlQuery q(db());
    q.prepare(QStringLiteral("UPDATE ZlUserInfo SET UserPassWord=:sPassWord WHERE UserCode=:sCode"));
    q.bindValue(QStringLiteral(":sPassWord"), hash);
    q.bindValue(QStringLiteral(":sCode"), code.trimmed());
    if (!run(q, error))
        return false;
    // A statement that ran but changed no row means no such code, and this is reported as an
    // error, not a success.
    if (q.numRowsAffected() < 1) {
        if (error)
            *error = QStringLiteral("没有此用户信息。");
        return false;
    }
    if (storedHash)
        *storedHash = hash;
    return true;
}

bool UserStore::setRecovery(const QString &code, const QString &question, const QString &answer,
                            QString *error)
{
    QSqlQuery q(db());
    q.prepare(
        QStringLiteral("UPDATE ZlUserInfo SET UserWenTi=:sWenTi, UserDaan=:sDaan WHERE UserCode=:sCode"));
    q.bindValue(QStringLiteral(":sWenTi"), question);
    q.bindValue(QStringLiteral(":sDaan"), PasswordHash::hash(answer));
    q.bindValue(QStringLiteral(":sCode"), code.trimmed());
    if (!run(q, error))
        return false;
    if (q.numRowsAffected() < 1) {
        if (error)
            *error = QStringLiteral("没有此用户信息。");
        return false;
    }
    return true;
}

bool UserStore::addUser(const NewUser &user, QString *error)
{
    // The account row and its module rows commit together; the commit is reached only when every
    // statement succeeded.
    Transaction tx(db());
    if (!tx.begin(error))
        return false;
    QSqlQuery q(db());
    q.prepare(
        QStringLiteral("INSERT INTO ZlUserInfo (%1) VALUES (:sCode, :sName, :sPassWord, :sNote, :iState, "
                       ":sWenTi, :sDaan)")
            .arg(UserColumns));
    q.bindValue(QStringLiteral(":sCode"), user.code);
    q.bindValue(QStringLiteral(":sName"), user.name);
    q.bindValue(QStringLiteral(":sPassWord"), PasswordHash::hash(user.password));
    q.bindValue(QStringLiteral(":sNote"), user.note);
    q.bindValue(QStringLiteral(":iState"), user.useState);
    q.bindValue(QStringLiteral(":sWenTi"), user.question);
    q.bindValue(QStringLiteral(":sDaan"), PasswordHash::hash(user.answer));
    if (!run(q, error))
        return false;

    // Every module in ZlFunModule is copied as a right row for the new operator with CanPop 0, so
    // a new operator starts with no rights.
    QSqlQuery catalogue(db());
    catalogue.prepare(
        QStringLiteral("SELECT MainKey, UpKey, ModuleEnName, ModuleChName, IfForm FROM ZlFunModule"));
    if (!run(catalogue, error))
        return false;
    QSqlQuery ins(db());
    // Prepared once and rebound for each module row.
    ins.prepare(
        QStringLiteral("INSERT INTO ZlUserModule(UserCode, MainKey, UpKey, ModuleEnName, ModuleChName, "
                       "IfForm, CanPop) VALUES(:sUserCode, :iMainKey, :iUpKey, :sModuleEnName, "
                       ":sModuleChName, :iIfForm, :iCanPop)"));
    while (catalogue.next()) {
        ins.bindValue(QStringLiteral(":sUserCode"), user.code);
        ins.bindValue(QStringLiteral(":iMainKey"), catalogue.value(0).toInt());
        ins.bindValue(QStringLiteral(":iUpKey"), catalogue.value(1).toInt());
        ins.bindValue(QStringLiteral(":sModuleEnName"), catalogue.value(2).toString().trimmed());
        ins.bindValue(QStringLiteral(":sModuleChName"), catalogue.value(3).toString().trimmed());
        ins.bindValue(QStringLiteral(":iIfForm"), catalogue.value(4).toInt());
        ins.bindValue(QStringLiteral(":iCanPop"), 0);
        if (!run(ins, error))
            return false;
    }
    return tx.commit(error);
}

bool UserStore::updateUser(const QString &code, const UserChange &change, QString *error)
{
    // Name, note and state are always written; password, question and answer are written only when
    // non-empty, so blank fields keep the stored values. E.g. a change with only a password adds
    // just ', UserPassWord=:sPassWord' before the WHERE.
    QString sql = QStringLiteral("UPDATE ZlUserInfo SET UserName=:sName, UserNote=:sNote, UseState=:iState");
    if (!change.password.isEmpty())
        sql += QStringLiteral(", UserPassWord=:sPassWord");
    if (!change.question.isEmpty())
        sql += QStringLiteral(", UserWenTi=:sWenTi");
    if (!change.answer.isEmpty())
        sql += QStringLiteral(", UserDaan=:sDaan");
    sql += QStringLiteral(" WHERE UserCode=:sCode");
    QSqlQuery q(db());
    q.prepare(sql);
    q.bindValue(QStringLiteral(":sName"), change.name);
    q.bindValue(QStringLiteral(":sNote"), change.note);
    q.bindValue(QStringLiteral(":iState"), change.useState);
    // Each optional value is bound under the same condition that added its placeholder.
    if (!change.password.isEmpty())
        q.bindValue(QStringLiteral(":sPassWord"), PasswordHash::hash(change.password));
    if (!change.question.isEmpty())
        q.bindValue(QStringLiteral(":sWenTi"), change.question);
    if (!change.answer.isEmpty())
        q.bindValue(QStringLiteral(":sDaan"), PasswordHash::hash(change.answer));
    q.bindValue(QStringLiteral(":sCode"), code.trimmed());
    if (!run(q, error))
        return false;
    if (q.numRowsAffected() < 1) {
        if (error)
            *error = QStringLiteral("没有此用户信息。");
        return false;
    }
    return true;
}

bool UserStore::deleteUser(const QString &code, QString *error)
{
    // The account and its rights rows are removed in one transaction.
    Transaction tx(db());
    if (!tx.begin(error))
        return false;
    QSqlQuery q(db());
    q.prepare(QStringLiteral("DELETE FROM ZlUserInfo WHERE UserCode=:sUserCode"));
    q.bindValue(QStringLiteral(":sUserCode"), code.trimmed());
    if (!run(q, error))
        return false;
    q.prepare(QStringLiteral("DELETE FROM ZlUserModule WHERE UserCode=:sUserCode"));
    q.bindValue(QStringLiteral(":sUserCode"), code.trimmed());
    if (!run(q, error))
        return false;
    return tx.commit(error);
}

QList<UserStore::Right> UserStore::rights(const QString &code, bool *ok, QString *error)
{
    QList<Right> out;
    QSqlQuery q(db());
    // Sorted by UpKey, top-level rows (UpKey 0) come first, but a parent whose own UpKey is larger
    // than its MainKey still comes after its children.
    q.prepare(
        QStringLiteral("SELECT MainKey, UpKey, ModuleEnName, ModuleChName, IfForm, CanPop FROM ZlUserModule "
                       "WHERE UserCode=:sCode ORDER BY UpKey, MainKey"));
    q.bindValue(QStringLiteral(":sCode"), code.trimmed());
    // ok tells a failed query apart from an operator with no rights rows; both return an empty
    // list.
    const bool done = run(q, error);
    if (ok)
        *ok = done;
    if (!done)
        return out;
    while (q.next()) {
        Right r;
        r.mainKey = q.value(0).toInt();
        r.upKey = q.value(1).toInt();
        r.enName = q.value(2).toString().trimmed();
        r.chName = q.value(3).toString().trimmed();
        r.ifForm = q.value(4).toInt();
        r.canPop = q.value(5).toInt();
        out << r;
    }
    return out;
}

// Each pair is (MainKey, CanPop) and updates one right of this operator; a MainKey without a row
// changes nothing and is not reported.
bool UserStore::saveRights(const QString &code, const QList<QPair<int, int>> &canPop, QString *error)
{
    Transaction tx(db());
    if (!tx.begin(error))
        return false;
    QSqlQuery q(db());
    q.prepare(QStringLiteral("UPDATE ZlUserModule SET CanPop=:iCanPop WHERE MainKey=:iMainKey AND "
                             "UserCode=:sUserCode"));
    for (const auto &[mainKey, pop] : canPop) {
        q.bindValue(QStringLiteral(":iCanPop"), pop);
        q.bindValue(QStringLiteral(":iMainKey"), mainKey);
        q.bindValue(QStringLiteral(":sUserCode"), code.trimmed());
        if (!run(q, error))
            return false;
    }
    return tx.commit(error);
}
