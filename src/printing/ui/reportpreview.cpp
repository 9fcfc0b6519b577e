/*
 * Shows a prepared report in a dialog with a toolbar for print, export, page setup, zoom and page
 * navigation, a thumbnail list, and a scroll area holding one PreviewPage. Every navigation
 * control funnels into showPage. showPage syncs the page spin box and the thumbnail row with their
 * signals blocked, then updateView works out pixels per millimetre from the zoom mode and resizes
 * the page widget. Thumbnails start as blank sheets made by rebuild and are rendered in small
 * batches from a zero-interval single-shot timer, those in view first, tracked by m_thumbDrawn and
 * m_nextThumb. rebuild must run whenever the prepared pages change, as after page setup.
 */
#include "reportpreview.h"

#include "pagesetupdialog.h"
#include "printeraccess.h"
#include "prompter.h"
#include "report.h"
#include "reportpainter.h"
#include "reportprinter.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Resolution handed to ReportPainter::renderPage for thumbnails, and the one rebuild uses to size
// the blank placeholders; an A4 page of 210 x 297 mm gives ceil(115.7) by ceil(163.7), that is 116
// by 164 px.
constexpr double ThumbnailDpi = 14;
// Thumbnails drawn in one pass of the idle loop.
constexpr int ThumbnailsPerStep = 4;
} // namespace

// One page drawn by the report painter at the preview's zoom.
class PreviewPage : public QWidget {
public:
    // Not opaque, so the scroll area's dark background shows wherever paintEvent draws nothing,
    // including when no page is set.
    explicit PreviewPage(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent, false); }
    // Not owned: points into the report's prepared pages and is reassigned by updateView on each
    // call; null means nothing to draw.
    const PreparedPage *page = nullptr;
    // Zoom factor written by updateView; the default only holds before the first update.
    double pixelsPerMm = 4;

    QSize sizeHint() const override
    {
        if (!page)
            return {100, 100};
        // Paper size in pixels rounded up, plus 2 px for the frame drawn in paintEvent; e.g. 210
        // mm at 4 px/mm gives 840 + 2 = 842.
        return QSize(qCeil(page->size.width() * pixelsPerMm) + 2,
                     qCeil(page->size.height() * pixelsPerMm) + 2);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        if (!page)
            return;
        // Paper rectangle in widget pixels; the outline is widened by one pixel right and down,
        // into the margin sizeHint reserves.
        const QRectF paper(0, 0, page->size.width() * pixelsPerMm, page->size.height() * pixelsPerMm);
        p.fillRect(paper, Qt::white);
        p.setPen(Qt::darkGray);
        p.drawRect(paper.adjusted(0, 0, 1, 1));
        // Content is drawn after the white fill and frame so it sits on top of them.
        ReportPainter::paintPage(p, *page, pixelsPerMm);
    }
};

