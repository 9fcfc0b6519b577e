/*
 * Reads and writes the company profile kept in table ZlCompany over the data module's connection.
 * load fills a profile from the first row it returns; save, inside one transaction, counts the
 * rows to choose between INSERT and UPDATE, binds the trimmed fields, commits, and only then
 * copies six fields into SysVar. Failures come back as false, with the text through `error` when a
 * pointer is given.
 */
#include "company.h"

#include "dberror.h"
#include "sysvar.h"
#include "tdm.h"
#include "transaction.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {

// Both of save's statements use the same placeholder names, so this one binding serves either.
void bindProfile(QSqlQuery &q, const CompanyProfile &p)
{
    q.bindValue(QStringLiteral(":name"), p.CompanyName.trimmed());
    q.bindValue(QStringLiteral(":addr"), p.CompanyAddr.trimmed());
    q.bindValue(QStringLiteral(":man"), p.CompanyMan.trimmed());
    q.bindValue(QStringLiteral(":phone"), p.CompanyPhone.trimmed());
    q.bindValue(QStringLiteral(":fax"), p.CompanyFax.trimmed());
    q.bindValue(QStringLiteral(":email"), p.CompanyEmail.trimmed());
    q.bindValue(QStringLiteral(":yb"), p.CompanyYB.trimmed());
    q.bindValue(QStringLiteral(":url"), p.CompanyUrl.trimmed());
    q.bindValue(QStringLiteral(":note"), p.CompanyNote.trimmed());
}

} // namespace

bool Company::load(CompanyProfile *p, QString *error)
{
    *p = CompanyProfile();
    QSqlQuery q(dm->ADOCon());
    if (!q.exec(QStringLiteral("SELECT * FROM ZlCompany"))) {
        if (error)
            *error = DbError::text(q);
        return false;
    }
    // No row is not a failure: the profile was reset above, so the caller gets empty fields.
    if (!q.next())
        return true;
    // Reads by column name, so the order of ZlCompany's columns does not matter.
    auto text = [&](const char *field) { return q.value(QString::fromLatin1(field)).toString().trimmed(); };
    p->CompanyName = text("CompanyName");
    p->CompanyAddr = text("CompanyAddr");
    p->CompanyMan = text("CompanyMan");
    p->CompanyPhone = text("CompanyPhone");
    p->CompanyFax = text("CompanyFax");
    p->CompanyEmail = text("CompanyEmail");
    p->CompanyYB = text("CompanyYB");
    p->CompanyUrl = text("CompanyUrl");
    p->CompanyNote = text("CompanyNote");
    return true;
}

bool Company::save(const CompanyProfile &p, QString *error)
{
    QSqlDatabase db = dm->ADOCon();
    Transaction tx(db);
    if (!tx.begin(error))
        return false;
    QSqlQuery q(db);
    // The count is taken inside the transaction, so the choice below and the write see the same
    // table.
    if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM ZlCompany")) || !q.next()) {
        if (error)
            *error = DbError::text(q);
        return false;
    }
    // With no row an INSERT makes the first; otherwise the UPDATE has no WHERE and writes the same
    // values into every row.
    const bool empty = q.value(0).toInt() == 0;
    q.prepare(empty ? QStringLiteral("INSERT INTO ZlCompany (CompanyName, CompanyAddr, CompanyMan, CompanyPhone, "
                                     "CompanyFax, CompanyEmail, CompanyYB, CompanyUrl, CompanyNote) "
                                     "VALUES (:name, :addr, :man, :phone, :fax, :email, :yb, :url, :note)")
                    : QStringLiteral("UPDATE ZlCompany SET CompanyName=:name, CompanyAddr=:addr, CompanyMan=:man, "
                                     "CompanyPhone=:phone, CompanyFax=:fax, CompanyEmail=:email, CompanyYB=:yb, "
                                     "CompanyUrl=:url, CompanyNote=:note"));
    bindProfile(q, p);
    if (!q.exec()) {
        if (error)
            *error = DbError::text(q);
        return false;
    }
    if (!tx.commit(error))
        return false;
    // Reached only after the commit, so a failed save leaves SysVar as it was.
    SysVar.CompanyName = p.CompanyName.trimmed();
    SysVar.CompanyPhone = p.CompanyPhone.trimmed();
    SysVar.CompanyFax = p.CompanyFax.trimmed();
    SysVar.CompanyMan = p.CompanyMan.trimmed();
    SysVar.CompanyEmail = p.CompanyEmail.trimmed();
    SysVar.CompanyAddr = p.CompanyAddr.trimmed();
    return true;
}
