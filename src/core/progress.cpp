/*
 * ProgressNote objects share one global depth counter. The outermost note shows the installed
 * display, nested ones only change its text, and the last one destroyed hides it.
 */
#include "progress.h"

namespace {
ProgressDisplay *g_display = nullptr;
int g_depth = 0;
} // namespace

const QString ProgressNote::DefaultText = QStringLiteral("正在获取数据...请稍后！");

void setProgressDisplay(ProgressDisplay *display)
{
    g_display = display;
}

ProgressNote::ProgressNote(const QString &text)
{
    const bool first = g_depth++ == 0;
    if (g_display && first)
        g_display->show(text);
    else if (g_display)
        g_display->setText(text);
}

ProgressNote::~ProgressNote()
{
    if (--g_depth == 0 && g_display)
        g_display->hide();
}

void ProgressNote::setText(const QString &text)
{
    if (g_display)
        g_display->setText(text);
}
