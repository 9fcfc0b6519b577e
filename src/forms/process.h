#pragma once

#include "progress.h"

#include <QWidget>

class QLabel;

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