// The widgets must all exist before the final rebuild, which fills the thumbnail list, sets the
// spin box range and shows a page.
ReportPreview::ReportPreview(Report &report, QWidget *parent) : QDialog(parent), m_report(report)
{
    setObjectName(QStringLiteral("ReportPreview"));
    setWindowTitle(QStringLiteral("打印预览 - %1").arg(report.reportTemplate().name));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    resize(1000, 720);

    auto *toolbar = new QToolBar(this);
    // Adds a named toolbar action whose trigger runs the given lambda with this dialog as context.
    auto addButton = [&](const QString &name, const QString &text, auto slot) {
        QAction *a = toolbar->addAction(text);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    addButton(QStringLiteral("actPrint"), QStringLiteral("打印"), [this] { printReport(); });
    auto *exportMenu = new QMenu(this);
    // One menu action per export kind; the kind is captured by value for exportAs and also ends
    // the object name, e.g. actExportpdf.
    for (const auto &[kind, text] :
         {std::pair{"pdf", "PDF 文件"}, std::pair{"png", "PNG 图片"}, std::pair{"html", "HTML 网页"},
          std::pair{"xlsx", "Excel 表格(.xlsx)"}}) {
        QAction *a = exportMenu->addAction(QString::fromUtf8(text));
        a->setObjectName(QStringLiteral("actExport") + QString::fromLatin1(kind));
        const QString k = QString::fromLatin1(kind);
        connect(a, &QAction::triggered, this, [this, k] { exportAs(k); });
    }
    auto *exportButton = new QToolButton(this);
    exportButton->setText(QStringLiteral("导出"));
    exportButton->setObjectName(QStringLiteral("btnExport"));
    exportButton->setMenu(exportMenu);
    exportButton->setPopupMode(QToolButton::InstantPopup);
    toolbar->addWidget(exportButton);
    addButton(QStringLiteral("actPageSetup"), QStringLiteral("页面设置"), [this] { pageSetup(); });
    toolbar->addSeparator();
    m_zoomBox = new QComboBox(this);
    m_zoomBox->setObjectName(QStringLiteral("cbbZoom"));
    m_zoomBox->addItems({QStringLiteral("页宽"), QStringLiteral("整页"), QStringLiteral("50%"),
                         QStringLiteral("75%"), QStringLiteral("100%"), QStringLiteral("150%"),
                         QStringLiteral("200%")});
    // Indexes 0 and 1 are the fitting modes; the other items are percentages, parsed by dropping
    // the trailing % sign, so "150%" gives 150.
    connect(m_zoomBox, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (i == 0)
            setZoom(Zoom::FitWidth);
        else if (i == 1)
            setZoom(Zoom::FitPage);
        else
            setZoom(Zoom::Percent, m_zoomBox->itemText(i).chopped(1).toInt());
    });
    toolbar->addWidget(m_zoomBox);
    toolbar->addSeparator();
    addButton(QStringLiteral("actFirst"), QStringLiteral("首页"), [this] { showPage(0); });
    // showPage ignores out-of-range indices, so prior and next do nothing at the first or last
    // page.
    addButton(QStringLiteral("actPrior"), QStringLiteral("上页"), [this] { showPage(m_page - 1); });
    m_pageBox = new QSpinBox(this);
    m_pageBox->setObjectName(QStringLiteral("edtPage"));
    // The spin box counts from 1, pages from 0.
    connect(m_pageBox, &QSpinBox::valueChanged, this, [this](int v) { showPage(v - 1); });
    toolbar->addWidget(m_pageBox);
    m_pageLabel = new QLabel(this);
    toolbar->addWidget(m_pageLabel);
    addButton(QStringLiteral("actNext"), QStringLiteral("下页"), [this] { showPage(m_page + 1); });
    addButton(QStringLiteral("actLast"), QStringLiteral("末页"), [this] { showPage(pageCount() - 1); });
    toolbar->addSeparator();
    addButton(QStringLiteral("actClose"), QStringLiteral("关闭"), [this] { accept(); });

    m_thumbs = new QListWidget(this);
    m_thumbs->setObjectName(QStringLiteral("lsbThumbs"));
    m_thumbs->setViewMode(QListView::IconMode);
    m_thumbs->setFlow(QListView::TopToBottom);
    m_thumbs->setMovement(QListView::Static);
    m_thumbs->setIconSize(QSize(110, 150));
    m_thumbs->setMaximumWidth(160);
    connect(m_thumbs, &QListWidget::currentRowChanged, this, [this](int row) {
        // A row of -1 means no current item and is ignored.
        if (row >= 0)
            showPage(row);
    });
    // Single-shot with zero interval: each timeout draws one batch and drawSomeThumbnails restarts
    // the timer only while pages remain, so the event loop runs between batches.
    m_thumbTimer = new QTimer(this);
    m_thumbTimer->setSingleShot(true);
    m_thumbTimer->setInterval(0);
    connect(m_thumbTimer, &QTimer::timeout, this, &ReportPreview::drawSomeThumbnails);
    // Thumbnails scrolled into view are drawn next.
    connect(m_thumbs->verticalScrollBar(), &QScrollBar::valueChanged, m_thumbTimer,
            qOverload<>(&QTimer::start));
    // The same for horizontal scrolling; starting a running timer restarts it, so a burst of
    // scroll changes does not queue extra batches.
    connect(m_thumbs->horizontalScrollBar(), &QScrollBar::valueChanged, m_thumbTimer,
            qOverload<>(&QTimer::start));

    m_scroll = new QScrollArea(this);
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_view = new PreviewPage(m_scroll);
    m_scroll->setWidget(m_view);
    // The viewport's own resizes, as when a scroll bar appears or the splitter moves, are caught
    // in eventFilter.
    m_scroll->viewport()->installEventFilter(this);

    auto *split = new QSplitter(this);
    split->addWidget(m_thumbs);
    split->addWidget(m_scroll);
    // Only the page view takes extra width; the thumbnail list keeps its size, capped at 160 px.
    split->setStretchFactor(1, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(toolbar);
    layout->addWidget(split);
    rebuild();
}

ReportPreview::~ReportPreview() = default;

bool ReportPreview::thumbnailDrawn(int page) const
{
    // Pages outside the flag list, including any asked for before rebuild fills it, report false.
    return page >= 0 && page < m_thumbDrawn.size() && m_thumbDrawn.at(page);
}

void ReportPreview::drawThumbnail(int page)
{
    const PreparedReport &r = m_report.prepared();
    // The page must be covered by the prepared pages, the list items and the flags; pages already
    // drawn are skipped, so repeated calls are cheap.
    if (page < 0 || page >= r.pageCount() || page >= m_thumbs->count() || m_thumbDrawn.at(page))
        return;
    // Rendered synchronously: this is the costly step that drawSomeThumbnails spreads out.
    const QImage image = ReportPainter::renderPage(r.pages.at(page), ThumbnailDpi);
    m_thumbs->item(page)->setIcon(QIcon(QPixmap::fromImage(image)));
    m_thumbDrawn[page] = true;
}

void ReportPreview::drawSomeThumbnails()
{
    // The bound is the flag list's size as set by rebuild; drawThumbnail checks the other bounds
    // itself.
    const int count = int(m_thumbDrawn.size());
    int drawn = 0;
    // Those in view first.
    const QRect view = m_thumbs->viewport()->rect();
    // A hidden list has no items in view, so this pass is skipped.
    if (m_thumbs->isVisible()) {
        // The item under the viewport's top-left corner, nudged 2 px inward, starts the scan; when
        // nothing is there the scan starts at row 0.
        const QModelIndex top = m_thumbs->indexAt(view.topLeft() + QPoint(2, 2));
        // This pass may draw up to twice the batch size, 8 thumbnails.
        for (int i = top.isValid() ? top.row() : 0; i < count && drawn < ThumbnailsPerStep * 2; ++i) {
            const QRect rect = m_thumbs->visualItemRect(m_thumbs->item(i));
            // Items before the view are passed over; the first item found wholly below the view
            // ends the scan.
            if (!rect.intersects(view)) {
                if (rect.top() > view.bottom())
                    break;
                continue;
            }
            if (!m_thumbDrawn.at(i)) {
                drawThumbnail(i);
                ++drawn;
            }
        }
    }
    // Then the rest in order, a few at a time, so the window stays lively.
    while (drawn < ThumbnailsPerStep && m_nextThumb < count) {
        if (!m_thumbDrawn.at(m_nextThumb)) {
            drawThumbnail(m_nextThumb);
            ++drawn;
        }
        ++m_nextThumb;
    }
    // Steps past pages already drawn by the view pass or by showPage, so the timer stops once
    // every page is done.
    while (m_nextThumb < count && m_thumbDrawn.at(m_nextThumb))
        ++m_nextThumb;
    // Reschedules only while an undrawn page remains at or after m_nextThumb; scrolling or
    // showPage starts the timer again otherwise.
    if (m_nextThumb < count)
        m_thumbTimer->start();
}

int ReportPreview::pageCount() const
{
    return m_report.prepared().pageCount();
}

void ReportPreview::rebuild()
{
    // Signals are blocked so clearing and refilling the list does not move the current page
    // through currentRowChanged.
    const QSignalBlocker block(m_thumbs);
    m_thumbs->clear();
    const PreparedReport &r = m_report.prepared();
    // A blank sheet of the page's shape stands in until the page is drawn.
    QHash<QPair<int, int>, QIcon> blanks;
    // All flags are reset and the background walk restarts from page 0, since the prepared pages
    // may have changed.
    m_thumbDrawn = QList<bool>(r.pageCount(), false);
    m_nextThumb = 0;
    for (int i = 0; i < r.pageCount(); ++i) {
        const QSizeF mm = r.pages.at(i).size;
        // Millimetres to pixels at ThumbnailDpi, at least 1 px each way so a zero-size page still
        // gives a valid pixmap; 210 mm gives ceil(115.75) = 116.
        const QSize px(qMax(1, qCeil(mm.width() * ThumbnailDpi / 25.4)),
                       qMax(1, qCeil(mm.height() * ThumbnailDpi / 25.4)));
        // One blank icon is shared by all pages of the same pixel size, so a report of same-sized
        // pages makes a single placeholder.
        QIcon &blank = blanks[{px.width(), px.height()}];
        if (blank.isNull()) {
            QPixmap sheet(px);
            sheet.fill(Qt::white);
            QPainter p(&sheet);
            p.setPen(Qt::lightGray);
            // The outline is inset by one pixel so its right and bottom edges stay on the sheet.
            p.drawRect(sheet.rect().adjusted(0, 0, -1, -1));
            p.end();
            blank = QIcon(sheet);
        }
        m_thumbs->addItem(new QListWidgetItem(blank, QString::number(i + 1)));
    }
    m_thumbTimer->start();
    const QSignalBlocker block2(m_pageBox);
    // A report with no pages gets the range 0..0, so the spin box shows 0 beside " / 0 ".
    m_pageBox->setRange(r.pageCount() > 0 ? 1 : 0, r.pageCount());
    m_pageLabel->setText(QStringLiteral(" / %1 ").arg(r.pageCount()));
    // Keeps the current page across rebuilds when it still exists, otherwise clamps to the last
    // one; with no pages, showPage(0) returns at once.
    showPage(qBound(0, m_page, qMax(0, r.pageCount() - 1)));
}

void ReportPreview::showPage(int index)
{
    // Out-of-range indices change nothing, which is why first, prior, next and last do nothing at
    // the ends.
    if (index < 0 || index >= pageCount())
        return;
    m_page = index;
    {
        // Blocked so setting the spin box and the list row does not call showPage again through
        // their handlers.
        const QSignalBlocker b1(m_pageBox);
        const QSignalBlocker b2(m_thumbs);
        m_pageBox->setValue(index + 1);
        m_thumbs->setCurrentRow(index);
    }
    // The page gone to has its thumbnail at once; those around it follow.
    drawThumbnail(index);
    // Restarts the batches, so thumbnails around the new page are drawn next if they are in view.
    m_thumbTimer->start();
    updateView();
}

double ReportPreview::scale() const
{
    return m_view->pixelsPerMm;
}

void ReportPreview::setZoom(Zoom mode, int percent)
{
    m_zoom = mode;
    // The percent is stored even for the fitting modes, where updateView ignores it.
    m_percent = percent;
    updateView();
}

void ReportPreview::updateView()
{
    const PreparedReport &r = m_report.prepared();
    // Null when the current index is beyond the prepared pages; sizeHint then gives 100 x 100.
    m_view->page = m_page < r.pageCount() ? &r.pages.at(m_page) : nullptr;
    if (m_view->page) {
        const QSizeF size = m_view->page->size;
        // Viewport size less a 24 px margin, so a fitted page does not touch the viewport's edges.
        const QSize room = m_scroll->viewport()->size() - QSize(24, 24);
        // Screen pixels per millimetre from the logical horizontal DPI; at 96 DPI that is about
        // 3.78, so 150% gives about 5.67 px/mm.
        const double screen = logicalDpiX() / 25.4;
        switch (m_zoom) {
        case Zoom::FitWidth:
            // Fitting never goes below 0.5 px/mm; a 600 px room and a 210 mm page give about 2.86.
            m_view->pixelsPerMm = qMax(0.5, room.width() / size.width());
            break;
        case Zoom::FitPage:
            // The smaller of the two ratios, so both the width and the height of the page fit.
            m_view->pixelsPerMm = qMax(0.5, qMin(room.width() / size.width(), room.height() / size.height()));
            break;
        case Zoom::Percent:
            m_view->pixelsPerMm = screen * m_percent / 100.0;
            break;
        }
    }
    // Resizing the widget to its hint gives the scroll area the scroll range that matches the
    // zoom.
    m_view->resize(m_view->sizeHint());
    m_view->update();
}

void ReportPreview::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // Percent zoom does not depend on the available room, so it is left as it is.
    if (m_zoom != Zoom::Percent)
        updateView();
}

