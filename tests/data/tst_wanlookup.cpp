/*
 * Tests WanLookup against a small HTTP server on the loopback address. They check the address form
 * accepted by isValidIPv4, how resolve turns each reply body into an address and a message, how
 * the user name and password travel in the request, and that an unreachable port counts as a
 * refusal. Two further tests write a WAN-mode ini into a temporary application path. They check
 * that start-up (Tdm::DataModuleCreate) and three AccountSets operations hand the refusal back
 * beside their own failure, with no prompt. Each test builds its own StubService and reads the
 * recorded request only after resolve has returned.
 */
#include "accountsets.h"
#include "base64.h"
#include "inifile.h"
#include "installation.h"
#include "prompter.h"
#include "sysvar.h"
#include "tdm.h"
#include "wanlookup.h"

#include <QDir>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

namespace {

// A tiny HTTP server on 127.0.0.1 standing in for the address-lookup
// service: it records the request and answers with a fixed body.
class StubService : public QObject {
public:
    // Sent unchanged as the body of every answer; its length goes into Content-Length, so an empty
    // body gives a zero-length reply.
    QByteArray replyBody;
    QByteArray request; // the whole request as received

    // Listening on LocalHost without a port lets the system pick a free one, which host() then
    // reports; the false return on a failed listen is what the tests check with QVERIFY.
    bool start()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // Each socket's readyRead is bound to onData together with that socket, so the reply
            // goes back on the connection that sent the request.
            QTcpSocket *s = m_server.nextPendingConnection();
            connect(s, &QTcpSocket::readyRead, this, [this, s] { onData(s); });
        });
        return m_server.listen(QHostAddress::LocalHost);
    }
    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(m_server.serverPort()); }

    // Everything after the first blank line; the +4 skips the CRLFCRLF separator itself.
    QByteArray body() const { return request.mid(request.indexOf("\r\n\r\n") + 4); }
    QByteArray requestLine() const { return request.left(request.indexOf("\r\n")); }
    // Case-insensitive search over the header lines only. Splitting on LF leaves a CR at the end
    // of each line, and trimmed() removes it together with the space after the colon. An absent
    // header yields an empty array.
    QByteArray header(const QByteArray &name) const
    {
        for (const QByteArray &line : request.left(request.indexOf("\r\n\r\n")).split('\n'))
            if (line.toLower().startsWith(name.toLower() + ':'))
                return line.mid(name.size() + 1).trimmed();
        return {};
    }

private:
    QTcpServer m_server;
    // Bytes received so far for the current request; one buffer serves every connection and is
    // cleared only after a reply, so requests are handled one at a time.
    QByteArray m_buffer;

    // Answers only once the headers and the Content-Length body have both arrived; for example,
    // headers ending at offset 200 with Content-Length 15 need 219 bytes first.
    void onData(QTcpSocket *s)
    {
        m_buffer += s->readAll();
        const int end = m_buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        // request is set before the length check so that header() can read Content-Length from
        // partial data; later chunks overwrite it until the request is complete.
        request = m_buffer;
        // A missing header yields 0, so a request without a body is answered as soon as its
        // headers end.
        const int length = header("Content-Length").toInt();
        if (m_buffer.size() < end + 4 + length)
            return;
        // Connection: close, then a flush and a disconnect, lets the client take the end of the
        // stream as the end of the reply.
        s->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
                 QByteArray::number(replyBody.size()) + "\r\nConnection: close\r\n\r\n" + replyBody);
        s->flush();
        s->disconnectFromHost();
        m_buffer.clear();
    }
};

} // namespace

class TestWanLookup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void addressForm_data();
    void addressForm();
    void refusals_data();
    void refusals();
    void requestCarriesUserAndPassword();
    void unreachableServiceIsARefusal();
    void wanModeAtStartUp();
    void catalogueInWanMode_data();
    void catalogueInWanMode();
};

// The rows cover part count, the 0..255 range, a zero first part, empty parts, signs, non-digits,
// the refusal text itself and the empty string; leading zeros in a part are accepted.
void TestWanLookup::addressForm_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("plain") << "192.168.1.10" << true;
    QTest::newRow("edges") << "1.0.0.255" << true;
    QTest::newRow("leading zeros") << "10.001.02.3" << true;
    QTest::newRow("first part 0") << "0.1.2.3" << false;
    QTest::newRow("part above 255") << "10.1.256.3" << false;
    QTest::newRow("three parts") << "10.1.2" << false;
    QTest::newRow("five parts") << "10.1.2.3.4" << false;
    QTest::newRow("empty part") << "10..2.3" << false;
    QTest::newRow("sign") << "10.+1.2.3" << false;
    QTest::newRow("letters") << "10.a.2.3" << false;
    QTest::newRow("refusal text") << "用户名不存在" << false;
    QTest::newRow("empty") << "" << false;
}

void TestWanLookup::addressForm()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QCOMPARE(WanLookup::isValidIPv4(text), valid);
}

