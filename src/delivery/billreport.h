#pragma once

#include "base.h"
#include "printerpanel.h"

#include <memory>

class QListWidget;
class QPushButton;
class PrinterComboBox;
class Report;

// "送货单报表管理": prints one delivery note with a template chosen from the
// templates listed in ZlReport; previews, prints directly, opens the designer
// and renames templates.
class TfrmBillReport : public TfrmBase {
    Q_OBJECT
public:
    explicit TfrmBillReport(QWidget *parent = nullptr);
    ~TfrmBillReport() override;

    void setBillCode(const QString &code);
    QString billCode() const { return m_billCode; }

    // The report of the last output (its variables and prepared pages).
    Report &report() const { return *m_report; }
    // Reloads the template list from ZlReport.
    void LoadReportList();

    using Output = ReportOutput;
    void runOutput(Output what);
    void renameReport();

private:
    bool renameRow(const QString &oldName, const QString &newName, QString *error);

    QString m_billCode;
    std::unique_ptr<Report> m_report;
    PrinterPanel *m_printer = nullptr;
    QListWidget *lstReport = nullptr;
    QPushButton *btnYes = nullptr;
    QPushButton *btnPrint = nullptr;
    QPushButton *btnDes = nullptr;
    QPushButton *btnRename = nullptr;
    QPushButton *btnClose = nullptr;
};
