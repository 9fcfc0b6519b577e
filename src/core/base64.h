#pragma once

#include <QByteArray>
#include <QString>

// Base64 as the settings file stores passwords: the RFC 2045 alphabet, "="
// padding and a CR LF after every 76 output characters.
QString EncodeBase64(const QByteArray &bytes);
// Skips every character outside the alphabet (line breaks, blanks, "=", and
// anything a hand edit left behind).
QByteArray DecodeBase64(const QString &text);

// Passwords in the settings file: the UTF-8 bytes of the text. Bytes that are
// not UTF-8 are read as GBK, as the old Windows program wrote them.
QString EncodePassword(const QString &plain);
QString DecodePassword(const QString &encoded);
