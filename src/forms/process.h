#pragma once

#include "progress.h"

#include <QElapsedTimer>
#include <QWidget>

#include <memory>

class QLabel;
class QProgressDialog;

// "下载数据": the small borderless note shown while a long synchronous step
// runs. Installed with setProgressDisplay(), it appears for every
// ProgressNote the data code opens.
class TfrmProcess : public QWidget, public ProgressDisplay {
    Q_OBJECT
public:
    explicit TfrmProcess(QWidget *parent = nullptr);

    using QWidget::show;
    void show(const QString &text) override;
    void setText(const QString &text) override;
    void hide() override;

    QString text() const;
    QLabel *label() const { return m_label; }

private:
    QLabel *m_label;
    // Lets the window paint before the caller's step blocks the event loop.
    void paintNow();
};

// The progress window of a long step the operator watches: how far it has
// come and, when the step allows it, "取消". While it is up no other window
// takes a click or a key, so nothing can start the step again half-way or
// change what it works through.
class TaskProgress {
public:
    TaskProgress(const QString &objectName, const QString &title, const QString &text, bool cancellable,
                 QWidget *parent = nullptr);
    ~TaskProgress();
    TaskProgress(const TaskProgress &) = delete;
    TaskProgress &operator=(const TaskProgress &) = delete;

    void setText(const QString &text);
    // `done` of `total` steps; the window is brought up to date (and the
    // operator heard) when the share done has grown by a percent or a
    // moment has passed. False once the operator cancelled.
    bool step(qint64 done, qint64 total);
    bool wasCancelled() const;

private:
    std::unique_ptr<QProgressDialog> m_dialog;
    QElapsedTimer m_since;
    int m_shownPercent = -1;
};
