/*
 * A lock screen whose closing is refused until FIfLocal is true. Only a correct password in
 * BitBtn1Click or a confirmed quit in BitBtn2Click sets that flag. done, closeEvent and the Esc
 * key each check it. While the dialog is shown, a plain widget covers the top-level window of its
 * parent. An event filter on that window keeps the cover sized to it, and hideEvent and the
 * destructor remove it again.
 */
#include "locksys.h"

#include "passwordhash.h"
#include "prompter.h"
#include "sysvar.h"
#include "tdm.h"

#include <QCloseEvent>
#include <QColor>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

// The caller checks that it is non-empty before calling, so it may also be replaced by an empty
// function.
std::function<void()> TfrmLockSys::quitApplication = [] { QCoreApplication::exit(0); };

TfrmLockSys::TfrmLockSys(QWidget *parent) : TfrmBase(parent)
{
    setObjectName(QStringLiteral("frmLockSys"));
    setWindowTitle(QStringLiteral("系统锁定"));
    // A title without any frame button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowModality(Qt::ApplicationModal);

    auto *label = new QLabel(QStringLiteral("系统已锁定，请输入密码："), this);
    edtPWD = new QLineEdit(this);
    edtPWD->setObjectName(QStringLiteral("edtPWD"));
    edtPWD->setEchoMode(QLineEdit::Password);
    label->setBuddy(edtPWD);

    BitBtn1 = new QPushButton(QStringLiteral("解锁"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = new QPushButton(QStringLiteral("退出系统"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton *b : {BitBtn1, BitBtn2}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }

    auto *outer = new QVBoxLayout(this);
    outer->addWidget(label);
    outer->addWidget(edtPWD);
    outer->addLayout(buttons);
    outer->setSizeConstraint(QLayout::SetFixedSize);

    connect(BitBtn1, &QPushButton::clicked, this, &TfrmLockSys::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TfrmLockSys::BitBtn2Click);
    // Starts false, so every way of closing is refused until a button handler sets it.
    FIfLocal = false;
    edtPWD->setFocus();
}

TfrmLockSys::~TfrmLockSys()
{
    removeCover();
}

void TfrmLockSys::showEvent(QShowEvent *event)
{
    TfrmBase::showEvent(event);
    // Without a parent there is no cover. An existing cover is kept, so showing the dialog again
    // adds no second one.
    QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
    if (!owner || m_cover)
        return;
    // A child of the owner, so it is destroyed with it, and the QPointer then reads null.
    m_cover = new QWidget(owner);
    m_cover->setObjectName(QStringLiteral("lockCover"));
    m_cover->setAutoFillBackground(true);
    QPalette pal = m_cover->palette();
    pal.setColor(QPalette::Window, QColor(221, 222, 230));
    m_cover->setPalette(pal);
    // Fills the owner's whole client area, and raise puts it above the owner's other children.
    m_cover->setGeometry(owner->rect());
    m_cover->raise();
    m_cover->show();
    // Lets eventFilter see the owner's resizes.
    owner->installEventFilter(this);
}

void TfrmLockSys::hideEvent(QHideEvent *event)
{
    removeCover();
    TfrmBase::hideEvent(event);
}

// Runs from both hideEvent and the destructor. Once the cover is gone the QPointer is null, so a
// second call does nothing and the next show builds a fresh cover.
void TfrmLockSys::removeCover()
{
    if (!m_cover)
        return;
    if (QWidget *owner = m_cover->parentWidget())
        owner->removeEventFilter(this);
    delete m_cover.data();
}

bool TfrmLockSys::eventFilter(QObject *watched, QEvent *event)
{
    // The cover follows the window it hides when that is resized or
    // maximised while locked.
    if (m_cover && watched == m_cover->parentWidget() && event->type() == QEvent::Resize)
        m_cover->setGeometry(m_cover->parentWidget()->rect());
    return TfrmBase::eventFilter(watched, event);
}

void TfrmLockSys::BitBtn1Click()
{
    // The typed text as it is, against the hash of the operator's password.
    if (PasswordHash::verify(SysVar.UserPWD, edtPWD->text())) {
        // Must be set before accept, because accept goes through the overridden done, which
        // refuses while it is false.
        FIfLocal = true;
        accept();
        return;
    }
    ShowWarning(QStringLiteral("当前用户密码错误，不能解锁，请输入正确的密码！"), QStringLiteral("系统警告"));
    edtPWD->setFocus();
    edtPWD->selectAll();
}

void TfrmLockSys::BitBtn2Click()
{
    if (!AskYesNo(QStringLiteral("退出系统吗？"), QStringLiteral("系统询问")))
        return;
    // The database connection is closed only when dm exists.
    if (dm)
        dm->closeConnection();
    FIfLocal = true;
    accept();
    if (quitApplication)
        quitApplication();
}

void TfrmLockSys::refuseClosing()
{
    ShowWarning(QStringLiteral("请输入正确的密码解锁。"), QStringLiteral("系统警告"));
}

// accept and reject both end here, so this one check also covers the button paths.
void TfrmLockSys::done(int result)
{
    if (!FIfLocal) {
        refuseClosing();
        return;
    }
    TfrmBase::done(result);
}

void TfrmLockSys::closeEvent(QCloseEvent *event)
{
    if (!FIfLocal) {
        event->ignore();
        refuseClosing();
        return;
    }
    TfrmBase::closeEvent(event);
}

void TfrmLockSys::keyPressEvent(QKeyEvent *event)
{
    // While locked, Esc is consumed here. Once the flag is set, the key goes on to the base class.
    if (event->key() == Qt::Key_Escape && !FIfLocal) {
        event->accept();
        refuseClosing();
        return;
    }
    TfrmBase::keyPressEvent(event);
}
