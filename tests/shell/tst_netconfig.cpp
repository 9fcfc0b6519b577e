/*
 * Tests the server configuration dialog TfrmNetConfig against a settings file in a temporary
 * program folder. init gives each test a fresh folder, resets the global SysVar so its AppPath
 * points there, and installs a ScriptedPrompter that records every message instead of showing it;
 * cleanup undoes all of this. A test writes the file with writeIni, drives the dialog through its
 * radio buttons, edits and buttons, then compares the prompter log and the file's bytes or
 * sections with what they were before. runWithModals reaches dialogs that a menu entry or the
 * program start opens modally, so those paths can be driven too.
 */
#include "base64.h"
#include "inifile.h"
#include "menuitems.h"
#include "menutable.h"
#include "netconfig.h"
#include "prompter.h"
#include "startup.h"
#include "sysvar.h"
#include "tdm.h"
#include "testhome.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

// Section that holds every key the dialog reads and writes; each comparison of saved values goes
// through it.
const QString Sec = QStringLiteral("Servercfg");

// A workstation that has used every mode once: each key holds a value of its
// own, so a key written by mistake or lost shows in the comparison.
QString storedSettings(int linkFlag)
{
    // The first argument becomes LinkFlag, so storedSettings(2) is a file the "WAN" row expects to
    // open with btnWan checked. Both passwords are stored encoded, so the dialog must decode them
    // to show "dbpass" and "oldwan". The SysSet section is there so that saving can be shown to
    // leave other sections alone.
    return QStringLiteral(
               "[SysSet]\r\nDBType=929\r\n[Servercfg]\r\nLinkFlag=%1\r\nServerIP=10.0.0.5\r\n"
               "ServerPort=6543\r\nLoginNetName=mvsale\r\nPWD=%2\r\nWanUser=olduser\r\nWanPsw=%3\r\n"
               "UKEY=OLDKEY\r\nWEBURL=lookup.example\r\n")
        .arg(linkFlag)
        .arg(EncodePassword(QStringLiteral("dbpass")), EncodePassword(QStringLiteral("oldwan")));
}

// Reads every key of one section into a sorted map, so comparisons ignore key order and line
// endings, and an added or dropped key makes the maps differ.
QMap<QString, QString> sectionOf(const QString &file, const QString &section)
{
    const IniFile ini(file);
    QMap<QString, QString> values;
    for (const QString &key : ini.keys(section))
        values.insert(key, ini.readString(section, key, QString()));
    return values;
}

// Finds an edit's caption through its buddy link; returns nullptr when no label names the edit,
// which controls reports with the edit's object name.
QLabel *labelOf(TfrmNetConfig &dlg, QLineEdit *edit)
{
    for (QLabel *label : dlg.findChildren<QLabel *>())
        if (label->buddy() == edit)
            return label;
    return nullptr;
}

// "shown" or "hidden"; the label in front of the edit goes with it.
QString fieldState(TfrmNetConfig &dlg, QLineEdit *edit)
{
    // Both label and edit are checked, because hiding only the edit would leave a caption standing
    // over nothing; any mismatch yields a text that fails the comparison.
    const QLabel *label = labelOf(dlg, edit);
    if (!label)
        return QStringLiteral("no label");
    if (label->isVisible() != edit->isVisible())
        return QStringLiteral("label disagrees");
    return edit->isVisible() ? QStringLiteral("shown") : QStringLiteral("hidden");
}

QString shownIf(bool on)
{
    return on ? QStringLiteral("shown") : QStringLiteral("hidden");
}

// Maps the widget's origin into dialog coordinates, so widgets inside nested layouts can be
// compared against the dialog's height.
QRect inDialog(TfrmNetConfig &dlg, QWidget *w)
{
    return QRect(w->mapTo(&dlg, QPoint(0, 0)), w->size());
}

// Runs `action`, which may open modal dialogs; each is handed to `handle`
// and its object name recorded. A dialog `handle` leaves open is closed.
QStringList runWithModals(const std::function<void()> &action, const std::function<void(QWidget *)> &handle)
{
    // The action blocks inside a modal's event loop, and that nested loop keeps firing this timer
    // every 10 ms; the timer stops when it is destroyed on return. If the action opens no modal,
    // the list comes back empty.
    QStringList seen;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            seen << modal->objectName();
            handle(modal);
            // The handler may already have accepted or closed the dialog; closing only one still
            // active keeps the action from blocking for ever.
            if (QApplication::activeModalWidget() == modal)
                modal->close();
        }
    });
    timer.start();
    action();
    return seen;
}

} // namespace