// A valid address, even with a trailing CRLF, comes back with an empty message. Each of the three
// known refusal texts, with or without surrounding spaces, gives its own message and the
// invalid-address text. Any other body, an out-of-form address or an empty body gives the generic
// server-reply error.
void TestWanLookup::refusals_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("message");
    QTest::newRow("address") << QByteArray("61.135.2.7\r\n") << "61.135.2.7"
                             << "";
    QTest::newRow("unknown user") << QByteArray("用户名不存在") << "无效IP地址"
                                  << "您的MovantaLink用户名或密码不正确";
    QTest::newRow("stopped") << QByteArray(" 用户已停用 ") << "无效IP地址"
                             << "您的MovantaLink帐户已停用";
    QTest::newRow("expired") << QByteArray("帐户失效") << "无效IP地址"
                             << "您的MovantaLink帐户已失效或余额不足";
    QTest::newRow("anything else") << QByteArray("<html>error</html>") << "无效IP地址"
                                   << "返回服务器信息错误";
    QTest::newRow("bad address") << QByteArray("0.1.2.3") << "无效IP地址"
                                 << "返回服务器信息错误";
    QTest::newRow("empty") << QByteArray() << "无效IP地址"
                           << "返回服务器信息错误";
}

// A fresh stub per row means no earlier request or buffered bytes carry over into this row's
// reply.
void TestWanLookup::refusals()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, address);
    QFETCH(QString, message);
    StubService service;
    service.replyBody = reply;
    QVERIFY(service.start());
    const WanLookup::Result r =
        WanLookup::resolve(service.host(), QStringLiteral("shop"), QStringLiteral("pw"), 5000);
    QCOMPARE(r.address, address);
    QCOMPARE(r.message, message);
}

// The user name goes percent-encoded into the query string of a POST to /IpMan/getip.asp, and the
// password goes as the only form field in the body. Both are trimmed, so &, =, +, % and non-ASCII
// characters cannot split or add parameters.
void TestWanLookup::requestCarriesUserAndPassword()
{
    StubService service;
    service.replyBody = "10.0.0.8";
    QVERIFY(service.start());
    const WanLookup::Result r = WanLookup::resolve(service.host(), QStringLiteral(" 张 三&x=1 "),
                                                   QStringLiteral(" p+w&d=%中 "), 5000);
    QCOMPARE(r.address, QStringLiteral("10.0.0.8"));
    QVERIFY(service.requestLine().startsWith("POST /IpMan/getip.asp?strUserName="));
    // The user name is trimmed and encoded so it cannot add parameters.
    const QByteArray target = service.requestLine().split(' ').value(1);
    QCOMPARE(QUrl::fromPercentEncoding(target.mid(target.indexOf('=') + 1)), QStringLiteral("张 三&x=1"));
    QVERIFY(!target.contains("&x=1"));
    QCOMPARE(service.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    const QByteArray body = service.body();
    QVERIFY(body.startsWith("strUserPsw="));
    // mid(11) skips the 11 characters of strUserPsw=; a raw & after it would start a second form
    // field.
    QVERIFY(!body.mid(11).contains('&'));
    QCOMPARE(QUrl::fromPercentEncoding(body.mid(11)), QStringLiteral("p+w&d=%中"));
}

// Listening and then closing a probe server yields a local port that was just free and now has no
// listener, so the connection attempt is refused.
void TestWanLookup::unreachableServiceIsARefusal()
{
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const QString host = QStringLiteral("127.0.0.1:%1").arg(probe.serverPort());
    probe.close();
    const WanLookup::Result r = WanLookup::resolve(host, QStringLiteral("u"), QStringLiteral("p"), 3000);
    QCOMPARE(r.address, WanLookup::InvalidAddress);
    QCOMPARE(r.message, QStringLiteral("返回服务器信息错误"));
}

void TestWanLookup::wanModeAtStartUp()
{
    // WAN mode with a stopped account: the operator is to read the refusal,
    // then the connection failure (start-up shows them, then the server
    // configuration); the start ends.
    StubService service;
    service.replyBody = "用户已停用";
    QVERIFY(service.start());
    QTemporaryDir dir;
    // SysVar is reset and pointed at a temporary directory so that iniFileName() resolves inside
    // it and no settings from an earlier test remain.
    SysVar = TSysVar();
    SysVar.AppPath = dir.path() + QLatin1Char('/');
    SysVar.DBType = SwitchOn;
    IniFile ini(SysVar.iniFileName());
    ini.beginUpdate();
    // LinkFlag 2 with WEBURL, WanUser and WanPsw in Servercfg is the setup under which start-up
    // queries the stub.
    ini.writeInteger(QStringLiteral("Servercfg"), QStringLiteral("LinkFlag"), 2);
    ini.writeString(QStringLiteral("Servercfg"), QStringLiteral("WEBURL"), service.host());
    ini.writeString(QStringLiteral("Servercfg"), QStringLiteral("WanUser"), QStringLiteral("shop01"));
    // The password is stored encoded; the last assertion decodes the posted body to show that
    // start-up sent the plain text.
    ini.writeString(QStringLiteral("Servercfg"), QStringLiteral("WanPsw"),
                    EncodePassword(QStringLiteral("口令")));
    QVERIFY(ini.endUpdate());

    ScriptedPrompter prompter;
    int configShown = 0;
    // The hook counts how often the server configuration is shown. It is cleared right after
    // DataModuleCreate, so nothing later calls a lambda whose captured locals are gone.
    Tdm::netConfigHook = [&] { ++configShown; };
    Tdm data;
    QStringList errors;
    const bool ok = data.DataModuleCreate(&errors);
    Tdm::netConfigHook = nullptr;
    QVERIFY(!ok);
    QCOMPARE(
        errors,
        (QStringList{
            QStringLiteral("您的MovantaLink帐户已停用"),
            QStringLiteral("连接到远程服务器失败，请正确配置服务器信息。\r\n无效的服务器地址：无效IP地址")}));
    // Both messages come back through errors rather than through the prompter, and the
    // configuration hook never runs.
    QVERIFY(prompter.entries.isEmpty());
    QCOMPARE(configShown, 0);
    QVERIFY(service.requestLine().contains("strUserName=shop01"));
    QCOMPARE(QUrl::fromPercentEncoding(service.body().mid(11)), QStringLiteral("口令"));
}

void TestWanLookup::catalogueInWanMode_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("failure");
    QTest::newRow("listing the sets") << "list"
                                      << "连接到远程服务器失败，请点击【确定】按钮，配置服务器信息。"
                                         "无效的服务器地址：无效IP地址";
    QTest::newRow("checking a password") << "checkPassword"
                                         << "连接到远程服务器失败，请点击【确定】按钮，配置服务器信息。"
                                            "无效的服务器地址：无效IP地址";
    QTest::newRow("creating a set on the server")
        << "createOnServer"
        << "连接到远程服务器失败，请检查 %1 中 [Servercfg] 的服务器设置。无效的服务器地址：无效IP地址";
}

