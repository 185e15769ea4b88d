/*
 * Stands in for the program's dialogs: each prompt is recorded and shown to the onPrompt hook
 * before it gets its answer. Messages then return at once, file dialogs take the next queued path,
 * and a yes/no question takes the next queued answer or, when held, waits in a nested event loop.
 * That wait ends through endQuestion, which the test's answer and the program's close share.
 */
#include "support/ScriptedPrompts.h"

void ScriptedPrompts::record(const PromptCall& call) {
    calls.push_back(call);
    if (onPrompt)
        onPrompt(call);
}

QString ScriptedPrompts::nextFile() {
    return fileAnswers.isEmpty() ? QString() : fileAnswers.dequeue();
}

void ScriptedPrompts::warning(QWidget*, const QString& title, const QString& text) {
    record({QStringLiteral("warning"), title, text, {}, {}, {}});
}

void ScriptedPrompts::error(QWidget*, const QString& title, const QString& text) {
    record({QStringLiteral("error"), title, text, {}, {}, {}});
}

void ScriptedPrompts::information(QWidget*, const QString& title, const QString& text) {
    record({QStringLiteral("information"), title, text, {}, {}, {}});
}

bool ScriptedPrompts::askYesNo(QWidget*, const QString& title, const QString& text) {
    record({QStringLiteral("yesno"), title, text, {}, {}, {}});
    if (!holdQuestions)
        return yesNoAnswers.isEmpty() ? false : yesNoAnswers.dequeue();
    // The hook has already run, before this loop existed, so it cannot answer this question
    // directly; the answer has to come from an event that this loop runs.
    QEventLoop loop;
    // Questions can nest: the outer loop is put back once the inner one has ended.
    QEventLoop* const outer = m_openQuestion;
    m_openQuestion = &loop;
    m_answer = false;
    loop.exec();
    m_openQuestion = outer;
    return m_answer;
}

void ScriptedPrompts::endQuestion(bool yes) {
    if (!m_openQuestion)
        return;
    m_answer = yes;
    m_openQuestion->quit();
    // Cleared here and not only after exec returns, so a second answer in between changes nothing.
    m_openQuestion = nullptr;
}

void ScriptedPrompts::answerQuestion(bool yes) {
    endQuestion(yes);
}

void ScriptedPrompts::closeQuestion() {
    // Counted first, because endQuestion clears the pointer.
    if (m_openQuestion)
        ++closedQuestions;
    endQuestion(false);
}

QString ScriptedPrompts::openFileName(QWidget*, const QString& title, const QString& startFolder,
                                      const QStringList& filters) {
    record({QStringLiteral("open"), title, {}, {}, filters, startFolder});
    return nextFile();
}

QString ScriptedPrompts::saveFileName(QWidget*, const QString& title, const QString& startFolder,
                                      const QString& initialName, const QString& defaultSuffix,
                                      const QStringList& filters) {
    record({QStringLiteral("save"), title, initialName, defaultSuffix, filters, startFolder});
    return nextFile();
}

QString ScriptedPrompts::existingDirectory(QWidget*, const QString& title,
                                           const QString& startFolder) {
    record({QStringLiteral("directory"), title, {}, {}, {}, startFolder});
    return nextFile();
}

QList<PromptCall> ScriptedPrompts::callsOf(const QString& kind) const {
    QList<PromptCall> out;
    for (const PromptCall& c : calls) {
        if (c.kind == kind)
            out.push_back(c);
    }
    return out;
}
