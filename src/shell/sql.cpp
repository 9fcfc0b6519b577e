/*
 * Provides a SQL console over the open account set: a text editor, two mode radio buttons, action
 * buttons and a grid bound to the console's own DataSet on dm's connection. A run first checks the
 * menu right and non-empty text, then either opens the whole text as one query into the grid or
 * executes each non-blank line as a separate statement, stopping at the first failure. Loaded
 * script files are decoded by decodeScript. Ctrl+F over the grid searches visible cells, wrapping
 * from the current row. The DataSet is closed whenever the dialog ends or its close button is
 * pressed.
 */
#include "sql.h"

#include "dataset.h"
#include "dberror.h"
#include "dbgrid.h"
#include "formutil.h"
#include "prompter.h"
#include "rights.h"
#include "tdm.h"

#include <QFile>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringDecoder>
#include <QTableView>
#include <QVBoxLayout>

namespace {

const QString Warning = QStringLiteral("系统警告");

// HasMenuRight is asked on each call, and a refusal shows a warning before false is returned.
bool mayRun()
{
    if (HasMenuRight(TfrmSQL::MenuRight))
        return true;
    ShowWarning(QStringLiteral("您没有此项操作的权限，请联系系统管理员。"), Warning);
    return false;
}

// The console runs what its operator typed, so after the explanation comes
// the server's own text, which names the mistake in the statement.
QString consoleError(const QString &explanation, const QSqlError &error)
{
    const QString own = DbError::serverText(error);
    // With no server text, only the explanation is shown; otherwise the server text goes on a
    // second line.
    return own.isEmpty() ? explanation : explanation + QLatin1Char('\n') + own;
}

} // namespace

const QString TfrmSQL::MenuRight = QStringLiteral("mmSQL");

TfrmSQL::TfrmSQL(QWidget *parent) : TfrmBase(parent)
{
    setObjectName(QStringLiteral("frmSQL"));
    setWindowTitle(QStringLiteral("SQL脚本维护工具"));
    resize(760, 560);
    auto *layout = new QVBoxLayout(this);

    mmSQL = new QPlainTextEdit(this);
    mmSQL->setObjectName(QStringLiteral("mmSQL"));
    // No wrapping, so each visual line is one text line, matching runUpdates'
    // one-statement-per-line split.
    mmSQL->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(mmSQL, 2);

    auto *bar = new QHBoxLayout;
    // Each radio button is added to the button bar in creation order; neither starts checked.
    auto radio = [this, bar](const char *name, const QString &caption) {
        auto *r = new QRadioButton(caption, this);
        r->setObjectName(QString::fromLatin1(name));
        bar->addWidget(r);
        return r;
    };
    RadioButton1 = radio("RadioButton1", QStringLiteral("查询命令"));
    RadioButton2 = radio("RadioButton2", QStringLiteral("更新命令"));
    bar->addStretch(1);
    // Auto-default is off so that no button catches Enter while typing in the editor.
    auto button = [this, bar](const char *name, const QString &caption) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        bar->addWidget(b);
        return b;
    };
    BitBtn1 = button("BitBtn1", QStringLiteral("执行"));
    BitBtn2 = button("BitBtn2", QStringLiteral("载入SQL文件"));
    BitBtn4 = button("BitBtn4", QStringLiteral("清空命令"));
    BitBtn3 = button("BitBtn3", QStringLiteral("退出"));
    layout->addLayout(bar);

    // The console's own query: its rows stay apart from every list of the
    // program, on the same connection.
    ADODataSet1 = new DataSet(QStringLiteral("ADODataSet1"), QString(), this);
    // dm must already point at the open data module when the console is built.
    ADODataSet1->setDatabase(dm->ADOCon());
    DBGridEh1 = new DBGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->bindDataSet(ADODataSet1);
    layout->addWidget(DBGridEh1, 3);

    // The shortcut's context limits Ctrl+F to focus inside the grid or its children, leaving the
    // editor's own keys alone.
    auto *find = new QShortcut(QKeySequence::Find, DBGridEh1);
    find->setContext(Qt::WidgetWithChildrenShortcut);
    connect(find, &QShortcut::activated, this, &TfrmSQL::findInGrid);

    connect(BitBtn1, &QPushButton::clicked, this, &TfrmSQL::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TfrmSQL::BitBtn2Click);
    connect(BitBtn4, &QPushButton::clicked, this, &TfrmSQL::BitBtn4Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TfrmSQL::BitBtn3Click);

    setTabOrder(mmSQL, RadioButton1);
    setTabOrder(RadioButton1, RadioButton2);
    setTabOrder(RadioButton2, BitBtn1);
    setTabOrder(BitBtn1, BitBtn2);
    setTabOrder(BitBtn2, BitBtn4);
    setTabOrder(BitBtn4, BitBtn3);
    mmSQL->setFocus();
}

TfrmSQL::~TfrmSQL() = default;