bool ReportPreview::eventFilter(QObject *watched, QEvent *event)
{
    // Fitting zooms follow the room the page view really has.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize && m_zoom != Zoom::Percent)
        updateView();
    // The base result is returned, so the viewport still handles its resize normally.
    return QDialog::eventFilter(watched, event);
}

bool ReportPreview::exportAs(const QString &kind)
{
    // File-dialog filters by kind; an unknown kind gets an empty filter from value().
    static const QHash<QString, QString> filters = {
        {QStringLiteral("pdf"), QStringLiteral("PDF 文件 (*.pdf)")},
        {QStringLiteral("png"), QStringLiteral("PNG 图片 (*.png)")},
        {QStringLiteral("html"), QStringLiteral("HTML 网页 (*.html)")},
        {QStringLiteral("xlsx"), QStringLiteral("Excel 表格 (*.xlsx)")}};
    QString file = prompter().saveFileName(QStringLiteral("导出"),
                                           m_report.reportTemplate().name + QLatin1Char('.') + kind,
                                           filters.value(kind));
    // An empty name is treated as cancel: false, with no error shown.
    if (file.isEmpty())
        return false;
    // Appends the extension when the name lacks it, compared case-insensitively: "a.PDF" stays as
    // it is, "a" becomes "a.pdf".
    if (!file.endsWith(QLatin1Char('.') + kind, Qt::CaseInsensitive))
        file += QLatin1Char('.') + kind;
    QString error;
    bool ok = false;
    // A kind that matches no branch leaves ok false and reports failure with an empty error text.
    if (kind == QLatin1String("pdf"))
        ok = m_report.exportPdf(file, &error);
    else if (kind == QLatin1String("png"))
        ok = m_report.exportPng(file, &error);
    else if (kind == QLatin1String("html"))
        ok = m_report.exportHtml(file, &error);
    else if (kind == QLatin1String("xlsx"))
        ok = m_report.exportXlsx(file, &error);
    if (!ok)
        ShowError(QStringLiteral("导出失败：") + error, QStringLiteral("错误提示"));
    return ok;
}

