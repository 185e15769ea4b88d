// Collects the program's diagnostic lines while it lives.
#pragma once

#include "common/Diagnostics.h"

#include <QMutex>
#include <QStringList>

class DiagCapture {
public:
    DiagCapture();
    ~DiagCapture();
    DiagCapture(const DiagCapture&) = delete;
    DiagCapture& operator=(const DiagCapture&) = delete;

    // Everything written so far, as one text.
    QString text() const;
    // The text split into lines (without their line ends).
    QStringList lines() const;
    bool contains(const QString& s) const { return text().contains(s); }
    void clear();

private:
    mutable QMutex m_mutex;
    QString m_text;
    DiagnosticSink m_previous;
};
