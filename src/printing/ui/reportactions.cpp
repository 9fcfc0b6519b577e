/*
 * Runs the preview and the designer as modal dialogs that live only for the call. design returns
 * whether the designer saved at least once, even if it was later closed without saving again.
 */
#include "reportactions.h"

#include "reportdesigner.h"
#include "reportpreview.h"

namespace ReportActions {

void preview(Report &report, QWidget *parent, const OffsetProvider &offsets)
{
    ReportPreview window(report, parent);
    window.setOffsetProvider(offsets);
    window.exec();
}

bool design(Report &report, QWidget *parent, const TemplateList *list)
{
    ReportDesigner designer(report, parent);
    if (list)
        designer.setTemplateList(*list);
    designer.exec();
    return designer.savedOnce();
}

} // namespace ReportActions
