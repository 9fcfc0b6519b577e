/*
 * Output window for the summary report kinds. Each kind maps to a data set of the data module and
 * a fixed template file under AppPath's Reports folder. ShowReport records the kind and its set,
 * and opens the window modally only when the template file exists. Every button goes through
 * runOutput, which checks the file again, builds a new Report through prepare and hands it to
 * RunReportOutput, closing the window when that returns true. prepare loads the template, uses
 * every row of the set as detail and its current row as master, then sets the contract variables.
 */
#include "reportwindow.h"

#include "printerpanel.h"
#include "prompter.h"
#include "report.h"
#include "sysvar.h"
#include "tdm.h"

#include <QFileInfo>
#include <QListWidget>
#include <QPushButton>

namespace {

const QString ErrorCaption = QStringLiteral("错误提示");

struct KindInfo {
    TBillType kind;
    // A member pointer into Tdm, so the set is looked up in whatever dm points to at call time.
    DataSet *Tdm::*dataSet;
    const char16_t *templateName;
};

// The report kinds that print, with the data set their page fills and the
// fixed template.
const KindInfo Kinds[] = {
    {btNotGet, &Tdm::dsQryCountNotGet, u"应收账款对单"},
    {btSXDetail, &Tdm::dsQrySXCHDetail, u"销售出货明细"},
    {btDayReport, &Tdm::dsQryDaySale, u"日销售报表"},
    {btMonthReport, &Tdm::dsQryMonthSale, u"月度销售报表"},
    {btYearReport, &Tdm::dsQryYearSale, u"年终销售报表"},
    {btYsSum, &Tdm::dsQryYsSum, u"应收总帐"},
    {btKhSum, &Tdm::dsQryKHDetail, u"客户统计"},
    {btEmpSum, &Tdm::dsQryEmpSum, u"经手人统计"},
    {btSpSum, &Tdm::dsSpQtySum, u"货品统计"},
};

// Kinds not in the table give nullptr, and then no data set and no template.
const KindInfo *infoOf(TBillType kind)
{
    for (const KindInfo &k : Kinds)
        if (k.kind == kind)
            return &k;
    return nullptr;
}

} // namespace

TfrmReport::TfrmReport(QWidget *parent) : TfrmBase(parent), m_report(std::make_unique<Report>())
{
    setObjectName(QStringLiteral("frmReport"));
    setWindowTitle(QStringLiteral("报表输出"));

    const PrintWindowBody body = BuildPrintWindowBody(this);
    m_printer = body.printer;
    lstReport = body.lstReport;
    btnYes = body.btnYes;
    btnPrint = body.btnPrint;
    btnDes = body.btnDes;
    btnClose = body.btnClose;
    resize(520, 300);

    connect(btnYes, &QPushButton::clicked, this, [this] { runOutput(Output::Preview); });
    connect(btnPrint, &QPushButton::clicked, this, [this] { runOutput(Output::Print); });
    connect(btnDes, &QPushButton::clicked, this, [this] { runOutput(Output::Design); });
    connect(body.btnCalibrate, &QPushButton::clicked, this, [this] { runOutput(Output::Calibration); });
    connect(lstReport, &QListWidget::itemDoubleClicked, this, [this] { runOutput(Output::Preview); });
    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
}

TfrmReport::~TfrmReport() = default;

DataSet *TfrmReport::dataSetOf(TBillType kind)
{
    const KindInfo *info = infoOf(kind);
    // Null when the kind is unknown or dm is not set.
    return info && dm ? dm->*(info->dataSet) : nullptr;
}

QString TfrmReport::templateOf(TBillType kind)
{
    const KindInfo *info = infoOf(kind);
    return info ? QString::fromUtf16(info->templateName) : QString();
}

QString TfrmReport::templateFileOf(TBillType kind)
{
    const QString name = templateOf(kind);
    // For btDayReport this gives AppPath + "Reports/日销售报表.json"; AppPath is joined without adding
    // a separator.
    return name.isEmpty() ? QString()
                          : SysVar.AppPath + QStringLiteral("Reports/") + name + QStringLiteral(".json");
}

void TfrmReport::ShowReport(TBillType BillType, const QString &sBillCode)
{
    Q_UNUSED(sBillCode); // no kind that prints here is about one note
    m_kind = BillType;
    lstReport->clear();
    // The list always holds this single entry, and it is selected so that a double-click previews
    // it.
    lstReport->addItem(QStringLiteral("报表模版"));
    lstReport->setCurrentRow(0);
    m_data = dataSetOf(BillType);
    FstrReportFileName = templateFileOf(BillType);
    // Without a template file, the window is never shown.
    if (FstrReportFileName.isEmpty() || !QFileInfo::exists(FstrReportFileName)) {
        ShowError(QStringLiteral("报表文件不存在，请联系软件开发商。"), ErrorCaption);
        return;
    }
    exec();
}

bool TfrmReport::prepare(Report &report, TBillType kind, DataSet *data, const QDateTime &beginDate,
                         const QDateTime &endDate, QString *error)
{
    const QString file = templateFileOf(kind);
    // The message tells an unknown kind apart from a missing file.
    if (file.isEmpty() || !QFileInfo::exists(file)) {
        if (error)
            *error = file.isEmpty() ? QStringLiteral("报表文件不存在，请联系软件开发商。")
                                    : QStringLiteral("报表模板文件不存在：") + file;
        return false;
    }
    if (!report.loadFromFile(file, error))
        return false;
    // 主表 and 从表 are the same rows: 主表 shows the current one.
    DataTable rows;
    DataTable current;
    // A null or closed set leaves master and detail empty, and the report is still prepared.
    if (data && data->isOpen()) {
        data->recordCount(); // fetches every row
        rows = DataTable::fromModel(*data->model());
        // With no current row, the first row becomes the master.
        const int row = data->currentRow() >= 0 ? data->currentRow() : 0;
        current = DataTable::fromModelRow(*data->model(), row);
    }
    report.setMaster(current);
    report.setDetail(rows);
    setContractVariables(report, PrintWindow::ReportOutput,
                         CompanyInfo{SysVar.CompanyName, SysVar.CompanyPhone, SysVar.CompanyFax,
                                     SysVar.CompanyMan, SysVar.CompanyEmail, SysVar.CompanyAddr},
                         beginDate, endDate);
    return report.prepare(error);
}

void TfrmReport::runOutput(Output what)
{
    // The file can vanish after ShowReport checked it, so every output checks again.
    if (!QFileInfo::exists(FstrReportFileName)) {
        ShowError(QStringLiteral("报表文件不存在，请与软件开发商联系。（官方网站：") + Tdm::MakerWebAddress +
                      QStringLiteral("）"),
                  ErrorCaption);
        return;
    }
    const auto engineError = [](const QString &error) {
        ShowError(QStringLiteral("打印失败，调用打印进程出错，错误信息：") + error +
                      QStringLiteral("; 请与软件开发商联系。（官网：") + Tdm::MakerWebAddress +
                      QStringLiteral("）"),
                  ErrorCaption);
    };
    QString error;
    // Each output starts from a new Report, which replaces the one from the previous output.
    m_report = std::make_unique<Report>();
    if (!prepare(*m_report, m_kind, m_data, FBeginDate, FEndDate, &error)) {
        engineError(error);
        return;
    }
    // engineError doubles as onFailure, so print and calibration errors get the same message.
    if (RunReportOutput(what, *m_report, m_printer, this, engineError))
        close();
}