class TestNetConfig : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void controls();
    void showing_data();
    void showing();
    void heightToggle();
    void switchingModesKeepsContents();
    void refused_data();
    void refused();
    void saving_data();
    void saving();
    void passwordsRoundTrip_data();
    void passwordsRoundTrip();
    void cancelWritesNothing();
    void unwritableSettings_data();
    void unwritableSettings();
    void menuItem();
    void failedStartOpensTheDialog();

private:
    // Both are made anew in init, so each test has its own folder and its own message log.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ScriptedPrompter> m_prompter;
    // Follows SysVar.AppPath, so moving AppPath, as unwritableSettings does, moves the file too.
    QString iniFile() const { return SysVar.iniFileName(); }
    void writeIni(const QString &text);
    QByteArray iniBytes() const;
};

void TestNetConfig::init()
{
    m_prompter = std::make_unique<ScriptedPrompter>();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // SysVar is replaced whole, so no field set by an earlier test, such as an AppPath under a
    // removed folder, carries over.
    SysVar = TSysVar();
    SysVar.AppPath = m_dir->path() + QLatin1Char('/');
    // With SwitchOff the menu entry refuses with a warning instead of opening the dialog (see
    // menuItem), so tests start from SwitchOn.
    SysVar.DBType = SwitchOn;
}

void TestNetConfig::cleanup()
{
    // A static hook, cleared so that nothing set during one test reaches the next.
    Tdm::netConfigHook = nullptr;
    m_prompter.reset();
    // Destroying the QTemporaryDir removes the folder and the settings file with it.
    m_dir.reset();
    SysVar = TSysVar();
}

void TestNetConfig::writeIni(const QString &text)
{
    QFile f(iniFile());
    // Truncate lets shorter text replace a longer file. A failed QVERIFY returns only from this
    // helper, and the calling test goes on.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
}

QByteArray TestNetConfig::iniBytes() const
{
    QFile f(iniFile());
    // The marker lets before/after comparisons work without a file: when none exists at either
    // point they match, so a dialog that creates the file still shows up.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

void TestNetConfig::controls()
{
    TfrmNetConfig dlg;
    // "frmNetConfig" is also the name runWithModals records when the dialog opens modally.
    QCOMPARE(dlg.objectName(), QStringLiteral("frmNetConfig"));
    QCOMPARE(dlg.windowTitle(), QStringLiteral("服务器配置程序"));
    QCOMPARE(dlg.btnLan->text(), QStringLiteral("局域网服务器"));
    QCOMPARE(dlg.btnWan->text(), QStringLiteral("互联网(Movanta动态IP账号)"));
    QCOMPARE(dlg.btnYun->text(), QStringLiteral("Movanta云端服务器(互联网)"));
    QCOMPARE(dlg.btnYes->text(), QStringLiteral("保存(&Y)"));
    QCOMPARE(dlg.btnNo->text(), QStringLiteral("取消(&C)"));
    QCOMPARE(dlg.BitBtn1->text(), QStringLiteral("更多(&M)..."));
    const QList<std::pair<QLineEdit *, QString>> labels = {
        {dlg.edtIP, QStringLiteral("请输入服务器端电脑的IP地址")},
        {dlg.edtWanUser, QStringLiteral("用户名")},
        {dlg.edtWanPSW, QStringLiteral("验证密码")},
        {dlg.edtUkey, QStringLiteral("请输入云端UKEY")},
        {dlg.edtPort, QStringLiteral("服务器端口号：")},
        {dlg.edtName, QStringLiteral("数据库用户名：")},
        {dlg.edtPwd, QStringLiteral("SA用户密码：")}};
    for (const auto &[edit, text] : labels) {
        QVERIFY2(labelOf(dlg, edit), qPrintable(edit->objectName()));
        QCOMPARE(labelOf(dlg, edit)->text(), text);
    }
    QCOMPARE(dlg.edtWanPSW->echoMode(), QLineEdit::Password);
    QCOMPARE(dlg.edtPwd->echoMode(), QLineEdit::Password);
    QCOMPARE(dlg.edtIP->echoMode(), QLineEdit::Normal);

    // The port takes digits only.
    dlg.edtPort->clear();
    // Typed key by key, so the input filter applies: letters, the dash and the space are dropped,
    // leaving "54a3-2 " as "5432".
    QTest::keyClicks(dlg.edtPort, QStringLiteral("54a3-2 "));
    QCOMPARE(dlg.edtPort->text(), QStringLiteral("5432"));
}

void TestNetConfig::showing_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QString>("checked");
    // IP, WAN user, WAN password, key, port, login, password
    QTest::addColumn<QStringList>("texts");

    QTest::newRow("LAN") << storedSettings(1) << "btnLan"
                         << QStringList{"10.0.0.5", "", "", "", "6543", "mvsale", "dbpass"};
    QTest::newRow("WAN") << storedSettings(2) << "btnWan"
                         << QStringList{"", "olduser", "oldwan", "", "6543", "mvsale", "dbpass"};
    QTest::newRow("hosted") << storedSettings(3) << "btnYun"
                            << QStringList{"", "", "", "OLDKEY", "6543", "mvsale", "dbpass"};
    QTest::newRow("no settings file")
        << QString() << "btnLan" << QStringList{"127.0.0.1", "", "", "", "5432", "postgres", ""};
    // A LAN file without address, port or password falls back to the same defaults, while the
    // login stored in the file is still read.
    QTest::newRow("LAN without address, password missing")
        << "[Servercfg]\r\nLinkFlag=1\r\nLoginNetName=pg\r\n"
        << "btnLan" << QStringList{"127.0.0.1", "", "", "", "5432", "pg", ""};
    // LinkFlag 7 matches no mode and is shown as LAN, with the stored LAN values.
    QTest::newRow("unknown mode") << storedSettings(7) << "btnLan"
                                  << QStringList{"10.0.0.5", "", "", "", "6543", "mvsale", "dbpass"};
}

