#pragma once

#include <QTreeWidget>

class Report;
class ReportTemplate;

// The designer's list of what a text can show: the fields of 主表 and 从表,
// the variables by category, the system variables and the functions. Each
// leaf carries its expression; a drag carries it as text, which the design
// view turns into a text object.
class FieldTree : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;

    // Lists the report's fields (the sample columns of the template where
    // the report has no data) and variables.
    void fill(const Report &report, const ReportTemplate &tpl);

protected:
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QList<QTreeWidgetItem *> &items) const override;
};
