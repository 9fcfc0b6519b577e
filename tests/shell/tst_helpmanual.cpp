/*
 * Runs the program with --setup into a temporary home, then checks the help manual it lays down.
 * Every file must match the source tree and HelpManual::files, every local link and picture must
 * resolve, and every page must be reachable from index.html. Other tests call HelpManual::install
 * directly to show that it fills in missing files without touching changed ones and that it fails
 * on a target it cannot use. The last test runs the help menu entries with an empty PATH and
 * checks the fallback messages shown when no browser or mail program can be found.
 */
#include "helpmanual.h"
#include "menuitems.h"
#include "menutable.h"
#include "programrun.h"
#include "prompter.h"
#include "sysvar.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QByteArray readAll(const QString &file)
{
    QFile f(file);
    // A file that cannot be read gives an empty array, which then differs from any non-empty
    // source.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The local targets a page links to or shows (href and src attributes),
// resolved against the page's folder, without their #fragments.
QStringList localTargets(const QString &page)
{
    // Matches only double-quoted href and src values, in any letter case.
    static const QRegularExpression attr(QStringLiteral("\\b(?:href|src)\\s*=\\s*\"([^\"]*)\""),
                                         QRegularExpression::CaseInsensitiveOption);
    const QString html = QString::fromUtf8(readAll(page));
    const QDir dir = QFileInfo(page).dir();
    QStringList out;
    for (auto it = attr.globalMatch(html); it.hasNext();) {
        QString target = it.next().captured(1);
        if (target.contains(QLatin1Char(':')) || target.startsWith(QLatin1Char('#')))
            continue; // an outside address, or a place on the same page
        // 'notes.html#tips' becomes 'notes.html' and is then resolved against the page's folder.
        target = target.section(QLatin1Char('#'), 0, 0);
        out << QDir::cleanPath(dir.filePath(target));
    }
    return out;
}

} // namespace

class TestHelpManual : public QObject {
    Q_OBJECT

private:
    // Holds the installed home for the whole case; help() is its Help folder.
    QTemporaryDir m_dir;
    QString help() const { return m_dir.filePath(QStringLiteral("home/Help")); }
    QStringList pages() const
    {
        QStringList out;
        // Every .html file under Help, sorted so that failures come in a stable order.
        for (QDirIterator it(help(), {QStringLiteral("*.html")}, QDir::Files, QDirIterator::Subdirectories);
             it.hasNext();)
            out << it.next();
        out.sort();
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // --setup installs into the folder given with --home; a non-zero exit fails the case and
        // shows the program's stderr.
        const ProgramRun run = runProgram(
            QStringLiteral(MVSALE_EXE),
            {QStringLiteral("--home"), m_dir.filePath(QStringLiteral("home")), QStringLiteral("--setup")});
        QVERIFY2(run.code == 0, qPrintable(run.err));
        RegisterProgramMenuItems();
    }