void TestNetConfig::showing()
{
    QFETCH(QString, settings);
    QFETCH(QString, checked);
    QFETCH(QStringList, texts);
    // isNull, not isEmpty: only the null text of the "no settings file" row skips writing.
    if (!settings.isNull())
        writeIni(settings);
    const QByteArray before = iniBytes();

    TfrmNetConfig dlg;
    dlg.show();
    // The dialog always opens collapsed, whatever the mode.
    QCOMPARE(dlg.height(), TfrmNetConfig::CollapsedHeight);
    // Exactly one radio is checked, the one the row names.
    for (QRadioButton *radio : {dlg.btnLan, dlg.btnWan, dlg.btnYun})
        QCOMPARE(radio->isChecked(), radio->objectName() == checked);
    const QList<QLineEdit *> edits = {dlg.edtIP,   dlg.edtWanUser, dlg.edtWanPSW, dlg.edtUkey,
                                      dlg.edtPort, dlg.edtName,    dlg.edtPwd};
    // Fields of modes not chosen stay empty even though the file holds values; in the LAN row the
    // WAN user is empty although the file has "olduser".
    for (int i = 0; i < edits.size(); ++i)
        QCOMPARE(edits[i]->text(), texts[i]);
    QCOMPARE(fieldState(dlg, dlg.edtIP), shownIf(checked == QLatin1String("btnLan")));
    QCOMPARE(fieldState(dlg, dlg.edtWanUser), shownIf(checked == QLatin1String("btnWan")));
    QCOMPARE(fieldState(dlg, dlg.edtWanPSW), shownIf(checked == QLatin1String("btnWan")));
    QCOMPARE(fieldState(dlg, dlg.edtUkey), shownIf(checked == QLatin1String("btnYun")));
    // Opening the dialog raises no message, not even for a missing file.
    QVERIFY(m_prompter->entries.isEmpty());
    QCOMPARE(iniBytes(), before); // showing writes nothing
}

