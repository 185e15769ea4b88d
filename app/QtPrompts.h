// The real message boxes and file dialogs.
#pragma once

#include "common/Prompts.h"

#include <QPointer>

class QMessageBox;

// Keeps no state but the open question, whose pointer lets closeQuestion() end an askYesNo() call
// that is still waiting further up the stack.
class QtPrompts : public Prompts {
public:
    void warning(QWidget* parent, const QString& title, const QString& text) override;
    void error(QWidget* parent, const QString& title, const QString& text) override;
    void information(QWidget* parent, const QString& title, const QString& text) override;
    bool askYesNo(QWidget* parent, const QString& title, const QString& text) override;
    void closeQuestion() override;
    QString openFileName(QWidget* parent, const QString& title, const QString& startFolder,
                         const QStringList& filters) override;
    // Returns the chosen path, or an empty string on cancel; an empty initialName preselects
    // nothing, and empty filters leave the dialog's own.
    QString saveFileName(QWidget* parent, const QString& title, const QString& startFolder,
                         const QString& initialName, const QString& defaultSuffix,
                         const QStringList& filters) override;
    QString existingDirectory(QWidget* parent, const QString& title,
                              const QString& startFolder) override;

private:
    // Not owned: the box lives on the stack of askYesNo().
    QPointer<QMessageBox> m_question;  // the innermost question that is open
};
