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
    // Reports/<template>.json under the program folder; empty for kinds
    // without a report.
    static QString templateFileOf(TBillType kind);

    // Lays the kind's template out for the rows of `data` as the window
    // prints them: 主表 the set's current row (the first when none is
    // current), 从表 every row, the company profile and the period. The
    // command line prints the report pages through it as well, so both give
    // the same pages. False with the reason: a kind without a report, a
    // missing or unreadable template, an expression the rows cannot satisfy.
    static bool prepare(Report &report, TBillType kind, DataSet *data, const QDateTime &beginDate,
                        const QDateTime &endDate, QString *error);

    QString FstrReportFileName;
    Report &report() const { return *m_report; }

    using Output = ReportOutput;
    void runOutput(Output what);

private:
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
