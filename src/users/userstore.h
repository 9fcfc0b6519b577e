#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Operators (ZlUserInfo) and their rights (ZlUserModule) in the account set:
// the lookups and writes behind the login, password and operator dialogs.
// Every value goes to the database as a bound parameter. Passwords and
// recovery answers are stored as Argon2id hashes, never as typed.
// Functions that can fail return false (or nullopt) with the database's text
// in *error.
namespace UserStore {

// The stock recovery questions, in the order every question box offers them.
QStringList stockQuestions();

struct User {
    QString code;
    QString name;
    QString passwordHash;
    QString note;
    int useState = 0; // 1 in use, 0 stopped
    QString question;
    QString answerHash; // empty when no answer was ever set
};

// The operator with exactly this code (trimmed); nullopt when there is none
// or the database failed (then *error is set).
std::optional<User> findUser(const QString &code, QString *error = nullptr);
// The first operator with this name.
std::optional<User> findUserByName(const QString &name, QString *error = nullptr);
// Names of the operators in use, in the database's order.
QStringList activeUserNames(QString *error = nullptr);
// True when a code equal to this one ignoring letter case is taken, so that
// "Bob" and "bob" never become two operators.
bool userCodeExists(const QString &code, QString *error = nullptr);

// Whether a typed answer matches a stored answer hash. An operator that never
// set a recovery answer (stored empty) matches only the empty answer.
bool answerMatches(const QString &storedHash, const QString &typed);

// Stores the hash of a new password (also in *storedHash); false when the
// operator is gone.
bool setPassword(const QString &code, const QString &plain, QString *storedHash = nullptr,
                 QString *error = nullptr);
// Stores the question and the hash of the answer.
bool setRecovery(const QString &code, const QString &question, const QString &answer,
                 QString *error = nullptr);

struct NewUser {
    QString code;
    QString name;
    QString password;
    QString question;
    QString answer;
    QString note;
    int useState = 1;
};
// The operator row and one right row per catalogue row, all refused, in one
// transaction.
bool addUser(const NewUser &user, QString *error = nullptr);

struct UserChange {
    QString name;
    QString note;
    int useState = 1;
    // An empty value keeps what is stored.
    QString password;
    QString question;
    QString answer;
};
// False when the operator is gone.
bool updateUser(const QString &code, const UserChange &change, QString *error = nullptr);

// The operator and his right rows, in one transaction.
bool deleteUser(const QString &code, QString *error = nullptr);

struct Right {
    int mainKey = 0;
    int upKey = 0;
    QString enName;
    QString chName;
    int ifForm = 0;
    int canPop = 0;
};
// The operator's right rows, parents before children (by UpKey, then MainKey).
QList<Right> rights(const QString &code, bool *ok = nullptr, QString *error = nullptr);
// Writes CanPop for each (MainKey, CanPop) pair, all or nothing.
bool saveRights(const QString &code, const QList<QPair<int, int>> &canPop, QString *error = nullptr);

} // namespace UserStore
