/*
 * Hashes and checks passwords in libsodium's crypto_pwhash string format, with interactive cost
 * limits, initialising the library before either call.
 */
#include "passwordhash.h"

#include <sodium.h>

#include <stdexcept>

namespace {
void ensureInit()
{
    // A function-local static, so sodium_init runs once; if it failed, every later call throws as
    // well.
    static const bool ok = sodium_init() >= 0;
    if (!ok)
        throw std::runtime_error("libsodium could not be initialised");
}
} // namespace

QString PasswordHash::hash(const QString &plain)
{
    ensureInit();
    const QByteArray bytes = plain.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, bytes.constData(), quint64(bytes.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        throw std::runtime_error("out of memory while hashing a password");
    return QString::fromLatin1(out);
}

bool PasswordHash::verify(const QString &storedHash, const QString &plain)
{
    ensureInit();
    const QByteArray h = storedHash.trimmed().toLatin1();
    // The stored text, with its terminating zero, must fit libsodium's hash string size; empty or
    // longer text fails at once.
    if (h.isEmpty() || h.size() >= crypto_pwhash_STRBYTES)
        return false;
    const QByteArray bytes = plain.toUtf8();
    return crypto_pwhash_str_verify(h.constData(), bytes.constData(), quint64(bytes.size())) == 0;
}