void TestNetConfig::heightToggle()
{
    TfrmNetConfig dlg;
    dlg.show();
    QCOMPARE(dlg.height(), 285);
    QVERIFY(!dlg.isExtended());
    QVERIFY(!dlg.edtPort->isVisible());
    // Everything of the collapsed window lies inside it, the extended area below it.
    for (QWidget *w : {static_cast<QWidget *>(dlg.edtIP), static_cast<QWidget *>(dlg.btnYun),
                       static_cast<QWidget *>(dlg.btnYes), static_cast<QWidget *>(dlg.btnNo),
                       static_cast<QWidget *>(dlg.BitBtn1)})
        QVERIFY2(inDialog(dlg, w).bottom() < 285, qPrintable(w->objectName()));

    // BitBtn1 switches between the collapsed and extended heights.
    dlg.BitBtn1->click();
    QCOMPARE(dlg.height(), 446);
    QVERIFY(dlg.isExtended());
    for (QLineEdit *e : {dlg.edtPort, dlg.edtName, dlg.edtPwd}) {
        QVERIFY(e->isVisible());
        QVERIFY2(inDialog(dlg, e).top() >= 285 && inDialog(dlg, e).bottom() < 446,
                 qPrintable(e->objectName()));
    }
    // Equal minimum and maximum mean the operator cannot resize the window in either state.
    QCOMPARE(dlg.minimumHeight(), dlg.maximumHeight()); // fixed size in both states

    dlg.BitBtn1->click();
    QCOMPARE(dlg.height(), 285);
    QVERIFY(!dlg.edtPort->isVisible());
    // No file exists here, so the port shows its default 5432 and keeps it while hidden.
    QCOMPARE(dlg.edtPort->text(), QStringLiteral("5432")); // folding away keeps the contents
}

void TestNetConfig::switchingModesKeepsContents()
{
    writeIni(storedSettings(1));
    const QByteArray before = iniBytes();
    TfrmNetConfig dlg;
    dlg.show();
    dlg.edtIP->setText(QStringLiteral("server-a"));
    dlg.edtPort->setText(QStringLiteral("7000"));

    // Order of the states: address, WAN user, WAN password, key.
    const auto states = [&] {
        return QStringList{fieldState(dlg, dlg.edtIP), fieldState(dlg, dlg.edtWanUser),
                           fieldState(dlg, dlg.edtWanPSW), fieldState(dlg, dlg.edtUkey)};
    };
    dlg.btnWan->click();
    QCOMPARE(states(), (QStringList{"hidden", "shown", "shown", "hidden"}));
    // The file holds WanUser=olduser, but it was not loaded under LinkFlag=1 and switching modes
    // does not load it.
    QCOMPARE(dlg.edtWanUser->text(), QString()); // not filled from the file on switching
    dlg.edtWanUser->setText(QStringLiteral("shop"));

    dlg.btnYun->click();
    QCOMPARE(states(), (QStringList{"hidden", "hidden", "hidden", "shown"}));
    dlg.edtUkey->setText(QStringLiteral("K1"));

    dlg.btnLan->click();
    QCOMPARE(states(), (QStringList{"shown", "hidden", "hidden", "hidden"}));
    QCOMPARE(dlg.edtIP->text(), QStringLiteral("server-a"));
    QCOMPARE(dlg.edtWanUser->text(), QStringLiteral("shop"));
    QCOMPARE(dlg.edtUkey->text(), QStringLiteral("K1"));
    QCOMPARE(dlg.edtPort->text(), QStringLiteral("7000"));
    QCOMPARE(dlg.edtName->text(), QStringLiteral("mvsale"));
    // Changing mode leaves the height as it was.
    QCOMPARE(dlg.height(), TfrmNetConfig::CollapsedHeight);
    // Changing fields and modes writes nothing until the operator saves.
    QCOMPARE(iniBytes(), before);
}

