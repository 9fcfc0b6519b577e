#pragma once

#include <QString>

// Looks up the changing address of a server on the internet at the
// address-lookup service.
namespace WanLookup {

// The text that stands for the address when the lookup failed, so the
// connection that follows fails with it.
inline const QString InvalidAddress = QStringLiteral("无效IP地址");

// Exactly four dot-separated whole numbers from 0 to 255, the first not 0.
bool isValidIPv4(const QString &text);

// The message the operator sees for a reply that is not an address.
QString refusalMessage(const QString &reply);

struct Result {
    QString address; // a valid IPv4 address or InvalidAddress
    QString reply;   // the service's answer, trimmed
    QString message; // empty on success; otherwise the refusal message shown
};

// POSTs strUserPsw=<password> to http://<webUrl>/IpMan/getip.asp?strUserName=<user>
// and waits for the reply (at most timeoutMs), keeping the window painted.
Result resolve(const QString &webUrl, const QString &user, const QString &password, int timeoutMs = 30000);

} // namespace WanLookup