QString TfrmSQL::decodeScript(const QByteArray &bytes)
{
    // A byte-order mark picks the encoding.
    if (const auto bom = QStringConverter::encodingForData(bytes)) {
        QStringDecoder decoder(*bom); // drops the mark itself
        return decoder.decode(bytes);
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    // Bytes that decode as UTF-8 without error are taken as UTF-8.
    if (!utf8.hasError())
        return text;
    QStringDecoder chinese("GB18030");
    // If the GB18030 codec is unavailable, the lossy UTF-8 result is returned instead.
    if (!chinese.isValid())
        return text;
    return chinese.decode(bytes);
}

bool TfrmSQL::keepsEnter(QWidget *target) const
{
    // Scripts are written line by line: Enter breaks the line here.
    return target == mmSQL || mmSQL->isAncestorOf(target);
}

void TfrmSQL::showEvent(QShowEvent *event)
{
    TfrmBase::showEvent(event);
    mmSQL->setFocus();
}

void TfrmSQL::done(int result)
{
    // Releases the query's rows before the dialog closes, by any path.
    ADODataSet1->close();
    TfrmBase::done(result);
}

void TfrmSQL::BitBtn1Click()
{
    if (!mayRun())
        return;
    // The trimmed text is used for the empty check and for query mode; update mode gets the raw
    // text and trims each line itself.
    const QString text = mmSQL->toPlainText().trimmed();
    if (text.isEmpty()) {
        ShowWarning(QStringLiteral("SQL命令不能为空。"), Warning);
        mmSQL->setFocus();
        return;
    }
    // With neither radio button checked, nothing runs and no message appears.
    if (RadioButton1->isChecked())
        runQuery(text);
    else if (RadioButton2->isChecked())
        runUpdates(mmSQL->toPlainText());
}

void TfrmSQL::runQuery(const QString &sql)
{
    WaitCursor wait;
    // The previous result is closed before the new SQL is set.
    ADODataSet1->close();
    ADODataSet1->setSql(sql);
    if (!ADODataSet1->open())
        ShowWarning(QStringLiteral("查询失败：") +
                        consoleError(ADODataSet1->lastError(), ADODataSet1->lastSqlError()),
                    Warning);
}

void TfrmSQL::runUpdates(const QString &text)
{
    WaitCursor wait;
    // A list of the main window still reading its rows would keep SQLite
    // from changing the tables under it.
    dm->finishReads();
    // Each line is one whole statement; trimming also drops a trailing CR. For example, "DELETE
    // FROM a\r\n\r\nDELETE FROM b" runs two statements and skips the blank line.
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const QString statement = line.trimmed();
        if (statement.isEmpty())
            continue;
        // A fresh query for each statement; with no transaction, lines that ran before a failure
        // stay applied.
        QSqlQuery q(dm->ADOCon());
        if (!q.exec(statement)) {
            ShowWarning(QStringLiteral("更新失败：") + consoleError(DbError::text(q), q.lastError()),
                        Warning);
            return;
        }
    }
    // Reached only when every non-blank line succeeded.
    ShowInfo(QStringLiteral("更新成功。"), QStringLiteral("友情提示"));
}

void TfrmSQL::BitBtn2Click()
{
    const QString fileName = prompter().openFileName(QStringLiteral("打开"), QString(),
                                                     QStringLiteral("*.txt (*.txt);;*.sql (*.sql)"));
    if (fileName.isEmpty())
        return;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        ShowWarning(QStringLiteral("不能读取文件：") + fileName, Warning);
        return;
    }
    // Replaces the editor's text; it is not appended.
    mmSQL->setPlainText(decodeScript(file.readAll()));
}

void TfrmSQL::BitBtn4Click()
{
    mmSQL->clear();
    mmSQL->setFocus();
}

void TfrmSQL::BitBtn3Click()
{
    ADODataSet1->close();
    close();
}

void TfrmSQL::findInGrid()
{
    // Counted in view rows, which may be sorted or filtered differently from the source rows.
    const int rows = DBGridEh1->rowCount();
    if (rows == 0)
        return;
    const auto wanted =
        prompter().inputBox(QStringLiteral("查找"), QStringLiteral("查找内容："), m_lastFind, false);
    if (!wanted || wanted->isEmpty())
        return;
    m_lastFind = *wanted;
    // qMax turns no current row into -1, so the search starts at view row 0. For example, with
    // rows = 5 and current = 3, rows 4, 0, 1, 2, 3 are checked, the current row last.
    const int current = qMax(DBGridEh1->rowOfSourceRow(DBGridEh1->currentSourceRow()), -1);
    for (int step = 1; step <= rows; ++step) {
        const int row = (current + step) % rows;
        for (int column = 0; column < DBGridEh1->columnCount(); ++column) {
            // Hidden columns are skipped, so only text the operator can see matches.
            if (!DBGridEh1->columns().at(column).visible)
                continue;
            if (DBGridEh1->cellText(row, column).contains(*wanted, Qt::CaseInsensitive)) {
                // The view row is mapped back to its source row before being made current.
                DBGridEh1->setCurrentSourceRow(DBGridEh1->sourceRow(row));
                DBGridEh1->view()->setFocus();
                return;
            }
        }
    }
    ShowInfo(QStringLiteral("没有找到“%1”。").arg(*wanted), QStringLiteral("友情提示"));
}
