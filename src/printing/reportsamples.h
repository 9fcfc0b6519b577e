#pragma once

#include "datatable.h"
#include "reporttemplate.h"

// Sample data for the designer's live preview, the shipped-template tests and
// the benchmark.
namespace ReportSamples {

// A delivery-note header with every SXCH column plus NoGet.
DataTable noteMaster(const QString &billCode = QStringLiteral("No.20261212-00001"));
// count note lines with the 从表 aliases (商品编码, 商品名称, ... 序号).
DataTable noteLines(int count);
// Rows for whatever fields a template reads from 主表 or 从表: numbers where
// the object has a number format, dates where it has a date format, text
// otherwise; a group key repeats over three rows so groups show.
DataTable rowsFor(const ReportTemplate &tpl, const QString &dataset, int count);

} // namespace ReportSamples
