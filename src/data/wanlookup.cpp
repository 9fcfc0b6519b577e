/*
 * Asks an address-lookup service over HTTP for a server's current IPv4 address and turns the
 * answer into either that address or a message for the operator. resolve builds a form POST, waits
 * in a local event loop until the reply finishes or a timer runs out, and reads the body only from
 * a finished, error-free reply. The trimmed body is then checked with isValidIPv4. Any other body,
 * including an empty one, goes through refusalMessage, and the address becomes InvalidAddress.
 */
#include "wanlookup.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

bool WanLookup::isValidIPv4(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (int i = 0; i < 4; ++i) {
        const QString &p = parts[i];
        if (p.isEmpty() || p.size() > 3)
            return false;
        for (QChar c : p)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        const int n = p.toInt();
        if (n > 255 || (i == 0 && n == 0))
            return false;
    }
    return true;
}

// The whole trimmed reply must equal one of three known refusal texts. Any other reply, including
// the empty one left by a failed or timed-out request, gets the generic server-information error.
QString WanLookup::refusalMessage(const QString &reply)
{
    const QString r = reply.trimmed();
    if (r == QStringLiteral("用户名不存在"))
        return QStringLiteral("您的MovantaLink用户名或密码不正确");
    if (r == QStringLiteral("用户已停用"))
        return QStringLiteral("您的MovantaLink帐户已停用");
    if (r == QStringLiteral("帐户失效"))
        return QStringLiteral("您的MovantaLink帐户已失效或余额不足");
    return QStringLiteral("返回服务器信息错误");
}

WanLookup::Result WanLookup::resolve(const QString &webUrl, const QString &user, const QString &password,
                                     int timeoutMs)
{
    Result result;
    // webUrl is taken as the host part, with an optional port, and is only trimmed.
    QUrl url(QStringLiteral("http://") + webUrl.trimmed() + QStringLiteral("/IpMan/getip.asp"));
    // Both values are percent-encoded in full, so no character of a user name
    // or password can change the request.
    url.setQuery(QStringLiteral("strUserName=") +
                 QString::fromLatin1(QUrl::toPercentEncoding(user.trimmed())));
    const QByteArray body = "strUserPsw=" + QUrl::toPercentEncoding(password.trimmed());

    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));
    request.setTransferTimeout(timeoutMs);
    QNetworkReply *reply = manager.post(request, body);

    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The loop timer runs one second past the transfer timeout, so the wait also ends if the reply
    // never signals finished.
    QTimer::singleShot(timeoutMs + 1000, &loop, &QEventLoop::quit);
    // The wait lets the network work but no click or key through: the
    // connection being set up must not be overtaken by another action.
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);

    // Otherwise result.reply stays empty, which fails the address check below and so always yields
    // InvalidAddress.
    if (reply->isFinished() && reply->error() == QNetworkReply::NoError)
        result.reply = QString::fromUtf8(reply->readAll()).trimmed();
    // This stops a request that is still running after the timer fired; a finished reply is not
    // affected.
    reply->abort();
    reply->deleteLater();

    if (isValidIPv4(result.reply)) {
        result.address = result.reply;
    } else {
        result.address = InvalidAddress;
        result.message = refusalMessage(result.reply);
    }
    return result;
}
