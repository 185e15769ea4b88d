/*
 * Shows modal Qt message boxes and file dialogs, each call blocking until the user answers. A
 * cancelled file dialog yields an empty string. Only the yes/no question can be ended from code:
 * its box is remembered while it runs, so a handler called from its event loop can answer No.
 */
#include "app/QtPrompts.h"

#include <QFileDialog>
#include <QMessageBox>

void QtPrompts::warning(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::warning(parent, title, text);
}

void QtPrompts::error(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::critical(parent, title, text);
}

void QtPrompts::information(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::information(parent, title, text);
}

bool QtPrompts::askYesNo(QWidget* parent, const QString& title, const QString& text) {
    // QMessageBox::question as it builds its box, kept where closeQuestion() reaches it.
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    // The event loop inside exec() can open a second question, so the enclosing box is put aside
    // and restored afterwards: with A open and then B, m_question goes A, B, A, null.
    const QPointer<QMessageBox> outer = m_question;
    m_question = &box;
    const int answer = box.exec();
    m_question = outer;
    return answer == QMessageBox::Yes;
}

void QtPrompts::closeQuestion() {
    // Ends exec() with No, so the waiting askYesNo() returns false; an enclosing question stays
    // open. With no question open, nothing happens.
    if (m_question)
        m_question->done(QMessageBox::No);
}

QString QtPrompts::openFileName(QWidget* parent, const QString& title, const QString& startFolder,
                                const QStringList& filters) {
    return QFileDialog::getOpenFileName(parent, title, startFolder,
                                        filters.join(QStringLiteral(";;")));
}

QString QtPrompts::saveFileName(QWidget* parent, const QString& title, const QString& startFolder,
                                const QString& initialName, const QString& defaultSuffix,
                                const QStringList& filters) {
    // The static helper cannot take a default suffix, so the dialog is built by hand.
    QFileDialog dialog(parent, title, startFolder);
    if (!initialName.isEmpty())
        dialog.selectFile(initialName);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!filters.isEmpty())
        dialog.setNameFilters(filters);
    // Added only to a name typed without a suffix: with "json", "a" becomes "a.json".
    dialog.setDefaultSuffix(defaultSuffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

QString QtPrompts::existingDirectory(QWidget* parent, const QString& title,
                                     const QString& startFolder) {
    return QFileDialog::getExistingDirectory(parent, title, startFolder);
}
