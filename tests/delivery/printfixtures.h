#pragma once

#include "modaldriver.h"
#include "preparedreport.h"
#include "printerpanel.h"

#include <QApplication>
#include <QPointF>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>

// The printers of a test: names, a list failure, a print dialog that picks
// a printer or is cancelled; every job is recorded with its pages.
class FakePrinters : public PrinterAccess {
public:
    struct Job {
        QString printer;
        QPointF offset;
        bool viaDialog = false;
        QString preset; // the name the dialog was opened with
        PreparedReport pages;
    };

    QStringList printers;
    QString listError;
    bool cancelDialog = false;
    QString dialogChoice; // the printer chosen in the dialog; the first when empty
    int dialogs = 0;
    QList<Job> jobs;

    FakePrinters() { m_previous = setPrinterAccess(this); }
    ~FakePrinters() override { setPrinterAccess(m_previous); }

    bool installedPrinters(QStringList *names, QString *error) override
    {
        if (!listError.isEmpty()) {
            *error = listError;
            return false;
        }
        *names = printers;
        return true;
    }
    bool print(const PreparedReport &report, const QString &printerName, const QPointF &offsetMm,
               const QString &, QString *) override
    {
        jobs << Job{printerName, offsetMm, false, QString(), report};
        return true;
    }
    DialogResult printWithDialog(const PreparedReport &report, const QString &presetName,
                                 const std::function<QPointF(const QString &)> &offsetFor, QWidget *,
                                 QString *) override
    {
        ++dialogs;
        if (cancelDialog)
            return DialogResult::Cancelled;
        const QString name = dialogChoice.isEmpty() ? printers.value(0) : dialogChoice;
        jobs << Job{name, offsetFor(name), true, presetName, report};
        return DialogResult::Printed;
    }

private:
    PrinterAccess *m_previous = nullptr;
};

// A template that shows what the print window hands over: the note, the
// line count, the company and every line; it declares a variable of its own.
inline constexpr char FixtureTemplate[] = R"({
  "schemaVersion": 1, "name": "测试模板",
  "page": {"width": 210, "height": 297, "margins": {"left": 10, "top": 10, "right": 10, "bottom": 10}},
  "bands": [
    {"type": "master", "height": 21, "objects": [
      {"type": "text", "name": "tCode", "x": 0, "y": 0, "width": 190, "height": 6, "text": "单号=[主表.\"BillCode\"]"},
      {"type": "text", "name": "tCount", "x": 0, "y": 7, "width": 190, "height": 6, "text": "行数=[RecordCount] 每页=[SumRow]"},
      {"type": "text", "name": "tFirm", "x": 0, "y": 14, "width": 190, "height": 6, "text": "公司=[CompanyName]"}]},
    {"type": "detail", "height": 6, "objects": [
      {"type": "text", "name": "tLine", "x": 0, "y": 0, "width": 190, "height": 6, "text": "行[从表.\"序号\"]=[从表.\"商品编码\"]"}]}
  ],
  "variables": [{"name": "OwnVar", "category": "自定义", "value": "'自带的值'"}]
})";

// All texts of prepared pages, one item a line.
inline QString preparedText(const PreparedReport &report)
{
    QStringList texts;
    for (const PreparedPage &page : report.pages)
        for (const PreparedItem &item : page.items)
            if (!item.text.isEmpty())
                texts << item.text;
    return texts.join(QLatin1Char('\n'));
}

// Runs `act` once on the first modal window that `match` accepts. The
// returned watch may be deleted to stop waiting (a test that expects no window).
inline QTimer *onModal(const std::function<bool(QWidget *)> &match, const std::function<void(QWidget *)> &act,
                       std::source_location where = std::source_location::current())
{
    return ModalTest::whenModal(match, act, ModalTest::DefaultTimeoutMs, where);
}

// The next modal window other than the print windows (a preview, the
// designer); `act` must close it.
inline void onNextModal(const std::function<void(QWidget *)> &act)
{
    onModal(
        [](QWidget *w) {
            return w->objectName() != QLatin1String("frmBillReport") &&
                   w->objectName() != QLatin1String("frmReport");
        },
        act);
}
