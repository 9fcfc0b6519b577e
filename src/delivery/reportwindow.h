#pragma once

#include "base.h"
#include "printerpanel.h"

#include <QDateTime>

#include <memory>

class DataSet;
class QListWidget;
class QPushButton;
class Report;

enum TBillType {
    btSXCH,
    btNotGet,
    btSXDetail,
    btDayReport,
    btMonthReport,
    btYearReport,
    btYsSum,
    btYfSum,
    btKhSum,
    btEmpSum,
    btSpSum
};

// "报表输出": prints a report page's data set through the fixed template of
// its kind.
class TfrmReport : public TfrmBase {
    Q_OBJECT
public:
    explicit TfrmReport(QWidget *parent = nullptr);
    ~TfrmReport() override;

    QDateTime FBeginDate, FEndDate;
    // Shows the window modally when the kind's template exists.
    void ShowReport(TBillType BillType, const QString &sBillCode);

    // The data set and template name of a kind; nullptr / empty for kinds
    // without a report.
    static DataSet *dataSetOf(TBillType kind);
    static QString templateOf(TBillType kind);

    QString FstrReportFileName;
    Report &report() const { return *m_report; }

    using Output = ReportOutput;
    void runOutput(Output what);

private:
    bool prepareReport(QString *error);

    TBillType m_kind = btSXCH;
    DataSet *m_data = nullptr;
    std::unique_ptr<Report> m_report;
    PrinterPanel *m_printer = nullptr;
    QListWidget *lstReport = nullptr;
    QPushButton *btnYes = nullptr;
    QPushButton *btnPrint = nullptr;
    QPushButton *btnDes = nullptr;
    QPushButton *btnClose = nullptr;
};
