#pragma once

#include "masterstore.h"
#include "modaldriver.h"
#include "prompter.h"
#include "sysvar.h"
#include "tdm.h"
#include "testhome.h"

#include <QApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTimer>
#include <QWidget>
#include <QtTest>

#include <functional>
#include <memory>

// Statements and look-ups the master-data tests share.
namespace MasterTest {

inline void exec(const QString &sql)
{
    QSqlQuery q(dm->ADOCon());
    if (!q.exec(sql))
        qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
}

// The first column of the first row, or an invalid value.
inline QVariant scalar(const QString &sql)
{
    QSqlQuery q(dm->ADOCon());
    if (!q.exec(sql))
        qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    return q.next() ? q.value(0) : QVariant();
}

inline QString text(const QString &sql)
{
    return scalar(sql).toString();
}

inline int count(const QString &sql)
{
    return scalar(sql).toInt();
}

// A master record's row as stored now, as a list would have read it.
inline QSqlRecord storedRow(MasterKind kind, const QString &code, Tdm *data = dm)
{
    const MasterTable &t = masterTable(kind);
    QSqlQuery q(data->ADOCon());
    q.prepare(QStringLiteral("SELECT * FROM %1 WHERE %2=:c").arg(t.table, t.codeColumn));
    q.bindValue(":c", code);
    if (!q.exec())
        qFatal("%s", qPrintable(q.lastError().text()));
    return q.next() ? q.record() : QSqlRecord();
}

using ModalTest::whenModal;

} // namespace MasterTest

// A fresh account set and a scripted prompter per test function.
class MasterFixture {
public:
    bool start()
    {
        prompter = std::make_unique<ScriptedPrompter>();
        home = std::make_unique<TestHome>();
        if (!home->isValid() || !home->connect())
            return false;
        SysVar.UserCode = QStringLiteral("admin");
        SysVar.UserName = QStringLiteral("系统管理员");
        return true;
    }
    void stop()
    {
        home.reset();
        prompter.reset();
    }
    std::unique_ptr<TestHome> home;
    std::unique_ptr<ScriptedPrompter> prompter;
};
