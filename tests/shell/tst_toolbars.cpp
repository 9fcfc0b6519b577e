#include "menuitems.h"
#include "menutable.h"
#include "prompter.h"
#include "sysvar.h"
#include "tdm.h"
#include "testhome.h"

#include <QHash>
#include <QImage>
#include <QToolButton>
#include <QtTest>

#include <memory>

// Every page of the main menu: each toolbar button shows the picture of what
// it does. One caption, one picture, on every page; two captions never share
// a picture (a relabelled button must not keep the picture of its old task).
class TestToolbars : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        MVSALE_REQUIRE_BACKEND();
        RegisterProgramMenuItems();
    }
    void init()
    {
        m_prompter = std::make_unique<ScriptedPrompter>();
        m_home = std::make_unique<TestHome>();
        QVERIFY2(m_home->isValid(), qPrintable(m_home->error()));
        QVERIFY(m_home->connect());
        SysVar.UserCode = QStringLiteral("admin");
        SysVar.UserName = QStringLiteral("系统管理员");
    }
    void cleanup()
    {
        m_home.reset();
        m_prompter.reset();
    }
    void everyPageShowsItsOwnPictures();

private:
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<ScriptedPrompter> m_prompter;
};

void TestToolbars::everyPageShowsItsOwnPictures()
{
    QHash<QString, QImage> pictureOf; // caption → picture
    QHash<QString, QString> seenOn;   // caption → page that showed it first
    int pages = 0;
    for (const QString &item : MenuTable::menuItems()) {
        const MenuTable::Entry *entry = MenuTable::find(item);
        if (!entry || !entry->isPage())
            continue;
        std::unique_ptr<QWidget> page(entry->createPage());
        page->show();
        ++pages;
        const QString where = item + QLatin1Char(' ') + page->windowTitle();
        for (QToolButton *b : page->findChildren<QToolButton *>()) {
            if (!b->property("mvToolButton").toBool() || b->isHidden())
                continue;
            QString caption = b->text().trimmed();
            // The register's 新开单 is the lists' 新增: one task, one picture.
            if (caption == QStringLiteral("新开单"))
                caption = QStringLiteral("新增");
            QVERIFY2(!b->icon().isNull(), qPrintable(where + QStringLiteral(": ") + caption));
            const QImage picture = b->icon().pixmap(24, 24).toImage();
            if (pictureOf.contains(caption)) {
                QVERIFY2(pictureOf.value(caption) == picture,
                         qPrintable(QStringLiteral("%1: “%2” differs from %3")
                                        .arg(where, caption, seenOn.value(caption))));
                continue;
            }
            for (auto it = pictureOf.cbegin(); it != pictureOf.cend(); ++it)
                QVERIFY2(it.value() != picture,
                         qPrintable(QStringLiteral("%1: “%2” shows the picture of “%3” (%4)")
                                        .arg(where, caption, it.key(), seenOn.value(it.key()))));
            pictureOf.insert(caption, picture);
            seenOn.insert(caption, where);
        }
        page->close();
    }
    QVERIFY(pages > 0);
    // The master-data lists' import button is one of them.
    QVERIFY(pictureOf.contains(QStringLiteral("导入")));
    QVERIFY(pictureOf.contains(QStringLiteral("打印")));
}

QTEST_MAIN(TestToolbars)
#include "tst_toolbars.moc"
