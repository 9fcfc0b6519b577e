/*
 * A side panel with two stacked editor pages, one for an object's properties and one for a band's,
 * plus an Apply button that only emits applyRequested. showObject and showBand switch to the
 * matching page, load the values and enable only the editors that apply to that object or band
 * type. The two applyTo overloads write the editors back into the ReportObject or Band the caller
 * passes. The panel keeps no reference to what it shows, and applyTo branches on the passed item's
 * type, so the caller must apply to the same item it last showed.
 */
#include "propertypanel.h"

#include "banditem.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

PropertyPanel::PropertyPanel(QWidget *parent) : QWidget(parent)
{
    setMaximumWidth(280);
    auto *propsLayout = new QVBoxLayout(this);
    m_title = new QLabel(this);
    propsLayout->addWidget(m_title);
    m_stack = new QStackedWidget(this);
    auto *objectPage = new QWidget(m_stack);
    auto *of = new QFormLayout(objectPage);
    // Shared setup for the position and size boxes: -500 to 2000 mm, 2 decimals, 0.5 mm steps.
    // Negative values allow positions left of or above the band.
    auto mmBox = [&](const QString &name) {
        auto *b = new QDoubleSpinBox(objectPage);
        b->setObjectName(name);
        b->setRange(-500, 2000);
        b->setDecimals(2);
        b->setSingleStep(0.5);
        return b;
    };
    m_name = new QLineEdit(objectPage);
    m_name->setObjectName(QStringLiteral("edtPropName"));
    m_text = new QLineEdit(objectPage);
    m_text->setObjectName(QStringLiteral("edtPropText"));
    m_x = mmBox(QStringLiteral("edtPropX"));
    m_y = mmBox(QStringLiteral("edtPropY"));
    m_w = mmBox(QStringLiteral("edtPropW"));
    m_h = mmBox(QStringLiteral("edtPropH"));
    m_fontSize = new QDoubleSpinBox(objectPage);
    m_fontSize->setObjectName(QStringLiteral("edtPropFont"));
    m_fontSize->setRange(4, 72);
    m_fontSize->setSingleStep(0.5);
    m_bold = new QCheckBox(QStringLiteral("粗体"), objectPage);
    m_align = new QComboBox(objectPage);
    m_align->addItems({QStringLiteral("左"), QStringLiteral("中"), QStringLiteral("右")});
    m_vAlign = new QComboBox(objectPage);
    m_vAlign->addItems({QStringLiteral("上"), QStringLiteral("中"), QStringLiteral("下")});
    m_family = new QComboBox(objectPage);
    m_family->setObjectName(QStringLiteral("cbbPropFamily"));
    m_family->setEditable(true);
    // Editable with an empty first entry, so any family name can be typed and an empty one is
    // possible.
    m_family->addItems({QString(), QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Serif CJK SC"),
                        QStringLiteral("WenQuanYi Micro Hei")});
    m_lineWidth = new QDoubleSpinBox(objectPage);
    m_lineWidth->setRange(0.05, 5);
    m_lineWidth->setDecimals(2);
    m_lineWidth->setSingleStep(0.1);
    m_barcode = new QComboBox(objectPage);
    m_barcode->addItems({QStringLiteral("code128"), QStringLiteral("ean13"), QStringLiteral("code39"),
                         QStringLiteral("qrcode")});
    m_wrap = new QCheckBox(QStringLiteral("自动换行"), objectPage);
    m_canGrow = new QCheckBox(QStringLiteral("内容多时增高"), objectPage);
    m_canGrow->setObjectName(QStringLiteral("chkPropCanGrow"));
    m_stretch = new QCheckBox(QStringLiteral("随报表带增高"), objectPage);
    m_stretch->setObjectName(QStringLiteral("chkPropStretch"));
    m_border = new QComboBox(objectPage);
    m_border->addItems({QStringLiteral("无"), QStringLiteral("四边"), QStringLiteral("下边")});
    m_format = new QComboBox(objectPage);
    m_format->setObjectName(QStringLiteral("cbbPropFormat"));
    m_format->setEditable(true);
    // Editable with an empty first entry for no format; the listed formats are only suggestions.
    m_format->addItems({QString(), QStringLiteral("0.00"), QStringLiteral("#,##0.00"), QStringLiteral("0.##"),
                        QStringLiteral("0"), QStringLiteral("yyyy-MM-dd"), QStringLiteral("yyyy年M月d日")});
    of->addRow(QStringLiteral("名称"), m_name);
    of->addRow(QStringLiteral("内容"), m_text);
    of->addRow(QStringLiteral("左"), m_x);
    of->addRow(QStringLiteral("上"), m_y);
    of->addRow(QStringLiteral("宽"), m_w);
    of->addRow(QStringLiteral("高"), m_h);
    of->addRow(QStringLiteral("字体"), m_family);
    of->addRow(QStringLiteral("字号"), m_fontSize);
    of->addRow(QString(), m_bold);
    of->addRow(QStringLiteral("对齐"), m_align);
    of->addRow(QStringLiteral("垂直对齐"), m_vAlign);
    of->addRow(QString(), m_wrap);
    of->addRow(QString(), m_canGrow);
    of->addRow(QString(), m_stretch);
    of->addRow(QStringLiteral("边框"), m_border);
    of->addRow(QStringLiteral("显示格式"), m_format);
    of->addRow(QStringLiteral("线宽"), m_lineWidth);
    of->addRow(QStringLiteral("条码类型"), m_barcode);
    auto *bandPage = new QWidget(m_stack);
    auto *bf = new QFormLayout(bandPage);
    m_bandHeight = new QDoubleSpinBox(bandPage);
    m_bandHeight->setObjectName(QStringLiteral("edtBandHeight"));
    m_bandHeight->setRange(0, 1000);
    m_bandHeight->setDecimals(2);
    m_bandCondition = new QLineEdit(bandPage);
    m_bandCondition->setObjectName(QStringLiteral("edtBandCondition"));
    m_bandPadding = new QComboBox(bandPage);
    m_bandPadding->addItems(
        {QStringLiteral("不补足"), QStringLiteral("补足到行数"), QStringLiteral("补足到行数的倍数")});
    m_bandPadRows = new QLineEdit(bandPage);
    m_bandRowsPerPage = new QSpinBox(bandPage);
    m_bandRowsPerPage->setRange(0, 500);
    m_bandCanGrow = new QCheckBox(QStringLiteral("随内容增高"), bandPage);
    m_bandCanGrow->setObjectName(QStringLiteral("chkBandCanGrow"));
    m_bandGroupBy = new QLineEdit(bandPage);
    m_bandGroupBy->setObjectName(QStringLiteral("edtBandGroupBy"));
    m_bandGroupBy->setPlaceholderText(QStringLiteral("如 [从表.\"客户\"]"));
    m_bandRepeat = new QCheckBox(QStringLiteral("换页时重复打印"), bandPage);
    m_bandRepeat->setObjectName(QStringLiteral("chkBandRepeat"));
    m_bandNewPage = new QCheckBox(QStringLiteral("每组从新页开始"), bandPage);
    m_bandNewPage->setObjectName(QStringLiteral("chkBandNewPage"));
    bf->addRow(QStringLiteral("带高"), m_bandHeight);
    bf->addRow(QStringLiteral("打印条件"), m_bandCondition);
    bf->addRow(QString(), m_bandCanGrow);
    bf->addRow(QStringLiteral("分组条件"), m_bandGroupBy);
    bf->addRow(QString(), m_bandRepeat);
    bf->addRow(QString(), m_bandNewPage);
    bf->addRow(QStringLiteral("补足空行"), m_bandPadding);
    bf->addRow(QStringLiteral("补足行数"), m_bandPadRows);
    bf->addRow(QStringLiteral("每页行数"), m_bandRowsPerPage);
    // The order of the pages is what showObject and showBand rely on: object page at index 0, band
    // page at index 1.
    m_stack->addWidget(objectPage);
    m_stack->addWidget(bandPage);
    propsLayout->addWidget(m_stack);
    auto *apply = new QPushButton(QStringLiteral("应用"), this);
    apply->setObjectName(QStringLiteral("btnApply"));
    connect(apply, &QPushButton::clicked, this, &PropertyPanel::applyRequested);
    propsLayout->addWidget(apply);
    propsLayout->addStretch();
}

