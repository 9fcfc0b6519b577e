#pragma once

#include <QDialog>
#include <QPointF>

#include <functional>

class Report;
class QComboBox;
class QLabel;
class QListWidget;
class QScrollArea;
class QSpinBox;
class QTimer;
class PreviewPage;

// The preview of a prepared report: page view with zoom, page navigation and
// thumbnails, page setup, print and export to PDF, PNG, HTML and .xlsx.
class ReportPreview : public QDialog {
    Q_OBJECT
public:
    // The report must be prepared and outlive the window.
    explicit ReportPreview(Report &report, QWidget *parent = nullptr);
    ~ReportPreview() override;

    // Where printed output is shifted to, per printer name (kept by the caller).
    using OffsetProvider = std::function<QPointF(const QString &printerName)>;
    void setOffsetProvider(OffsetProvider provider) { m_offsetFor = std::move(provider); }

    enum class Zoom { FitWidth, FitPage, Percent };
    void setZoom(Zoom mode, int percent = 100);
    double scale() const; // screen pixels per mm
    int currentPage() const { return m_page; }
    void showPage(int index);
    int pageCount() const;
    // Thumbnails are drawn after the window opens, those in view first, a
    // few at a time while the window is idle: a long report opens at once.
    bool thumbnailDrawn(int page) const;

    // Export through the file dialog of the prompter; true when written.
    bool exportAs(const QString &kind);
    // The print button: the print dialog of printerAccess(), each printer
    // with its offset; failures are shown. True when printed.
    bool printReport();
    bool pageSetup();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    void updateView();
    void drawSomeThumbnails();
    void drawThumbnail(int page);

    Report &m_report;
    OffsetProvider m_offsetFor;
    int m_page = 0;
    Zoom m_zoom = Zoom::FitWidth;
    int m_percent = 100;
    QScrollArea *m_scroll = nullptr;
    PreviewPage *m_view = nullptr;
    QListWidget *m_thumbs = nullptr;
    QTimer *m_thumbTimer = nullptr;
    QList<bool> m_thumbDrawn;
    int m_nextThumb = 0;
    QComboBox *m_zoomBox = nullptr;
    QSpinBox *m_pageBox = nullptr;
    QLabel *m_pageLabel = nullptr;
};
