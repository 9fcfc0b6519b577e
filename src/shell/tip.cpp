/*
 * Builds the start tip: a fixed welcome text listing the first steps, a tick box and a 确定 button
 * that accepts. Closing the tip by any route passes through done, which records the tick.
 */
#include "tip.h"

#include "inifile.h"
#include "sysvar.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TfrmTip::TfrmTip(QWidget *parent) : TfrmBase(parent)
{
    setObjectName(QStringLiteral("frmTip"));
    setWindowTitle(QStringLiteral("使用提示"));
    auto *layout = new QVBoxLayout(this);
    auto *text = new QLabel(
        QStringLiteral("欢迎使用Movanta商业送货单打印软件！\n\n"
                       "开始使用前建议：\n"
                       "1. 在“系统管理 - 系统全局参数设置”中填写企业信息，它将作为所有报表的标题打印；\n"
                       "2. 在“业务管理”中录入货品资料、客户资料和员工资料；\n"
                       "3. 在“送货单据管理”中开送货单、审核并打印；\n"
                       "4. 在“系统管理 - 系统操作员管理”中为每位操作员分配权限。\n\n"
                       "默认操作员为 admin，密码为空，请及时修改密码。"),
        this);
    text->setObjectName(QStringLiteral("lblTip"));
    text->setWordWrap(true);
    layout->addWidget(text);
    auto *bottom = new QHBoxLayout;
    cbxNoMore = new QCheckBox(QStringLiteral("以后不再提示这个窗口"), this);
    cbxNoMore->setObjectName(QStringLiteral("cbxNoMore"));
    bottom->addWidget(cbxNoMore);
    bottom->addStretch(1);
    auto *ok = new QPushButton(QStringLiteral("确定(&O)"), this);
    ok->setObjectName(QStringLiteral("btnClose"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    bottom->addWidget(ok);
    layout->addLayout(bottom);
    resize(460, 300);
}

// accept, reject and closing the window all reach done, so the tick is honoured however the tip is
// closed. [SysSet] FirstRun is set to 1 only when the box is ticked; an unticked close writes
// nothing.
void TfrmTip::done(int result)
{
    if (cbxNoMore->isChecked()) {
        IniFile ini(SysVar.iniFileName());
        ini.writeInteger(QStringLiteral("SysSet"), QStringLiteral("FirstRun"), 1);
    }
    TfrmBase::done(result);
}