void PropertyPanel::showObject(const ReportObject &o)
{
    m_stack->setCurrentIndex(0);
    m_title->setText(QStringLiteral("对象属性"));
    m_name->setText(o.name);
    m_text->setText(o.text);
    m_x->setValue(o.geometry.x());
    m_y->setValue(o.geometry.y());
    m_w->setValue(o.geometry.width());
    m_h->setValue(o.geometry.height());
    m_fontSize->setValue(o.font.size);
    m_bold->setChecked(o.font.bold);
    // Maps to the combo index by testing AlignHCenter first, then AlignRight, and otherwise
    // choosing left: AlignRight|AlignVCenter gives 2.
    m_align->setCurrentIndex(o.alignment & Qt::AlignHCenter ? 1 : (o.alignment & Qt::AlignRight ? 2 : 0));
    // AlignTop gives 0 and AlignBottom gives 2. Anything else, including AlignVCenter or no
    // vertical flag, gives 1, the middle.
    m_vAlign->setCurrentIndex(o.alignment & Qt::AlignTop ? 0 : (o.alignment & Qt::AlignBottom ? 2 : 1));
    m_family->setCurrentText(o.font.family);
    // One box serves two values: the border width for texts and the line width for the other
    // types. applyTo writes it back to the same field.
    m_lineWidth->setValue(o.type == ObjectType::Text ? o.border.width : o.lineWidth);
    // On this non-editable combo, a type that is not in the list leaves the previous selection in
    // place.
    m_barcode->setCurrentText(o.barcodeType);
    m_barcode->setEnabled(o.type == ObjectType::Barcode);
    m_wrap->setChecked(o.wordWrap);
    m_canGrow->setChecked(o.canGrow);
    m_canGrow->setEnabled(o.type == ObjectType::Text);
    m_stretch->setChecked(o.stretch);
    // No border gives 0. Left and top both set gives 1 (四边). Any other combination gives 2 (下边):
    // for example, a right-only border shows as 2.
    m_border->setCurrentIndex(!o.border.any() ? 0 : (o.border.left && o.border.top ? 1 : 2));
    m_format->setCurrentText(o.format);
}

