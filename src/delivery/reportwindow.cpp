#include "reportwindow.h"

#include "printerpanel.h"
#include "report.h"
#include "tdm.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TfrmReport::TfrmReport(QWidget *parent) : TfrmBase(parent), m_report(std::make_unique<Report>())
{
    setObjectName(QStringLiteral("frmReport"));
    setWindowTitle(QStringLiteral("报表输出"));
    m_printer = new PrinterPanel(this);
    lstReport = new QListWidget(this);
    lstReport->setObjectName(QStringLiteral("lstReport"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_printer);
    layout->addWidget(lstReport, 1);
}

TfrmReport::~TfrmReport() = default;

void TfrmReport::ShowReport(TBillType BillType, const QString &sBillCode)
{
    Q_UNUSED(BillType);
    Q_UNUSED(sBillCode);
}

DataSet *TfrmReport::dataSetOf(TBillType)
{
    return nullptr;
}

QString TfrmReport::templateOf(TBillType)
{
    return {};
}

void TfrmReport::runOutput(Output)
{
}
