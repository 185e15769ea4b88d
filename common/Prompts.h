// Every message box and file dialog of the window goes through this one interface, owned by the
// main window and handed to the parts that ask the user, so that tests can answer dialogs with a
// scripted fake.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

class Prompts {
public:
    virtual ~Prompts() = default;

    virtual void warning(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void error(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void information(QWidget* parent, const QString& title, const QString& text) = 0;
    // True for yes.
    virtual bool askYesNo(QWidget* parent, const QString& title, const QString& text) = 0;
    // Closes the yes/no question that is open, as a "no": what it asked about has gone (the
    // conversion it would cancel has ended). Nothing when no question is open.
    virtual void closeQuestion() = 0;

    // Each file dialog opens in `startFolder`. Filters are Qt filter texts such as
    // "Video files (*.mp4 *.mov)". An empty result means the dialog was cancelled.
    virtual QString openFileName(QWidget* parent, const QString& title, const QString& startFolder,
                                 const QStringList& filters) = 0;
    // initialName is the proposed name (empty: none); defaultSuffix without its dot ("avi") is
    // added to a name typed without an extension.
    virtual QString saveFileName(QWidget* parent, const QString& title, const QString& startFolder,
                                 const QString& initialName, const QString& defaultSuffix,
                                 const QStringList& filters) = 0;
    virtual QString existingDirectory(QWidget* parent, const QString& title,
                                      const QString& startFolder) = 0;
};