void PropertyPanel::showBand(BandType type, const Band *b)
{
    m_stack->setCurrentIndex(1);
    m_title->setText(QStringLiteral("报表带：%1").arg(DesignBands::caption(type)));
    // A null band shows defaults: height 0, empty texts, the first padding mode, every box
    // unchecked.
    m_bandHeight->setValue(b ? b->height : 0);
    m_bandCondition->setText(b ? b->condition : QString());
    m_bandPadding->setCurrentIndex(b ? int(b->padding) : 0);
    m_bandPadRows->setText(b ? b->paddingRows : QString());
    m_bandRowsPerPage->setValue(b ? b->rowsPerPage : 0);
    m_bandCanGrow->setChecked(b && b->canGrow);
    // Disabled for the page footer, matching applyTo(Band), which always clears canGrow there.
    m_bandCanGrow->setEnabled(type != BandType::PageFooter);
    m_bandGroupBy->setText(b ? b->groupBy : QString());
    m_bandRepeat->setChecked(b && b->repeatOnNewPage);
    m_bandNewPage->setChecked(b && b->startNewPage);
    // Group-only and detail-only editors are enabled only for their band type; when disabled they
    // still show the loaded values.
    const bool group = type == BandType::GroupHeader;
    m_bandGroupBy->setEnabled(group);
    m_bandRepeat->setEnabled(group);
    m_bandNewPage->setEnabled(group);
    const bool detail = type == BandType::Detail;
    m_bandPadding->setEnabled(detail);
    m_bandPadRows->setEnabled(detail);
    m_bandRowsPerPage->setEnabled(detail);
}

void PropertyPanel::applyTo(ReportObject &o) const
{
    // The name is trimmed; the content text is kept exactly as typed.
    o.name = m_name->text().trimmed();
    o.text = m_text->text();
    // Each geometry value comes back as its box holds it, which is the loaded value clamped to
    // -500 to 2000.
    o.geometry = QRectF(m_x->value(), m_y->value(), m_w->value(), m_h->value());
    o.font.size = m_fontSize->value();
    o.font.bold = m_bold->isChecked();
    // Maps the vertical combo back: 0 is top, 2 is bottom, anything else is VCenter. Combined with
    // the horizontal choice below, the result always has one vertical and one horizontal flag.
    const Qt::Alignment v = m_vAlign->currentIndex() == 0   ? Qt::AlignTop
                            : m_vAlign->currentIndex() == 2 ? Qt::AlignBottom
                                                            : Qt::AlignVCenter;
    o.font.family = m_family->currentText().trimmed();
    if (o.type == ObjectType::Text)
        o.border.width = m_lineWidth->value();
    else
        o.lineWidth = m_lineWidth->value();
    // Only bar codes take the combo's type; other objects keep theirs.
    if (o.type == ObjectType::Barcode)
        o.barcodeType = m_barcode->currentText();
    o.alignment = v | (m_align->currentIndex() == 1   ? Qt::AlignHCenter
                       : m_align->currentIndex() == 2 ? Qt::AlignRight
                                                      : Qt::AlignLeft);
    o.wordWrap = m_wrap->isChecked();
    // Only texts can grow; for any other type canGrow is cleared whatever the box shows.
    o.canGrow = o.type == ObjectType::Text && m_canGrow->isChecked();
    o.stretch = m_stretch->isChecked();
    const int border = m_border->currentIndex();
    // Index 1 (四边) sets all four sides, index 2 (下边) sets only the bottom, and 0 clears all. For
    // example, index 2 gives left, top and right false and bottom true.
    o.border.left = o.border.top = o.border.right = border == 1;
    o.border.bottom = border != 0;
    o.format = m_format->currentText().trimmed();
}

void PropertyPanel::applyTo(Band &b) const
{
    b.height = m_bandHeight->value();
    b.condition = m_bandCondition->text().trimmed();
    // A page footer never grows, whatever the box shows.
    b.canGrow = b.type != BandType::PageFooter && m_bandCanGrow->isChecked();
    // Group fields are written only for a group header; other band types keep their stored values.
    if (b.type == BandType::GroupHeader) {
        b.groupBy = m_bandGroupBy->text().trimmed();
        b.repeatOnNewPage = m_bandRepeat->isChecked();
        b.startNewPage = m_bandNewPage->isChecked();
    }
    if (b.type == BandType::Detail) {
        // The combo index is cast straight to PaddingMode, the reverse of showBand's
        // int(b->padding), so the three entries must stay in the enum's order.
        b.padding = PaddingMode(m_bandPadding->currentIndex());
        b.paddingRows = m_bandPadRows->text().trimmed();
        b.rowsPerPage = m_bandRowsPerPage->value();
    }
}
