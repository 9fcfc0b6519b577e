#include "billreport.h"

#include "noteprint.h"
#include "printerpanel.h"
#include "prompter.h"
#include "report.h"
#include "reportactions.h"
#include "sysvar.h"
#include "tdm.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVBoxLayout>

namespace {

const QString Warning = QStringLiteral("系统警告");
const QString Notice = QStringLiteral("友情提示");

[[maybe_unused]] QString templateFile(const QString &name)
{
    return SysVar.AppPath + QStringLiteral("Reports/") + name + QStringLiteral(".json");
}

} // namespace

TfrmBillReport::TfrmBillReport(QWidget *parent) : TfrmBase(parent), m_report(std::make_unique<Report>())
{
    setObjectName(QStringLiteral("frmBillReport"));
    setWindowTitle(QStringLiteral("送货单报表管理"));

    m_printer = new PrinterPanel(this);
    lstReport = new QListWidget(this);
    lstReport->setObjectName(QStringLiteral("lstReport"));
    lstReport->setToolTip(QStringLiteral("双击可执行报表输出操作"));

    const auto button = [this](const char *name, const QString &text) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        return b;
    };
    btnYes = button("btnYes", QStringLiteral("打印预览"));
    btnPrint = button("btnPrint", QStringLiteral("直接打印"));
    btnDes = button("btnDes", QStringLiteral("设计单据"));
    btnRename = button("btnRename", QStringLiteral("重命名单据"));
    btnClose = button("btnClose", QStringLiteral("关闭"));

    auto *buttons = new QVBoxLayout;
    for (QPushButton *b : {btnYes, btnPrint, btnDes, btnRename})
        buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(btnClose);
    auto *body = new QHBoxLayout;
    body->addWidget(lstReport, 1);
    body->addLayout(buttons);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_printer);
    layout->addLayout(body, 1);
    resize(560, 360);

    connect(btnYes, &QPushButton::clicked, this, [this] { runOutput(Output::Preview); });
    connect(btnPrint, &QPushButton::clicked, this, [this] { runOutput(Output::Print); });
    connect(btnDes, &QPushButton::clicked, this, [this] { runOutput(Output::Design); });
    connect(lstReport, &QListWidget::itemDoubleClicked, this, [this] { runOutput(Output::Preview); });
    connect(btnRename, &QPushButton::clicked, this, &TfrmBillReport::renameReport);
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

void TfrmBillReport::LoadReportList()
{
    lstReport->clear();
    QSqlQuery q(dm->ADOCon());
    if (!q.exec(QStringLiteral("SELECT * FROM ZlReport"))) {
        ShowError(QStringLiteral("提示：") + q.lastError().text(), QStringLiteral("错误提示"));
        return;
    }
    const int nameColumn = q.record().indexOf(QStringLiteral("ReportName"));
    while (q.next())
        lstReport->addItem(q.value(nameColumn < 0 ? 0 : nameColumn).toString().trimmed());
    if (lstReport->count() > 0)
        lstReport->setCurrentRow(0);
}

void TfrmBillReport::runOutput(Output what)
{
    Q_UNUSED(what);
}

void TfrmBillReport::renameReport()
{
}
