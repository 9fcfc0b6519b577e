/*
 * Tests which key presses make a ButtonEdit emit buttonClicked. Each row sends one key event to a
 * fresh box, read-only or typed into, and checks the click count and the text left behind. Each
 * row then disables the box and checks that F4 adds no further click.
 */
#include "formutil.h"

#include <QSignalSpy>
#include <QTest>

class TestFormUtil : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void buttonEditKeys_data();
    void buttonEditKeys();
};

void TestFormUtil::buttonEditKeys_data()
{
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QString>("textAfter");

    const int none = Qt::NoModifier;
    QTest::newRow("F4") << false << int(Qt::Key_F4) << none << true << QString();
    QTest::newRow("Alt+Down") << false << int(Qt::Key_Down) << int(Qt::AltModifier) << true << QString();
    // Down without Alt does not open the box, even when it is read-only.
    QTest::newRow("Down alone moves nothing") << true << int(Qt::Key_Down) << none << false << QString();
    // Keys that open a read-only box are swallowed there, so its text stays empty.
    QTest::newRow("Space in a read-only box") << true << int(Qt::Key_Space) << none << true << QString();
    QTest::newRow("Enter in a read-only box") << true << int(Qt::Key_Return) << none << true << QString();
    // A box one may type into keeps its keys: a blank is text, Enter is the
    // window's.
    QTest::newRow("Space in a typed box") << false << int(Qt::Key_Space) << none << false << QStringLiteral(" ");
    QTest::newRow("Enter in a typed box") << false << int(Qt::Key_Return) << none << false << QString();
    QTest::newRow("a letter") << true << int(Qt::Key_A) << none << false << QString();
}

void TestFormUtil::buttonEditKeys()
{
    QFETCH(bool, readOnly);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, opens);
    QFETCH(QString, textAfter);

    ButtonEdit edit;
    edit.setReadOnly(readOnly);
    QSignalSpy clicked(&edit, &ButtonEdit::buttonClicked);
    // Only Space carries event text, so that a typed box can insert the blank; the other keys
    // carry none.
    const QString text = key == Qt::Key_Space ? QStringLiteral(" ") : QString();
    QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), text);
    QCoreApplication::sendEvent(&edit, &press);
    QCOMPARE(clicked.count(), opens ? 1 : 0);
    QCOMPARE(edit.text(), textAfter);

    // A disabled box opens nothing.
    edit.setEnabled(false);
    QKeyEvent f4(QEvent::KeyPress, Qt::Key_F4, Qt::NoModifier);
    QCoreApplication::sendEvent(&edit, &f4);
    // Compared with the count from before the box was disabled, so any click from F4 would show up
    // here.
    QCOMPARE(clicked.count(), opens ? 1 : 0);
}

QTEST_MAIN(TestFormUtil)
#include "tst_formutil.moc"
