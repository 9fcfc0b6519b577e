#pragma once

#include <QString>

// The company profile: the single row of ZlCompany.
struct CompanyProfile {
    QString CompanyName;
    QString CompanyAddr;
    QString CompanyMan;
    QString CompanyPhone;
    QString CompanyFax;
    QString CompanyEmail;
    QString CompanyYB;
    QString CompanyUrl;
    QString CompanyNote;
};

namespace Company {

// The first row, trimmed; empty fields when the table is empty.
bool load(CompanyProfile *profile, QString *error);
// Writes the row (inserted when the table is empty) and, on success, copies
// name, phone, fax, contact, e-mail and address into SysVar.
bool save(const CompanyProfile &profile, QString *error);

} // namespace Company
