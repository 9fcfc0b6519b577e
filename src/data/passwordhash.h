#pragma once

#include <QString>

// Operator passwords, recovery answers and account-set passwords are kept
// as Argon2id hashes; verification is exact (letter case counts).
namespace PasswordHash {

QString hash(const QString &plain);
bool verify(const QString &storedHash, const QString &plain);

} // namespace PasswordHash