void TestWanLookup::catalogueInWanMode()
{
    // The catalogue's functions hand the lookup's refusal back beside their
    // own failure, for the caller to show first; they show nothing.
    QFETCH(QString, operation);
    QFETCH(QString, failure);
    StubService service;
    service.replyBody = "帐户失效";
    QVERIFY(service.start());
    QTemporaryDir dir;
    SysVar = TSysVar();
    SysVar.AppPath = dir.path() + QLatin1Char('/');
    SysVar.DBType = SwitchOn;
    IniFile ini(SysVar.iniFileName());
    ini.beginUpdate();
    ini.writeInteger(QStringLiteral("SysSet"), QStringLiteral("DBType"), SwitchOn);
    ini.writeInteger(QStringLiteral("Servercfg"), QStringLiteral("LinkFlag"), 2);
    ini.writeString(QStringLiteral("Servercfg"), QStringLiteral("WEBURL"), service.host());
    ini.writeString(QStringLiteral("Servercfg"), QStringLiteral("WanUser"), QStringLiteral("shop01"));
    QVERIFY(ini.endUpdate());

    ScriptedPrompter prompter;
    // refusal starts out non-empty, so the test shows that each operation overwrites it rather
    // than leaving an old value in place.
    QString error, refusal = QStringLiteral("陈旧的");
    AccountSets::Failure kind = AccountSets::Failure::None;
    bool ok = true;
    if (operation == QLatin1String("list")) {
        QList<AccountSets::Entry> sets;
        ok = AccountSets::list(&sets, &error, &kind, &refusal);
    } else if (operation == QLatin1String("checkPassword")) {
        ok = AccountSets::checkPassword(QStringLiteral("默认账套"), QStringLiteral("88888888"), &error, &kind,
                                        &refusal);
    } else {
        ok = AccountSets::createOnServer(QStringLiteral("新账套"), QString(), &error, &kind, nullptr, nullptr,
                                         &refusal);
    }
    QVERIFY(!ok);
    QCOMPARE(kind, AccountSets::Failure::Connection);
    QCOMPARE(refusal, QStringLiteral("您的MovantaLink帐户已失效或余额不足"));
    // Only the createOnServer message names the ini file, with native separators, so %1 is filled
    // from SysVar.iniFileName() before comparing.
    QCOMPARE(error, failure.contains(QLatin1String("%1"))
                        ? failure.arg(QDir::toNativeSeparators(SysVar.iniFileName()))
                        : failure);
    QVERIFY(prompter.entries.isEmpty());
    QVERIFY(service.requestLine().contains("strUserName=shop01"));
}

QTEST_GUILESS_MAIN(TestWanLookup)
#include "tst_wanlookup.moc"
