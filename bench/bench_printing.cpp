// Lays out 1000 delivery notes of 10 lines each with a shipped template and
// writes them into one PDF; prints the pages per second of layout and of the
// whole run. Usage: bench_printing [output.pdf] [template name]
#include "report.h"
#include "reportpainter.h"
#include "reportsamples.h"
#include "shippedtemplates.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Without an output argument the PDF goes into this temporary folder, which is deleted with it
    // when main returns, so only the timings remain.
    QTemporaryDir dir;
    const QString output = args.size() > 1 ? args.at(1) : dir.filePath(QStringLiteral("bench.pdf"));
    const QString name = args.size() > 2 ? args.at(2) : QStringLiteral("送货单(241×140二等分)");
    constexpr int Notes = 1000;

    Report report;
    QString error;
    if (!report.loadFromFile(shippedTemplatePath(name), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    // The template's own variables are dropped and replaced by fixed values, so every note prints
    // the same totals and company text.
    report.clearVariables();
    report.addVariable(QStringLiteral("SumRow"), 10, QStringLiteral("用户变量"));
    report.addVariable(QStringLiteral("RecordCount"), 10, QStringLiteral("用户变量"));
    for (const char *v :
         {"CompanyName", "CompanyPhone", "CompanyFax", "CompanyMan", "CompanyEmail", "CompanyAddress"})
        report.addVariable(QString::fromLatin1(v), QStringLiteral("宏达五金贸易商行"),
                           QStringLiteral("公司信息"));
    report.registerSmallToBig();
    const DataTable lines = ReportSamples::noteLines(10);

    QElapsedTimer timer;
    timer.start();
    PreparedReport all;
    // Each note is laid out separately, with a new master record and the same detail table, and
    // its pages are appended to one prepared report that the single PDF write below uses.
    for (int i = 0; i < Notes; ++i) {
        report.setMaster(
            ReportSamples::noteMaster(QStringLiteral("No.20261212-%1").arg(i + 1, 5, 10, QLatin1Char('0'))));
        report.setDetail(lines);
        if (!report.prepare(&error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        all.append(report.prepared());
    }
    // Taken before the PDF write, so this figure covers layout alone; totalMs below adds the
    // writing.
    const qint64 layoutMs = timer.elapsed();
    if (!ReportPainter::writePdf(all, output, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const qint64 totalMs = timer.elapsed();
    const int pages = all.pageCount();
    std::printf("template %s: %d notes, %d pages\n", qPrintable(name), Notes, pages);
    // qMax keeps the divisor at least 1 ms; e.g. 2000 pages in 500 ms gives 2000 * 1000 / 500 =
    // 4000 pages/s.
    std::printf("layout: %lld ms (%.0f pages/s)\n", layoutMs, pages * 1000.0 / qMax<qint64>(1, layoutMs));
    std::printf("layout + PDF: %lld ms (%.0f pages/s)\n", totalMs, pages * 1000.0 / qMax<qint64>(1, totalMs));
    return 0;
}
