/*
 * Builds the about dialog from a bold title six points larger than the label's default font, an
 * information label and an OK button that accepts the dialog.
 */
#include "about.h"

#include "main.h"
#include "sysvar.h"
#include "tdm.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TfrmAbout::TfrmAbout(QWidget *parent) : TfrmBase(parent)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("关于"));
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("Movanta商业送货单打印软件"), this);
    QFont f = title->font();
    f.setPointSize(f.pointSize() + 6);
    f.setBold(true);
    title->setFont(f);
    layout->addWidget(title);
    // The edition reads 单机版 when SysVar.DBType is SwitchOff and 网络版 otherwise. The version comes
    // from FileVersion() and the website from Tdm::MakerWebAddress.
    auto *info = new QLabel(QStringLiteral("程序版本号：%1\n%2\n官方网站：%3")
                                .arg(FileVersion(),
                                     SysVar.DBType == SwitchOff ? QStringLiteral("单机版") : QStringLiteral("网络版"),
                                     Tdm::MakerWebAddress),
                            this);
    info->setObjectName(QStringLiteral("lblInfo"));
    layout->addWidget(info);
    auto *ok = new QPushButton(QStringLiteral("确定(&O)"), this);
    ok->setObjectName(QStringLiteral("btnClose"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(ok, 0, Qt::AlignRight);
}