void TestNetConfig::refused_data()
{
    QTest::addColumn<QString>("mode");
    // Everything after the first '=' is the text, so "edtIP=" sets an empty text.
    QTest::addColumn<QStringList>("inputs"); // objectName=text
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focused");

    QTest::newRow("LAN: no address") << "btnLan" << QStringList{"edtIP=   "} << "服务器名或IP地址不能为空。"
                                     << "edtIP";
    // With several fields empty, only the first is reported: the address is checked before the
    // port and the login.
    QTest::newRow("LAN: address before port")
        << "btnLan" << QStringList{"edtIP=", "edtPort=", "edtName="} << "服务器名或IP地址不能为空。"
        << "edtIP";
    QTest::newRow("LAN: no port") << "btnLan" << QStringList{"edtPort=", "edtName="} << "请输入服务器端口号。"
                                  << "edtPort";
    // Text of spaces alone counts as empty.
    QTest::newRow("LAN: no login") << "btnLan" << QStringList{"edtName=  "}
                                   << "数据库用户名不能为空。默认为：postgres"
                                   << "edtName";
    QTest::newRow("WAN: no user") << "btnWan" << QStringList{"edtWanUser= ", "edtWanPSW="}
                                  << "请输入MovantaLink的用户名。"
                                  << "edtWanUser";
    QTest::newRow("WAN: no password")
        << "btnWan" << QStringList{"edtWanUser=shop", "edtWanPSW=  "} << "请输入MovantaLink的验证密码。"
        << "edtWanPSW";
    // The port is emptied too, yet the message names only the key.
    QTest::newRow("hosted: no key") << "btnYun" << QStringList{"edtUkey= ", "edtPort="} << "请输入UKEY。"
                                    << "edtUkey";
}

void TestNetConfig::refused()
{
    QFETCH(QString, mode);
    QFETCH(QStringList, inputs);
    QFETCH(QString, message);
    QFETCH(QString, focused);
    writeIni(storedSettings(1));
    const QByteArray before = iniBytes();

    TfrmNetConfig dlg;
    dlg.show();
    // Without an active window no widget takes the focus, and the focus check could not pass.
    QApplication::setActiveWindow(&dlg);
    dlg.findChild<QRadioButton *>(mode)->click();
    for (const QString &input : inputs) {
        auto *edit = dlg.findChild<QLineEdit *>(input.section(QLatin1Char('='), 0, 0));
        QVERIFY(edit);
        edit->setText(input.section(QLatin1Char('='), 1));
    }
    // Focus is moved away first, so the final check shows the dialog moved it to the field.
    dlg.btnLan->setFocus();
    dlg.btnYes->click();

    // Exactly one message, logged as "caption|text".
    QCOMPARE(m_prompter->log(), QStringList{QStringLiteral("系统警告|") + message});
    QVERIFY(dlg.isVisible());
    // The dialog stays open, neither accepted nor closed.
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    QCOMPARE(iniBytes(), before);
    auto *field = dlg.findChild<QLineEdit *>(focused);
    // A field of the extended area is brought into sight to take the focus.
    QVERIFY(field->isVisible());
    // QTRY_COMPARE waits, since the focus may arrive only after pending events are handled.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(field));
}

void TestNetConfig::saving_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QStringList>("inputs");   // objectName=text
    // Only the keys that change are listed; every other key must keep its stored value.
    QTest::addColumn<QStringList>("expected"); // Servercfg keys that change, Key=value

    const QString pwd = EncodePassword(QStringLiteral("newpass"));
    // Spaces around the inputs are trimmed before saving, the password included: " newpass " is
    // saved as the encoding of "newpass".
    QTest::newRow("LAN") << "btnLan"
                         << QStringList{"edtIP= 192.168.1.20 ", "edtPort=5433", "edtName= admin ",
                                        "edtPwd= newpass "}
                         << QStringList{"LinkFlag=1", "ServerIP=192.168.1.20", "ServerPort=5433",
                                        "LoginNetName=admin", "PWD=" + pwd};
    // Unlike LAN, WAN mode saves an empty port, login and password instead of refusing them.
    QTest::newRow("WAN with an empty port and login")
        << "btnWan" << QStringList{"edtWanUser= shop ", "edtWanPSW=w1", "edtPort=", "edtName=", "edtPwd="}
        << QStringList{"LinkFlag=2",  "WanUser=shop",  "WanPsw=" + EncodePassword(QStringLiteral("w1")),
                       "ServerPort=", "LoginNetName=", "PWD="};
    // ServerIP, ServerPort and LoginNetName keep their stored values; only the mode, key and
    // database password change.
    QTest::newRow("hosted keeps the LAN address")
        << "btnYun" << QStringList{"edtUkey= K-123 ", "edtPwd=newpass"}
        << QStringList{"LinkFlag=3", "UKEY=K-123", "PWD=" + pwd};
    // Saving unchanged values still writes and reports success.
    QTest::newRow("LAN unchanged but saved") << "btnLan" << QStringList{} << QStringList{};
}

