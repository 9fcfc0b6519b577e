/*
 * Lists the note templates kept as rows of ZlReport and, for the chosen one, builds a fresh report
 * for the set bill code and hands it to the shared output routine to preview, print, design or
 * calibrate. The constructor takes its widgets from BuildPrintWindowBody, connects each button to
 * runOutput with its mode, then fills the list. Renaming moves the template's .json file first and
 * the ZlReport row second, and moves the file back when the row fails, so that file and row keep
 * the same name. noteTemplateList lets the output routine look up and add ZlReport rows by name.
 */
#include "billreport.h"

#include "dberror.h"
#include "noteprint.h"
#include "printerpanel.h"
#include "prompter.h"
#include "report.h"
#include "reportdesigner.h"
#include "sysvar.h"
#include "tdm.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

const QString Warning = QStringLiteral("系统警告");
const QString Notice = QStringLiteral("友情提示");

// Each template is a file under the application path in Reports/, named after its list entry: the
// entry "A" maps to AppPath + "Reports/A.json".
QString templateFile(const QString &name)
{
    return SysVar.AppPath + QStringLiteral("Reports/") + name + QStringLiteral(".json");
}

// The note templates are the rows of ZlReport: a template saved under a new
// name in the designer becomes a row, so this window lists it.
TemplateList noteTemplateList()
{
    TemplateList list;
    // contains reports through *listed whether a row with that name exists, and returns false only
    // when the query fails, with the error text in *error.
    list.contains = [](const QString &name, bool *listed, QString *error) {
        QSqlQuery q(dm->ADOCon());
        if (!dm->exec(q, QStringLiteral("SELECT ID FROM ZlReport WHERE ReportName=:sName"),
                      {{QStringLiteral(":sName"), name}}, error))
            return false;
        *listed = q.next();
        return true;
    };
    // add inserts a row that holds only ReportName and returns false with the database text when
    // the insert fails.
    list.add = [](const QString &name, QString *error) {
        QSqlQuery q(dm->ADOCon());
        q.prepare(QStringLiteral("INSERT INTO ZlReport (ReportName) VALUES (:sName)"));
        q.bindValue(QStringLiteral(":sName"), name);
        if (!q.exec()) {
            *error = DbError::text(q);
            return false;
        }
        return true;
    };
    return list;
}

} // namespace

// m_report starts as an empty Report, so report() has an object to return before any output has
// run.
TfrmBillReport::TfrmBillReport(QWidget *parent) : TfrmBase(parent), m_report(std::make_unique<Report>())
{
    setObjectName(QStringLiteral("frmBillReport"));
    setWindowTitle(QStringLiteral("送货单报表管理"));

    QList<QPushButton *> extras;
    // One extra button, the rename button, is requested here and read back from extras below.
    const PrintWindowBody body =
        BuildPrintWindowBody(this, {{"btnRename", QStringLiteral("重命名单据")}}, &extras);
    m_printer = body.printer;
    lstReport = body.lstReport;
    btnYes = body.btnYes;
    btnPrint = body.btnPrint;
    btnDes = body.btnDes;
    btnRename = extras.first();
    btnClose = body.btnClose;
    resize(560, 360);

    // Preview, print, design and calibration all go through runOutput; double-clicking a list
    // entry previews it.
    connect(btnYes, &QPushButton::clicked, this, [this] { runOutput(Output::Preview); });
    connect(btnPrint, &QPushButton::clicked, this, [this] { runOutput(Output::Print); });
    connect(btnDes, &QPushButton::clicked, this, [this] { runOutput(Output::Design); });
    connect(body.btnCalibrate, &QPushButton::clicked, this, [this] { runOutput(Output::Calibration); });
    connect(lstReport, &QListWidget::itemDoubleClicked, this, [this] { runOutput(Output::Preview); });
    connect(btnRename, &QPushButton::clicked, this, &TfrmBillReport::renameReport);
    // Closing first gives the report an empty detail table, so the note's lines are no longer held
    // once the window goes.
    connect(btnClose, &QPushButton::clicked, this, [this] {
        m_report->setDetail(DataTable());
        close();
    });

    LoadReportList();
}

TfrmBillReport::~TfrmBillReport() = default;

void TfrmBillReport::setBillCode(const QString &code)
{
    m_billCode = code;
}