    // The program lays down every file of the manual as it is in the sources.
    void setupLaysDownTheManual()
    {
        // The manual's sources are found through the MVSALE_SOURCE_DIR environment variable.
        const QString source = qEnvironmentVariable("MVSALE_SOURCE_DIR") + QStringLiteral("/resources/help");
        QVERIFY(QFileInfo::exists(help() + QStringLiteral("/index.html")));
        QStringList sourceFiles;
        for (QDirIterator it(source, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
            sourceFiles << it.next().mid(source.size() + 1);
        sourceFiles.sort();
        QVERIFY(sourceFiles.contains(QStringLiteral("index.html")));
        // HelpManual::files must list the same relative names in the same sorted order.
        QCOMPARE(HelpManual::files(), sourceFiles);
        for (const QString &name : std::as_const(sourceFiles))
            QVERIFY2(readAll(help() + QLatin1Char('/') + name) == readAll(source + QLatin1Char('/') + name),
                     qPrintable(name));
    }

    // Every link and picture of every page points at a file of the manual, and
    // every page can be reached from the index.
    void linksAndPicturesResolve()
    {
        const QStringList all = pages();
        QVERIFY(all.size() > 1);
        for (const QString &page : all) {
            for (const QString &target : localTargets(page)) {
                QVERIFY2(QFileInfo(target).isFile(),
                         qPrintable(QStringLiteral("%1 -> %2").arg(QFileInfo(page).fileName(), target)));
                // Pictures must also decode, not merely exist.
                if (target.endsWith(QStringLiteral(".png")))
                    QVERIFY2(!QImage(target).isNull(), qPrintable(target));
            }
        }
        // A breadth-first walk over html links starting at the index; reached holds cleaned paths
        // so the final check compares like with like.
        QSet<QString> reached{QDir::cleanPath(help() + QStringLiteral("/index.html"))};
        QStringList queue(reached.values());
        while (!queue.isEmpty()) {
            for (const QString &target : localTargets(queue.takeFirst()))
                if (target.endsWith(QStringLiteral(".html")) && !reached.contains(target)) {
                    reached.insert(target);
                    queue << target;
                }
        }
        for (const QString &page : all)
            QVERIFY2(reached.contains(QDir::cleanPath(page)),
                     qPrintable(page + QStringLiteral(" is not linked")));
    }

    // A later start completes a manual with missing pages and keeps what an
    // operator changed.
    void installFillsGapsWithoutOverwriting()
    {
        QTemporaryDir dir;
        // A full install into a fresh folder, after which one file is changed, one page removed
        // and the images folder deleted.
        QVERIFY(HelpManual::install(dir.path(), nullptr));
        const QString changed = dir.filePath(QStringLiteral("style.css"));
        const QString removed = dir.filePath(QStringLiteral("notes.html"));
        {
            QFile f(changed);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("/* mine */");
        }
        QVERIFY(QFile::remove(removed));
        QVERIFY(QDir(dir.filePath(QStringLiteral("images"))).removeRecursively());
        QString error;
        // The second install restores what is missing and leaves the changed style.css as it is.
        QVERIFY2(HelpManual::install(dir.path(), &error), qPrintable(error));
        QCOMPARE(readAll(changed), QByteArray("/* mine */"));
        QVERIFY(QFileInfo(removed).isFile());
        for (const QString &name : HelpManual::files())
            QVERIFY2(QFileInfo::exists(dir.filePath(name)), qPrintable(name));
    }

    void installRefusesAnUnwritableFolder()
    {
        QTemporaryDir dir;
        const QString blocker = dir.filePath(QStringLiteral("Help"));
        // A plain file at the target path, so install cannot make the folder there and must report
        // an error.
        QFile f(blocker); // a file where the folder should be
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QString error;
        QVERIFY(!HelpManual::install(blocker, &error));
        QVERIFY(!error.isEmpty());
    }

    // Without a browser or mail program the help menu says what to open by hand.
    void menuItemsWithoutDesktopPrograms_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<bool>("manualThere");
        QTest::addColumn<QString>("expected");
        QTest::newRow("manual, no browser")
            << "N5" << true
            << QStringLiteral("友情提示|本机没有可以打开操作手册的网页浏览器。\n"
                              "请安装一个网页浏览器（如 Firefox），或用浏览器打开文件：%1");
        QTest::newRow("manual missing")
            << "N5" << false
            << QStringLiteral("系统警告|找不到操作手册文件：%1\n重新启动本软件会补上缺少的手册文件。");
        QTest::newRow("web site, no browser")
            << "N24" << true
            << QStringLiteral("友情提示|本机没有可以打开网页的浏览器。\n"
                              "请安装一个网页浏览器（如 Firefox）后访问官方网站：http://www.movanta.cn");
        QTest::newRow("mail, no mail program")
            << "N26" << true
            << QStringLiteral("友情提示|本机没有设置电子邮件程序。\n"
                              "请用您常用的邮箱把邮件发送到：service@movanta.cn");
    }

    void menuItemsWithoutDesktopPrograms()
    {
        QFETCH(QString, item);
        QFETCH(bool, manualThere);
        QFETCH(QString, expected);
        const MenuTable::Entry *entry = MenuTable::find(item);
        QVERIFY(entry);
        // No program on the search path: the desktop has nothing to open an
        // address with.
        QTemporaryDir emptyPath;
        const QByteArray oldPath = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(emptyPath.path()));
        // Points the manual at index.html, or at a page that does not exist for the missing row.
        SysVar.HelpFile =
            manualThere ? help() + QStringLiteral("/index.html") : help() + QStringLiteral("/gone.html");
        ScriptedPrompter prompter;
        // The entries run with no parent window.
        entry->run(nullptr);
        qputenv("PATH", oldPath);
        // Exactly one message, naming the manual file where the text holds %1.
        QCOMPARE(
            prompter.log(),
            QStringList{expected.contains(QStringLiteral("%1")) ? expected.arg(SysVar.HelpFile) : expected});
    }
};

QTEST_MAIN(TestHelpManual)
#include "tst_helpmanual.moc"
