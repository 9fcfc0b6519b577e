#pragma once

#include <QString>

// The small "please wait" note shown while a long synchronous step runs
// (connecting, loading a list, copying a file). Data code opens a
// ProgressNote; the shell installs the window that shows it.
class ProgressDisplay {
public:
    virtual ~ProgressDisplay() = default;
    virtual void show(const QString &text) = 0;
    virtual void setText(const QString &text) = 0;
    virtual void hide() = 0;
};

// nullptr restores the default, which shows nothing.
void setProgressDisplay(ProgressDisplay *display);

class ProgressNote {
public:
    static const QString DefaultText; // "正在获取数据...请稍后！"

    explicit ProgressNote(const QString &text = DefaultText);
    ~ProgressNote();
    void setText(const QString &text);
    ProgressNote(const ProgressNote &) = delete;
    ProgressNote &operator=(const ProgressNote &) = delete;
};
