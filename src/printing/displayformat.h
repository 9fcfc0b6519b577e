#pragma once

#include "reportvalue.h"

#include <QString>

// Display formats of report objects. A pattern with date letters (y M d H h m
// s) formats dates ("yyyy-MM-dd", "yyyy年M月d日"); any other pattern formats
// numbers: "0.00" fixed decimals, "#,##0.00" with thousands separators,
// "0.##" up to two decimals, and any text around it kept ("￥#,##0.00元").
// Values that do not fit the pattern keep their plain text; null prints empty.
namespace DisplayFormat {

bool isDatePattern(const QString &pattern);
QString formatNumber(const Money &value, const QString &pattern);
QString apply(const ReportValue &value, const QString &pattern);

} // namespace DisplayFormat