bool ReportPreview::printReport()
{
    QStringList printers;
    QString error;
    // Failing to list printers and finding none are reported separately, before any dialog opens.
    if (!printerAccess().installedPrinters(&printers, &error)) {
        ShowError(QStringLiteral("获取打印机失败：") + error, QStringLiteral("错误提示"));
        return false;
    }
    if (printers.isEmpty()) {
        ShowError(ReportPrinting::noPrinterMessage(), QStringLiteral("错误提示"));
        return false;
    }
    // The dialog opens on the system's default printer; the print is shifted
    // by the offset of the printer chosen there.
    const auto offsetFor = [this](const QString &printerName) {
        // Without a provider every printer gets a zero offset.
        return m_offsetFor ? m_offsetFor(printerName) : QPointF();
    };
    // offsetFor is asked with the name of the printer chosen in the dialog; only Failed shows the
    // error text, and Cancelled returns false silently.
    switch (printerAccess().printWithDialog(m_report.prepared(), QString(), offsetFor, this, &error)) {
    case PrinterAccess::DialogResult::Printed:
        return true;
    case PrinterAccess::DialogResult::Cancelled:
        return false;
    case PrinterAccess::DialogResult::Failed:
        break;
    }
    ShowError(error, QStringLiteral("错误提示"));
    return false;
}

bool ReportPreview::pageSetup()
{
    // The dialog starts from the template's current page setup, which is replaced only when the
    // dialog is accepted.
    PageSetupDialog dialog(m_report.reportTemplate().page, this);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Written to the template before prepare, which lays out the pages from it; if prepare fails,
    // the preview is not rebuilt.
    m_report.reportTemplate().page = dialog.pageSetup();
    QString error;
    if (!m_report.prepare(&error)) {
        ShowError(error, QStringLiteral("错误提示"));
        return false;
    }
    // Rebuild picks up the new page count and sizes, clamping the current page there.
    rebuild();
    return true;
}
