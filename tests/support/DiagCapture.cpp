#include "support/DiagCapture.h"

DiagCapture::DiagCapture() {
    m_previous = setDiagnosticSink([this](const QString& text) {
        // The characters, not a share of the writer's string: a later append here must never
        // change in place a buffer that another thread has just let go of (Qt's sharing check
        // orders nothing between threads).
        QMutexLocker lock(&m_mutex);
        m_text.append(QStringView(text));
    });
}

DiagCapture::~DiagCapture() {
    setDiagnosticSink(std::move(m_previous));
}

QString DiagCapture::text() const {
    QMutexLocker lock(&m_mutex);
    return QString(m_text.constData(), m_text.size());  // a copy of its own, as above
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
