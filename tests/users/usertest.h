/*
 * Helpers shared by the users tests that run SQL on the connection returned by dm->ADOCon(). exec
 * and scalar prepare a statement and bind named parameters from a map, and count reads the first
 * column as an int. addOperator, setRight, canPop and storedPassword build on these. loginAs fills
 * SysVar from the stored user, so later rights checks apply to that operator.
 */
#pragma once

// Shared set-up of the users tests: operators written straight into the
// account set, rights granted by name, the logged-in operator, and modal
// dialogs driven from a timer.

#include "modaldriver.h"
#include "passwordhash.h"
#include "sysvar.h"
#include "tdm.h"
#include "userstore.h"

#include <QApplication>
#include <QDialog>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace UserTest {

inline bool exec(const QString &sql, const QVariantMap &params = {})
{
    QSqlQuery q(dm->ADOCon());
    q.prepare(sql);
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        q.bindValue(it.key(), it.value());
    // A failed prepare also makes exec fail. Either way, the statement and the driver's error are
    // logged and false is returned.
    if (!q.exec()) {
        qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        return false;
    }
    return true;
}

inline QVariant scalar(const QString &sql, const QVariantMap &params = {})
{
    QSqlQuery q(dm->ADOCon());
    q.prepare(sql);
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        q.bindValue(it.key(), it.value());
    // A failed query and an empty result both give an invalid QVariant, which count turns into 0.
    if (!q.exec() || !q.next())
        return QVariant();
    return q.value(0);
}

inline int count(const QString &sql, const QVariantMap &params = {})
{
    return scalar(sql, params).toInt();
}

inline bool addOperator(const QString &code, const QString &name, const QString &password,
                        const QString &question = QString(), const QString &answer = QString(),
                        int useState = 1)
{
    UserStore::NewUser u;
    u.code = code;
    u.name = name;
    u.password = password;
    u.question = question;
    u.answer = answer;
    u.useState = useState;
    QString error;
    // The error text from addUser is only logged, and callers see just false.
    if (!UserStore::addUser(u, &error)) {
        qWarning("addUser %s: %s", qPrintable(code), qPrintable(error));
        return false;
    }
    return true;
}

// Sets the right named enName; below the right named parent only, when given.
inline bool setRight(const QString &code, const QString &enName, int canPop,
                     const QString &parent = QString())
{
    QVariantMap params{
        {QStringLiteral(":p"), canPop}, {QStringLiteral(":c"), code}, {QStringLiteral(":n"), enName}};
    QString sql = QStringLiteral("UPDATE ZlUserModule SET CanPop=:p WHERE UserCode=:c AND ModuleEnName=:n");
    // Without a parent, every row of that name changes wherever it sits in the tree. With one,
    // only rows whose UpKey is the named module's catalogue MainKey change.
    if (!parent.isEmpty()) {
        sql += QStringLiteral(" AND UpKey IN (SELECT MainKey FROM ZlFunModule WHERE ModuleEnName=:parent)");
        params.insert(QStringLiteral(":parent"), parent);
    }
    return exec(sql, params);
}

inline int canPop(const QString &code, const QString &enName)
{
    return scalar(QStringLiteral("SELECT CanPop FROM ZlUserModule WHERE UserCode=:c AND ModuleEnName=:n"),
                  {{QStringLiteral(":c"), code}, {QStringLiteral(":n"), enName}})
        .toInt();
}

inline QString storedPassword(const QString &code)
{
    return scalar(QStringLiteral("SELECT UserPassWord FROM ZlUserInfo WHERE UserCode=:c"),
                  {{QStringLiteral(":c"), code}})
        .toString();
}

// The operator as a successful login leaves him in SysVar.
inline void loginAs(const QString &code)
{
    const auto user = UserStore::findUser(code);
    // On failure, QVERIFY returns from this void function and leaves SysVar unchanged.
    QVERIFY2(user.has_value(), qPrintable(code));
    SysVar.UserCode = user->code;
    SysVar.UserName = user->name;
    SysVar.UserPWD = user->passwordHash;
}

using ModalTest::ModalDriver;

} // namespace UserTest
