/*
 * Routes every message box, question, input box and file dialog through one replaceable Prompter,
 * held in a file-scope pointer that starts at a standard-error default. setPrompter swaps that
 * pointer and returns the old one. ScriptedPrompter uses this to install itself for its lifetime
 * and to put the previous one back when it is destroyed. The Show… helpers pass their text through
 * ReadableMessageText before calling the current prompter's message.
 */
#include "prompter.h"

#include "applog.h"

#include <cstdio>

namespace {

// Fallback when nothing else is installed: it writes "caption: text" to standard error and answers
// every question and dialog as No or cancel.
class StderrPrompter : public Prompter {
public:
    void message(Kind, const QString &text, const QString &caption) override
    {
        std::fprintf(stderr, "%s: %s\n", caption.toUtf8().constData(), text.toUtf8().constData());
    }
    bool askYesNo(const QString &text, const QString &caption) override
    {
        message(Kind::Question, text, caption);
        // With no operator to answer, the question counts as declined.
        return false;
    }
    std::optional<QString> inputBox(const QString &, const QString &, const QString &, bool) override
    {
        return std::nullopt;
    }
    QString openFileName(const QString &, const QString &, const QString &) override { return {}; }
    QString saveFileName(const QString &, const QString &, const QString &) override { return {}; }
    QString existingDirectory(const QString &, const QString &) override { return {}; }
};

StderrPrompter g_default;
Prompter *g_current = &g_default;

} // namespace

Prompter &prompter()
{
    return *g_current;
}

Prompter *setPrompter(Prompter *p)
{
    Prompter *previous = g_current;
    // Passing nullptr reinstalls the standard-error default rather than leaving the pointer null,
    // so prompter() can always dereference it.
    g_current = p ? p : &g_default;
    return previous;
}

QString ReadableMessageText(const QString &text, const QString &caption)
{
    const QString trimmed = text.trimmed();
    // Whitespace-only text also lands here, since the check runs on the trimmed copy.
    if (trimmed.isEmpty()) {
        AppLog::write(QStringLiteral("提示框"),
                      QStringLiteral("“%1”的提示框没有文字，已改为“原因不明”的说明。").arg(caption));
        return QStringLiteral("操作未能完成，原因不明。详细情况已记入日志。");
    }
    // A lead-in whose reason was lost is completed by appending to the trimmed text; any other
    // text is returned untrimmed.
    if (trimmed.endsWith(QChar(0xFF1A)) || trimmed.endsWith(QLatin1Char(':'))) { // "：" or ":"
        AppLog::write(
            QStringLiteral("提示框"),
            QStringLiteral("“%1”的提示框只有“%2”，原因没有传到，已补上说明。").arg(caption, trimmed));
        return trimmed + QStringLiteral("原因不明。详细情况已记入日志。");
    }
    return text;
}

void ShowInfo(const QString &text, const QString &caption)
{
    prompter().message(Prompter::Kind::Info, ReadableMessageText(text, caption), caption);
}

void ShowWarning(const QString &text, const QString &caption)
{
    prompter().message(Prompter::Kind::Warning, ReadableMessageText(text, caption), caption);
}

void ShowError(const QString &text, const QString &caption)
{
    prompter().message(Prompter::Kind::Error, ReadableMessageText(text, caption), caption);
}

void ShowTip(const QString &text, const QString &caption)
{
    prompter().message(Prompter::Kind::Tip, ReadableMessageText(text, caption), caption);
}

bool AskYesNo(const QString &text, const QString &caption)
{
    // Unlike the Show… helpers, the question text goes out as given, without ReadableMessageText.
    return prompter().askYesNo(text, caption);
}

ScriptedPrompter::ScriptedPrompter()
{
    // Scripted prompters nest: each remembers the one it replaced and restores it on destruction,
    // so they must be destroyed in reverse order of creation.
    m_previous = setPrompter(this);
}

ScriptedPrompter::~ScriptedPrompter()
{
    setPrompter(m_previous);
}

QStringList ScriptedPrompter::log() const
{
    QStringList out;
    for (const Entry &e : entries)
        out << e.caption + QLatin1Char('|') + e.text;
    return out;
}

void ScriptedPrompter::message(Kind kind, const QString &text, const QString &caption)
{
    entries.append({kind, caption, text});
}

bool ScriptedPrompter::askYesNo(const QString &text, const QString &caption)
{
    entries.append({Kind::Question, caption, text});
    // Answers are consumed front-first; once the queue runs dry, every further question gets No.
    return yesNoAnswers.isEmpty() ? false : yesNoAnswers.takeFirst();
}

std::optional<QString> ScriptedPrompter::inputBox(const QString &caption, const QString &prompt,
                                                  const QString &, bool)
{
    // The prompt is recorded as the entry's text; the initial value and password flag are not
    // kept.
    entries.append({Kind::Input, caption, prompt});
    return inputAnswers.isEmpty() ? std::nullopt : inputAnswers.takeFirst();
}

QString ScriptedPrompter::nextFile(Kind kind, const QString &caption)
{
    // File and folder requests record only their kind and caption and share the one fileAnswers
    // queue, so a script lists open, save and folder answers in the order they are asked.
    entries.append({kind, caption, QString()});
    return fileAnswers.isEmpty() ? QString() : fileAnswers.takeFirst();
}

QString ScriptedPrompter::openFileName(const QString &caption, const QString &, const QString &)
{
    return nextFile(Kind::OpenFile, caption);
}

QString ScriptedPrompter::saveFileName(const QString &caption, const QString &, const QString &)
{
    return nextFile(Kind::SaveFile, caption);
}

QString ScriptedPrompter::existingDirectory(const QString &caption, const QString &)
{
    return nextFile(Kind::Folder, caption);
}
