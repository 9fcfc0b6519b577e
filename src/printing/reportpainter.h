#pragma once

#include "preparedreport.h"

#include <QImage>
#include <QStringList>

class QPainter;
class QPagedPaintDevice;

// The one painter of prepared pages: preview, printer, PDF and PNG all draw
// through paintPage().
namespace ReportPainter {

// Paints the page with its top-left corner at the painter's origin;
// pixelsPerMm is the device's resolution, offsetMm shifts everything (the
// per-printer alignment on pre-printed forms).
void paintPage(QPainter &painter, const PreparedPage &page, double pixelsPerMm, const QPointF &offsetMm = {});

// Sets a paged device to the exact page size with no margins.
void setupPagedDevice(QPagedPaintDevice &device, const QSizeF &pageSizeMm);

// Paints every page on a paged device (printer or PDF writer) that is
// already set up for the first page's size.
bool paintAll(QPagedPaintDevice &device, const PreparedReport &report, const QPointF &offsetMm,
              QString *error);

// PDF with embedded, searchable Chinese text.
bool writePdf(const PreparedReport &report, const QString &fileName, QString *error,
              const QString &title = {});

QImage renderPage(const PreparedPage &page, double dpi);
// One PNG per page: the given name for page 1, "<base>_2.png" and so on for
// the others. The names written are returned through files.
bool writePng(const PreparedReport &report, const QString &fileName, double dpi, QStringList *files,
              QString *error);

} // namespace ReportPainter
