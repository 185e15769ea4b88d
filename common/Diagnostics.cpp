/*
 * Sends text to the installed sink, or else to standard output as UTF-8. One mutex covers each
 * write and each change of sink.
 */
#include "common/Diagnostics.h"

#include <QMutex>

#include <cstdio>

namespace {
QMutex& diagMutex() {
    static QMutex m;
    return m;
}
DiagnosticSink& sinkRef() {
    static DiagnosticSink s;
    return s;
}
}  // namespace

void diagRaw(const QString& text) {
    QMutexLocker lock(&diagMutex());
    if (sinkRef()) {
        // Runs with the mutex held, so a sink that calls diag itself would deadlock.
        sinkRef()(text);
        return;
    }
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

void diag(const QString& line) {
    diagRaw(line + QLatin1Char('\n'));
}

DiagnosticSink setDiagnosticSink(DiagnosticSink sink) {
    QMutexLocker lock(&diagMutex());
    DiagnosticSink previous = std::move(sinkRef());
    sinkRef() = std::move(sink);
    return previous;
}
