// Prompts answered from a script: every dialog is recorded, and answers come from queues that
// the test fills beforehand (an empty queue answers "cancel" / "no"). A yes/no question can also
// be held open, as a modal box is, while the event loop runs on.
#pragma once

#include "common/Prompts.h"

#include <QEventLoop>
#include <QList>
#include <QQueue>
#include <QStringList>

#include <functional>

struct PromptCall {
    QString kind;  // "warning", "error", "information", "yesno", "open", "save", "directory"
    QString title;
    QString text;  // message text; for "save" the initial name
    QString defaultSuffix;
    QStringList filters;
    QString folder;  // the folder a file dialog starts in
};

class ScriptedPrompts : public Prompts {
public:
    QList<PromptCall> calls;
    QQueue<bool> yesNoAnswers;
    QQueue<QString> fileAnswers;  // open, save and directory dialogs share this queue
    // Runs while a dialog is "open", before it answers (e.g. to look at the window then).
    std::function<void(const PromptCall&)> onPrompt;
    // Holds each yes/no question open in an event loop of its own, as a modal box runs one,
    // until the test answers it (answerQuestion) or the program closes it (closeQuestion).
    bool holdQuestions = false;
    bool questionOpen() const { return m_openQuestion != nullptr; }
    // The user's answer to the question held open; nothing when none is.
    void answerQuestion(bool yes);
    // Questions the program closed (closeQuestion while one was open).
    int closedQuestions = 0;

    void warning(QWidget*, const QString& title, const QString& text) override;
    void error(QWidget*, const QString& title, const QString& text) override;
    void information(QWidget*, const QString& title, const QString& text) override;
    bool askYesNo(QWidget*, const QString& title, const QString& text) override;
    void closeQuestion() override;
    QString openFileName(QWidget*, const QString& title, const QString& startFolder,
                         const QStringList& filters) override;
    QString saveFileName(QWidget*, const QString& title, const QString& startFolder,
                         const QString& initialName, const QString& defaultSuffix,
                         const QStringList& filters) override;
    QString existingDirectory(QWidget*, const QString& title, const QString& startFolder) override;

    // The calls of one kind.
    QList<PromptCall> callsOf(const QString& kind) const;
    int count(const QString& kind) const { return int(callsOf(kind).size()); }

private:
    void record(const PromptCall& call);
    QString nextFile();
    void endQuestion(bool yes);

    QEventLoop* m_openQuestion = nullptr;
    bool m_answer = false;
};
