#pragma once

#include "reporttemplate.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QStackedWidget;

// The designer's property panel: the fields of the one selected object, or of
// the current band when no single object is selected. 应用 asks the designer
// to write them back (applyRequested), as one step of undo.
class PropertyPanel : public QWidget {
    Q_OBJECT
public:
    explicit PropertyPanel(QWidget *parent = nullptr);

    void showObject(const ReportObject &o);
    // b is null when the template has no band of that type.
    void showBand(BandType type, const Band *b);
    // Writes the fields shown into the object or the band.
    void applyTo(ReportObject &o) const;
    void applyTo(Band &b) const;

Q_SIGNALS:
    void applyRequested();

private:
    QLabel *m_title = nullptr;
    QStackedWidget *m_stack = nullptr;

    // An object.
    QLineEdit *m_name = nullptr;
    QLineEdit *m_text = nullptr;
    QDoubleSpinBox *m_x = nullptr;
    QDoubleSpinBox *m_y = nullptr;
    QDoubleSpinBox *m_w = nullptr;
    QDoubleSpinBox *m_h = nullptr;
    QDoubleSpinBox *m_fontSize = nullptr;
    QCheckBox *m_bold = nullptr;
    QComboBox *m_align = nullptr;
    QComboBox *m_vAlign = nullptr;
    QComboBox *m_family = nullptr;
    QDoubleSpinBox *m_lineWidth = nullptr;
    QComboBox *m_barcode = nullptr;
    QCheckBox *m_wrap = nullptr;
    QCheckBox *m_canGrow = nullptr;
    QCheckBox *m_stretch = nullptr;
    QComboBox *m_border = nullptr;
    QComboBox *m_format = nullptr;

    // A band.
    QDoubleSpinBox *m_bandHeight = nullptr;
    QLineEdit *m_bandCondition = nullptr;
    QComboBox *m_bandPadding = nullptr;
    QLineEdit *m_bandPadRows = nullptr;
    QSpinBox *m_bandRowsPerPage = nullptr;
    QCheckBox *m_bandCanGrow = nullptr;
    QLineEdit *m_bandGroupBy = nullptr;
    QCheckBox *m_bandRepeat = nullptr;
    QCheckBox *m_bandNewPage = nullptr;
};
