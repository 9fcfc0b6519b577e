#pragma once

#include <QPointF>
#include <QString>

#include <functional>

class QWidget;
class Report;
struct TemplateList;

// The windows a prepared report opens. Printing goes through
// printerAccess() (printeraccess.h), from the print windows and the preview.
namespace ReportActions {

using OffsetProvider = std::function<QPointF(const QString &printerName)>;

// Shows the preview modally.
void preview(Report &report, QWidget *parent, const OffsetProvider &offsets = {});

// Opens the designer on the report's template; changes are saved to the
// template file from the designer. True when the template was saved. With a
// list, the designer can save the template under a new listed name.
bool design(Report &report, QWidget *parent, const TemplateList *list = nullptr);

} // namespace ReportActions
