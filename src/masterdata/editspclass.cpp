/*
 * The category tree dialog reuses the base input form but hides its code field and shows the tree
 * beside a column of six buttons. The base's add and save buttons are rewired to category actions.
 * Each action that can change the tree (add sibling, add child, rename, delete) is followed by a
 * full reload of the tree from ZlSpClass, and the tree is also reloaded every time the dialog is
 * shown. Picking a category writes "id)name" into FClassName and closes the dialog, so the choice
 * is read after it closes.
 */
#include "editspclass.h"

#include "prompter.h"
#include "spclasstree.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
const QString ClassTable = QStringLiteral("ZlSpClass");
const QString GoodsTable = QStringLiteral("ZlSpInfo");

// Detaches w from whichever layout under owner holds it, so the button can go into the new column
// without two layouts managing it; removeWidget leaves w parented to owner.
void takeFromLayout(QWidget *owner, QWidget *w)
{
    for (QLayout *l : owner->findChildren<QLayout *>())
        if (l->indexOf(w) >= 0)
            l->removeWidget(w);
    if (owner->layout() && owner->layout()->indexOf(w) >= 0)
        owner->layout()->removeWidget(w);
}
} // namespace

TfrmEditSpClass::TfrmEditSpClass(QWidget *parent) : TfrmBaseBaseInfoInput(parent)
{
    setObjectName(QStringLiteral("frmEditSpClass"));
    setWindowTitle(QStringLiteral("商品分类管理"));
    // Input here comes only from the tree, so the base form's code field, its label and Bevel1
    // stay hidden.
    edtCode->hide();
    edtCodeLabel->hide();
    Bevel1->hide();

    // The tree on the left, the buttons in a column on its right.
    tvClass = new QTreeWidget(this);
    tvClass->setObjectName(QStringLiteral("tvClass"));
    tvClass->setHeaderHidden(true);
    tvClass->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvClass->setMinimumSize(292, 399);
    btnAddSubClass = new QPushButton(QStringLiteral("新增下级分类"), this);
    btnAddSubClass->setObjectName(QStringLiteral("btnAddSubClass"));
    btnDel = new QPushButton(QStringLiteral("删除当前分类"), this);
    btnDel->setObjectName(QStringLiteral("btnDel"));
    BitBtn1 = new QPushButton(QStringLiteral("选入当前分类"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    btnAdd->setText(QStringLiteral("新增同级分类"));
    btnSave->setText(QStringLiteral("修改当前分类"));
    btnClose->setText(QStringLiteral("退出"));
    auto *row = new QHBoxLayout;
    row->addWidget(tvClass, 1);
    auto *column = new QVBoxLayout;
    // Each button is moved out of the base layout into the right-hand column; with auto-default
    // off, a focused button does not become the default and fire on Enter.
    for (QPushButton *b : {btnAdd, btnAddSubClass, btnSave, btnDel, BitBtn1, btnClose}) {
        takeFromLayout(this, b);
        b->setAutoDefault(false);
        column->addWidget(b);
    }
    column->addStretch(1);
    row->addLayout(column);
    bodyLayout()->addLayout(row, 1);
    resize(400, 415);

    // The base's add and save do not apply to categories.
    disconnect(btnAdd, &QPushButton::clicked, this, nullptr);
    // Both disconnects must come before the new connects; otherwise one click would run the base
    // handler and the category handler together.
    disconnect(btnSave, &QPushButton::clicked, this, nullptr);
    // Enabled here whatever state the base constructor left it in, because it now adds a sibling
    // category.
    btnAdd->setEnabled(true);
    connect(btnAdd, &QPushButton::clicked, this, &TfrmEditSpClass::btnAddClassClick);
    connect(btnAddSubClass, &QPushButton::clicked, this, &TfrmEditSpClass::btnAddSubClassClick);
    connect(btnSave, &QPushButton::clicked, this, &TfrmEditSpClass::btnRenameClick);
    connect(btnDel, &QPushButton::clicked, this, &TfrmEditSpClass::btnDelClick);
    connect(BitBtn1, &QPushButton::clicked, this, &TfrmEditSpClass::BitBtn1Click);
    // Double-clicking a node picks it the same way as BitBtn1.
    connect(tvClass, &QTreeWidget::itemDoubleClicked, this, &TfrmEditSpClass::BitBtn1Click);
}

void TfrmEditSpClass::showEvent(QShowEvent *event)
{
    TfrmBaseBaseInfoInput::showEvent(event);
    // Reloading after the base's show handling makes each showing reflect the table's current
    // contents.
    LoadClassTree(ClassTable, tvClass);
}

void TfrmEditSpClass::btnAddClassClick()
{
    AddSiblingClass(ClassTable, tvClass);
    LoadClassTree(ClassTable, tvClass);
}

void TfrmEditSpClass::btnAddSubClassClick()
{
    AddSubClass(ClassTable, tvClass);
    LoadClassTree(ClassTable, tvClass);
}

void TfrmEditSpClass::btnRenameClick()
{
    RenameClass(ClassTable, tvClass);
    LoadClassTree(ClassTable, tvClass);
}

void TfrmEditSpClass::btnDelClick()
{
    // DeleteClass runs only after the user answers yes, but the tree is reloaded either way.
    if (AskYesNo(QStringLiteral("确定要删除吗？"), QStringLiteral("系统询问")))
        DeleteClass(ClassTable, GoodsTable, tvClass);
    LoadClassTree(ClassTable, tvClass);
}

void TfrmEditSpClass::BitBtn1Click()
{
    QTreeWidgetItem *node = tvClass->currentItem();
    // With no current node or an empty label, a tip is shown and FClassName keeps its old value.
    if (!node || node->text(0).isEmpty()) {
        ShowTip(QStringLiteral("请选中一个分类再执行操作。"), QStringLiteral("友情提示"));
        return;
    }
    TNoteRecord record;
    // When ClassRecord fails, the node is refused with the tip that it is a top-level category.
    if (!ClassRecord(node, &record)) {
        ShowTip(QStringLiteral("当前选中的已经是项级分类，不能选择，请重新选择。"),
                QStringLiteral("友情提示"));
        return;
    }
    // For MainKey 12 and node text "五金" this gives "12)五金", the same id)name form the import
    // dialogs list in their category box.
    FClassName = QString::number(record.MainKey) + QLatin1Char(')') + node->text(0);
    close();
}
