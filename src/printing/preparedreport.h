#pragma once

#include "reporttemplate.h"

#include <QImage>
#include <QLineF>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

// The result of the layout: pages of shapes placed in millimetres, with text
// already broken into lines. Preview, printer, PDF, PNG and the exporters all
// draw from this, so they agree on every line break and page break.

struct PreparedTextLine {
    QString text;
    QPointF baseline; // mm on the page, left end of the baseline
};

struct PreparedItem {
    enum class Kind { Text, Line, Rect, Image, Barcode };
    Kind kind = Kind::Text;
    QRectF rect;  // mm on the page
    QLineF line;  // Kind::Line
    QString text; // the whole text as evaluated, for exporters
    QList<PreparedTextLine> lines;
    FontStyle font;
    Qt::Alignment alignment;
    QColor color = Qt::black;
    QColor fill;
    BorderStyle border;
    double lineWidth = 0.2;
    QImage image;
    bool keepAspect = true;
    QList<QRectF> bars; // Kind::Barcode, mm on the page
    // Where the item came from.
    QString objectName;
    BandType band = BandType::Detail;
    int lineNo = 0;       // number of the detail row ([Line#]), 0 outside the detail band
    bool padding = false; // part of an empty padding row
};

struct PreparedPage {
    QSizeF size; // mm
    QList<PreparedItem> items;
};

struct PreparedReport {
    QList<PreparedPage> pages;
    void append(const PreparedReport &other) { pages.append(other.pages); }
    int pageCount() const { return int(pages.size()); }
};
