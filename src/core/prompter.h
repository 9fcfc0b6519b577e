#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The one door through which the program shows message boxes, asks
// questions, input boxes and file dialogs. The program installs a prompter
// built on real dialogs; tests install a ScriptedPrompter that records every
// message and answers from a script, so no data code ever shows a window.
class Prompter {
public:
    // WarningIcon is the one box with an icon (the login's refusals).
    enum class Kind { Info, Warning, WarningIcon, Error, Tip, Question, Input, OpenFile, SaveFile, Folder };

    virtual ~Prompter() = default;
    virtual void message(Kind kind, const QString &text, const QString &caption) = 0;
    virtual bool askYesNo(const QString &text, const QString &caption) = 0;
    // nullopt when the operator cancels.
    virtual std::optional<QString> inputBox(const QString &caption, const QString &prompt,
                                            const QString &initial, bool password) = 0;
    // Empty text when cancelled.
    virtual QString openFileName(const QString &caption, const QString &dir, const QString &filter) = 0;
    virtual QString saveFileName(const QString &caption, const QString &dir, const QString &filter) = 0;
    virtual QString existingDirectory(const QString &caption, const QString &dir) = 0;
};

Prompter &prompter();
// The previous prompter is returned; passing nullptr restores the default,
// which writes messages to standard error and answers "No" / cancel.
Prompter *setPrompter(Prompter *p);

// Every message box has something to read. An empty (or blank) text, or one
// that is only a lead-in ending in a colon ("保存失败：" with the reason lost
// on the way), becomes an explanation, and the event goes to the log. The
// Show... functions below pass their text through it; a prompter that shows
// boxes itself does the same.
QString ReadableMessageText(const QString &text, const QString &caption);

void ShowInfo(const QString &text, const QString &caption);
void ShowWarning(const QString &text, const QString &caption);
void ShowError(const QString &text, const QString &caption);
void ShowTip(const QString &text, const QString &caption);
bool AskYesNo(const QString &text, const QString &caption);

// Records what was shown and answers from queues (tests).
class ScriptedPrompter : public Prompter {
public:
    struct Entry {
        Kind kind;
        QString caption;
        QString text;
    };

    ScriptedPrompter();
    ~ScriptedPrompter() override;

    QList<Entry> entries;
    QList<bool> yesNoAnswers;          // taken in order; "No" when empty
    QList<std::optional<QString>> inputAnswers; // taken in order; cancel when empty
    QStringList fileAnswers;            // taken in order; cancel when empty

    // "caption|text" of every entry, for compact assertions.
    QStringList log() const;
    void clear() { entries.clear(); }

    void message(Kind kind, const QString &text, const QString &caption) override;
    bool askYesNo(const QString &text, const QString &caption) override;
    std::optional<QString> inputBox(const QString &caption, const QString &prompt, const QString &initial,
                                    bool password) override;
    QString openFileName(const QString &caption, const QString &dir, const QString &filter) override;
    QString saveFileName(const QString &caption, const QString &dir, const QString &filter) override;
    QString existingDirectory(const QString &caption, const QString &dir) override;

private:
    Prompter *m_previous = nullptr;
    QString nextFile(Kind kind, const QString &caption);
};
