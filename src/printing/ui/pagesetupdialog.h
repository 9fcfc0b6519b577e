/*
 * Declares the page-setup dialog, which edits a PageSetup through six millimetre spin boxes and a
 * preset combo and hands the result back through pageSetup.
 */
#pragma once

#include "reporttemplate.h"

#include <QDialog>

class QComboBox;
class QDoubleSpinBox;

// Paper size and margins in millimetres, with the common sizes as presets.
class PageSetupDialog : public QDialog {
    Q_OBJECT
public:
    explicit PageSetupDialog(const PageSetup &page, QWidget *parent = nullptr);
    PageSetup pageSetup() const;

    // A named paper size in millimetres; the name is what the combo shows.
    struct Preset {
        QString name;
        double width;
        double height;
    };
    static QList<Preset> presets();

private:
    QComboBox *m_preset = nullptr;
    QDoubleSpinBox *m_width = nullptr;
    QDoubleSpinBox *m_height = nullptr;
    QDoubleSpinBox *m_left = nullptr;
    QDoubleSpinBox *m_top = nullptr;
    QDoubleSpinBox *m_right = nullptr;
    QDoubleSpinBox *m_bottom = nullptr;
};