void TestNetConfig::saving()
{
    QFETCH(QString, mode);
    QFETCH(QStringList, inputs);
    QFETCH(QStringList, expected);
    writeIni(storedSettings(1));
    // Expected section: the stored one with the listed keys overlaid.
    QMap<QString, QString> want = sectionOf(iniFile(), Sec);
    for (const QString &e : expected)
        want.insert(e.section(QLatin1Char('='), 0, 0), e.section(QLatin1Char('='), 1));
    const QMap<QString, QString> otherSection = sectionOf(iniFile(), QStringLiteral("SysSet"));

    TfrmNetConfig dlg;
    dlg.show();
    dlg.findChild<QRadioButton *>(mode)->click();
    for (const QString &input : inputs) {
        auto *edit = dlg.findChild<QLineEdit *>(input.section(QLatin1Char('='), 0, 0));
        QVERIFY(edit);
        edit->setText(input.section(QLatin1Char('='), 1));
    }
    dlg.btnYes->click();

    QCOMPARE(m_prompter->log(), QStringList{"友情提示|服务器配置信息保存成功，请重新启动本软件。"});
    QVERIFY(!dlg.isVisible());
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    // Map equality means no key was added or lost either.
    QCOMPARE(sectionOf(iniFile(), Sec), want);
    QCOMPARE(sectionOf(iniFile(), QStringLiteral("SysSet")), otherSection);
}

void TestNetConfig::passwordsRoundTrip_data()
{
    QTest::addColumn<QString>("password");
    QTest::newRow("Chinese and accents") << QStringLiteral("密码Ωé-2024");
    // Longer than one Base64 line of 76 characters.
    QTest::newRow("long") << QStringLiteral("很长的数据库密码").repeated(5) + QStringLiteral("+/=");
}

// LinkFlag=2 opens in WAN mode with the user filled from the file, so the checks pass. btnYesClick
// is called directly on a dialog that is never shown.
void TestNetConfig::passwordsRoundTrip()
{
    QFETCH(QString, password);
    writeIni(storedSettings(2));
    {
        TfrmNetConfig dlg;
        dlg.edtWanPSW->setText(password);
        dlg.edtPwd->setText(password);
        dlg.btnYesClick();
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
    }
    const IniFile ini(iniFile());
    // Stored as the Base64 of the text's bytes, as the connection reads it.
    QCOMPARE(DecodeBase64(ini.readString(Sec, QStringLiteral("PWD"), QString())), password.toUtf8());
    QCOMPARE(DecodePassword(ini.readString(Sec, QStringLiteral("WanPsw"), QString())), password);

    // A second dialog reads both back, so the saved form decodes to the same text.
    TfrmNetConfig again;
    QCOMPARE(again.edtPwd->text(), password);
    QCOMPARE(again.edtWanPSW->text(), password);
}

void TestNetConfig::cancelWritesNothing()
{
    writeIni(storedSettings(1));
    const QByteArray before = iniBytes();
    TfrmNetConfig dlg;
    dlg.show();
    dlg.btnYun->click();
    dlg.edtUkey->setText(QStringLiteral("NEWKEY"));
    dlg.edtPort->setText(QStringLiteral("1"));
    // Cancel closes without a message and without writing, even after a mode switch and edits.
    dlg.btnNo->click();
    QVERIFY(!dlg.isVisible());
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    QVERIFY(m_prompter->entries.isEmpty());
    QCOMPARE(iniBytes(), before);
}

void TestNetConfig::unwritableSettings_data()
{
    QTest::addColumn<bool>("fileIsFolder");
    QTest::newRow("SysSet.ini is a folder") << true;
    QTest::newRow("program folder gone") << false;
}

void TestNetConfig::unwritableSettings()
{
    QFETCH(bool, fileIsFolder);
    // A folder at the file's path makes writing fail; otherwise AppPath points into a folder that
    // does not exist.
    if (fileIsFolder)
        QVERIFY(QDir().mkpath(iniFile()));
    else
        SysVar.AppPath = m_dir->path() + QStringLiteral("/gone/");

    TfrmNetConfig dlg;
    dlg.show();
    dlg.edtIP->setText(QStringLiteral("192.168.1.2"));
    dlg.btnYes->click();

    // Exactly one message, under the error caption, with some text.
    QCOMPARE(m_prompter->entries.size(), 1);
    QCOMPARE(m_prompter->entries[0].caption, QStringLiteral("错误提示"));
    QVERIFY(!m_prompter->entries[0].text.trimmed().isEmpty());
    QVERIFY(dlg.isVisible());
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    QCOMPARE(dlg.edtIP->text(), QStringLiteral("192.168.1.2")); // the operator's input is still there
    // A failed save neither replaces the folder with a file nor creates the missing program
    // folder.
    if (fileIsFolder)
        QVERIFY(QFileInfo(iniFile()).isDir());
    else
        QVERIFY(!QFileInfo::exists(SysVar.AppPath));
}

