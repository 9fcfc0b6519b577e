#include "process.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

TfrmProcess::TfrmProcess(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmProcess"));
    setWindowTitle(QStringLiteral("下载数据"));
    setFixedSize(503, 39);
    setAttribute(Qt::WA_ShowWithoutActivating);

    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, QColor(255, 255, 223));
    pal.setColor(QPalette::WindowText, QColor(128, 128, 128));
    panel->setPalette(pal);

    m_label = new QLabel(ProgressNote::DefaultText, panel);
    m_label->setObjectName(QStringLiteral("Label1"));
    m_label->setAlignment(Qt::AlignCenter);
    QFont font;
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Noto Sans CJK SC"),
                      QStringLiteral("WenQuanYi Micro Hei")});
    font.setPointSize(10);
    m_label->setFont(font);
    m_label->setPalette(pal);

    auto *inner = new QVBoxLayout(panel);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->addWidget(m_label);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(panel);
}

QString TfrmProcess::text() const
{
    return m_label->text();
}

void TfrmProcess::show(const QString &text)
{
    m_label->setText(text);
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    QWidget::show();
    raise();
    paintNow();
}

void TfrmProcess::setText(const QString &text)
{
    m_label->setText(text);
    if (isVisible())
        paintNow();
}

void TfrmProcess::hide()
{
    QWidget::hide();
}

void TfrmProcess::paintNow()
{
    // Only window-system and paint events: a click must not start another
    // step while this one waits to run.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    repaint();
}
