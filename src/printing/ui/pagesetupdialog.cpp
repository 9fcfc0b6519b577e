/*
 * Builds a form for paper width, height and four margins in millimetres, with a combo of paper
 * presets whose first entry, 自定义, stands for a custom size. The combo opens on the preset whose
 * size matches the given page. Picking a preset afterwards fills in width and height and leaves
 * the margins alone. pageSetup reads the six boxes back into a new PageSetup.
 */
#include "pagesetupdialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>

QList<PageSetupDialog::Preset> PageSetupDialog::presets()
{
    // Each preset is width then height in mm; the 横向 entries are the 纵向 sizes swapped.
    return {{QStringLiteral("A4 纵向"), 210, 297},
            {QStringLiteral("A4 横向"), 297, 210},
            {QStringLiteral("A5 纵向"), 148, 210},
            {QStringLiteral("A5 横向"), 210, 148},
            {QStringLiteral("241×93.13 三等分连续纸"), 241, 93.13},
            {QStringLiteral("241×139.7 二等分连续纸"), 241, 139.7},
            {QStringLiteral("241×279.4 整张连续纸"), 241, 279.4}};
}

// The range is set before the value, so an out-of-range page value is clamped on loading: a width
// of 10 shows as 20.
static QDoubleSpinBox *millimetres(QWidget *parent, const QString &name, double min, double max, double value)
{
    auto *box = new QDoubleSpinBox(parent);
    box->setObjectName(name);
    box->setRange(min, max);
    box->setDecimals(2);
    box->setSuffix(QStringLiteral(" mm"));
    box->setValue(value);
    return box;
}

PageSetupDialog::PageSetupDialog(const PageSetup &page, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PageSetupDialog"));
    setWindowTitle(QStringLiteral("页面设置"));
    auto *form = new QFormLayout(this);
    m_preset = new QComboBox(this);
    m_preset->setObjectName(QStringLiteral("cbbPaper"));
    // Entry 0 is the custom size, so preset i sits at combo index i + 1, which both the matching
    // loop and the handler below account for.
    m_preset->addItem(QStringLiteral("自定义"));
    for (const Preset &p : presets())
        m_preset->addItem(p.name);
    m_width = millimetres(this, QStringLiteral("edtWidth"), 20, 2000, page.width);
    m_height = millimetres(this, QStringLiteral("edtHeight"), 20, 2000, page.height);
    m_left = millimetres(this, QStringLiteral("edtLeft"), 0, 200, page.marginLeft);
    m_top = millimetres(this, QStringLiteral("edtTop"), 0, 200, page.marginTop);
    m_right = millimetres(this, QStringLiteral("edtRight"), 0, 200, page.marginRight);
    m_bottom = millimetres(this, QStringLiteral("edtBottom"), 0, 200, page.marginBottom);
    // The loop does not break, so if several presets matched, the last would be selected. It runs
    // before the connect, so this initial selection does not rewrite width and height.
    for (int i = 0; i < presets().size(); ++i)
        if (qFuzzyCompare(presets().at(i).width, page.width) &&
            qFuzzyCompare(presets().at(i).height, page.height))
            m_preset->setCurrentIndex(i + 1);
    connect(m_preset, &QComboBox::currentIndexChanged, this, [this](int i) {
        // Index 0 (custom) and -1 (no selection) leave the boxes as they are. Editing a box by
        // hand does not move the combo back to custom.
        if (i <= 0)
            return;
        m_width->setValue(presets().at(i - 1).width);
        m_height->setValue(presets().at(i - 1).height);
    });
    form->addRow(QStringLiteral("纸张"), m_preset);
    form->addRow(QStringLiteral("宽度"), m_width);
    form->addRow(QStringLiteral("高度"), m_height);
    form->addRow(QStringLiteral("左边距"), m_left);
    form->addRow(QStringLiteral("上边距"), m_top);
    form->addRow(QStringLiteral("右边距"), m_right);
    form->addRow(QStringLiteral("下边距"), m_bottom);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

PageSetup PageSetupDialog::pageSetup() const
{
    PageSetup p;
    p.width = m_width->value();
    p.height = m_height->value();
    p.marginLeft = m_left->value();
    p.marginTop = m_top->value();
    p.marginRight = m_right->value();
    p.marginBottom = m_bottom->value();
    return p;
}
