#include "support/DiagCapture.h"

DiagCapture::DiagCapture() {
    m_previous = setDiagnosticSink([this](const QString& text) {
        QMutexLocker lock(&m_mutex);
        m_text += text;
    });
}

DiagCapture::~DiagCapture() {
    setDiagnosticSink(std::move(m_previous));
}

QString DiagCapture::text() const {
    QMutexLocker lock(&m_mutex);
    return m_text;
}

QStringList DiagCapture::lines() const {
    QStringList l = text().split(QLatin1Char('\n'));
    if (!l.isEmpty() && l.last().isEmpty())
        l.removeLast();
    return l;
}

void DiagCapture::clear() {
    QMutexLocker lock(&m_mutex);
    m_text.clear();
}