void TestNetConfig::menuItem()
{
    // The menu table must be filled before an entry can be found.
    RegisterProgramMenuItems();
    const MenuTable::Entry *entry = MenuTable::find(QStringLiteral("mmNetConne"));
    // isPage() is false: the entry runs an action rather than opening a page.
    QVERIFY(entry && !entry->isPage());
    writeIni(storedSettings(1));
    const QByteArray before = iniBytes();

    SysVar.DBType = SwitchOff;
    // Any modal is closed, and closing counts as cancel, so the file stays unchanged.
    QStringList opened = runWithModals([&] { entry->run(nullptr); }, [](QWidget *w) { w->close(); });
    QCOMPARE(opened, QStringList{});
    QCOMPARE(m_prompter->log(), QStringList{"系统警告|单机版不需设置服务器连接信息。"});

    m_prompter->clear();
    SysVar.DBType = SwitchOn;
    opened = runWithModals([&] { entry->run(nullptr); }, [](QWidget *w) { w->close(); });
    // With SwitchOn the configuration dialog opens modally, and no message comes before it.
    QCOMPARE(opened, QStringList{"frmNetConfig"});
    QVERIFY(m_prompter->entries.isEmpty());
    QCOMPARE(iniBytes(), before);
}

void TestNetConfig::failedStartOpensTheDialog()
{
    TestHome home;
    QVERIFY2(home.isValid(), qPrintable(home.error()));
    // A port nobody listens on: the server refuses at once.
    QTcpServer probe;
    // Listening on port 0 picks a free port; closing the server right away leaves nothing to
    // accept connections there.
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    IniFile ini(home.iniFile());
    // Writes are batched; endUpdate reports whether the file was written.
    ini.beginUpdate();
    ini.writeInteger(QStringLiteral("SysSet"), QStringLiteral("DBType"), SwitchOn);
    ini.writeInteger(Sec, QStringLiteral("LinkFlag"), 1);
    ini.writeString(Sec, QStringLiteral("ServerIP"), QStringLiteral("127.0.0.1"));
    ini.writeString(Sec, QStringLiteral("ServerPort"), QString::number(port));
    QVERIFY(ini.endUpdate());

    // The operator is told why, then corrects the address in the dialog; the
    // program stops there (no login) and starts anew with the new setting.
    qsizetype messagesBefore = -1;
    const QStringList opened = runWithModals([&] { RunProgram(home.appPath()); },
                                             [&](QWidget *w) {
                                                 auto *dlg = qobject_cast<TfrmNetConfig *>(w);
                                                 // Other modals are left to runWithModals, which
                                                 // closes them.
                                                 if (!dlg)
                                                     return;
                                                 messagesBefore = m_prompter->entries.size();
                                                 QCOMPARE(dlg->edtIP->text(), QStringLiteral("127.0.0.1"));
                                                 dlg->edtIP->setText(QStringLiteral("192.168.1.50"));
                                                 dlg->btnYes->click();
                                             });
    QCOMPARE(opened.count(QStringLiteral("frmNetConfig")), 1);
    // After saving, the program stops before any login dialog.
    QVERIFY2(!opened.contains(QStringLiteral("frmLogin")), qPrintable(opened.join(QLatin1Char(','))));
    QVERIFY(messagesBefore > 0);
    QVERIFY(
        m_prompter->log().contains(QStringLiteral("友情提示|服务器配置信息保存成功，请重新启动本软件。")));
    // The address entered in the dialog reached the settings file used at start.
    QCOMPARE(IniFile(home.iniFile()).readString(Sec, QStringLiteral("ServerIP"), QString()),
             QStringLiteral("192.168.1.50"));
    QVERIFY(!dm);
}

QTEST_MAIN(TestNetConfig)
#include "tst_netconfig.moc"