// The list is cleared first so that a reload never doubles its entries; a failed query leaves it
// empty and shows the database error.
void TfrmBillReport::LoadReportList()
{
    lstReport->clear();
    QSqlQuery q(dm->ADOCon());
    if (!q.exec(QStringLiteral("SELECT * FROM ZlReport"))) {
        ShowError(QStringLiteral("提示：") + DbError::text(q), QStringLiteral("错误提示"));
        return;
    }
    // The name column is found by name; when ReportName is missing (index -1), the first column is
    // read instead.
    const int nameColumn = q.record().indexOf(QStringLiteral("ReportName"));
    while (q.next())
        lstReport->addItem(q.value(nameColumn < 0 ? 0 : nameColumn).toString().trimmed());
    // Selecting the first entry lets the buttons work without a click; with an empty table nothing
    // is current, and runOutput then warns.
    if (lstReport->count() > 0)
        lstReport->setCurrentRow(0);
}

void TfrmBillReport::runOutput(Output what)
{
    // The checks run in order: an entry is selected, its template file exists, and the note
    // prepares. Each failure shows its message and stops before any output.
    QListWidgetItem *item = lstReport->currentItem();
    const QString name = item ? item->text().trimmed() : QString();
    if (name.isEmpty()) {
        ShowWarning(QStringLiteral("请选择列表中的报表。"), Warning);
        return;
    }
    if (!QFileInfo::exists(templateFile(name))) {
        ShowWarning(QStringLiteral("报表文件不存在，请联系软件开发商。"), Warning);
        return;
    }
    // A fresh report each time: nothing of an earlier template or note stays.
    m_report = std::make_unique<Report>();
    QString error;
    // NotePrint::prepare fills the new report for m_billCode using the named template; its error
    // text is shown as it is.
    if (!NotePrint::prepare(*m_report, m_billCode, name, &error)) {
        ShowError(error, QStringLiteral("错误提示"));
        return;
    }
    const TemplateList templates = noteTemplateList();
    // The window closes only when RunReportOutput returns true; otherwise it stays open for
    // another try. The template list is passed so that saving under a new name can check and add
    // ZlReport rows.
    if (RunReportOutput(
            what, *m_report, m_printer, this,
            [](const QString &e) { ShowError(e, QStringLiteral("错误提示")); }, &templates))
        close();
}

void TfrmBillReport::renameReport()
{
    QListWidgetItem *item = lstReport->currentItem();
    if (!item) {
        ShowWarning(QStringLiteral("请选择列表中的报表。"), Warning);
        return;
    }
    const QString oldName = item->text().trimmed();
    const std::optional<QString> answer = prompter().inputBox(
        QStringLiteral("重命名单据名称"),
        QStringLiteral("旧名：") + oldName + QStringLiteral("。请输入新的报表名称："), oldName, false);
    // A cancelled prompt gives no answer and so an empty name; an empty or unchanged name returns
    // without touching either the file or the table.
    const QString newName = answer ? answer->trimmed() : QString();
    if (newName.isEmpty() || newName == oldName)
        return;

    const QString oldFile = templateFile(oldName);
    const QString newFile = templateFile(newName);
    // QFile::rename never replaces an existing file, so a name already taken
    // by another template fails here and changes nothing.
    if (!QFile::rename(oldFile, newFile)) {
        ShowInfo(QStringLiteral("错误：请确认是否有重命名权限或文件是否存在。"), Notice);
        return;
    }
    QString error;
    if (!renameRow(oldName, newName, &error)) {
        ShowInfo(QStringLiteral("错误：") + error, Notice);
        // The row could not be renamed, so the file goes back to its old name and the file name
        // stays equal to the listed name.
        QFile::rename(newFile, oldFile);
        return;
    }
    LoadReportList();
    // After the reload, the renamed entry is selected again by its exact text; list entries are
    // trimmed, as newName is.
    const QList<QListWidgetItem *> renamed = lstReport->findItems(newName, Qt::MatchExactly);
    if (!renamed.isEmpty())
        lstReport->setCurrentItem(renamed.first());
}

// The row is found by its old name and updated by its ID. A missing row is not an error: the
// function returns true with nothing changed, so a template file without a row is still renamed.
// Only the first matching row is renamed.
bool TfrmBillReport::renameRow(const QString &oldName, const QString &newName, QString *error)
{
    QSqlQuery q(dm->ADOCon());
    q.prepare(QStringLiteral("SELECT ID FROM ZlReport WHERE ReportName=:sName"));
    q.bindValue(QStringLiteral(":sName"), oldName);
    if (!q.exec()) {
        *error = DbError::text(q);
        return false;
    }
    if (!q.next())
        return true;
    const QVariant id = q.value(0);
    // finish releases the select before the update runs on the same connection.
    q.finish();
    QSqlQuery update(dm->ADOCon());
    update.prepare(QStringLiteral("UPDATE ZlReport SET ReportName=:sNew WHERE ID=:nID"));
    update.bindValue(QStringLiteral(":sNew"), newName);
    update.bindValue(QStringLiteral(":nID"), id);
    if (!update.exec()) {
        *error = DbError::text(update);
        return false;
    }
    return true;
}
