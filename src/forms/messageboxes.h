#pragma once

#include "prompter.h"

// The prompter of the running program: real message boxes (OK only, no
// icon; Yes/No with Yes as default), input boxes and file dialogs, owned by
// the active window.
class WidgetPrompter : public Prompter {
public:
    void message(Kind kind, const QString &text, const QString &caption) override;
    bool askYesNo(const QString &text, const QString &caption) override;
    std::optional<QString> inputBox(const QString &caption, const QString &prompt, const QString &initial,
                                    bool password) override;
    QString openFileName(const QString &caption, const QString &dir, const QString &filter) override;
    QString saveFileName(const QString &caption, const QString &dir, const QString &filter) override;
    QString existingDirectory(const QString &caption, const QString &dir) override;
};
