// What the fuzz targets share: the input as bytes, an input split into an input path and the
// text that names it, text lines read through the program's own pipe reader, a quiet
// diagnostic sink, and a check that reports a broken promise as a crash so that libFuzzer keeps
// the input.
#pragma once

#include "common/Diagnostics.h"
#include "common/PipeReader.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fuzz {

inline QByteArray bytes(const uint8_t* data, size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

[[noreturn]] inline void fail(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
    std::abort();
}

// Readers print diagnostic lines; a fuzzer runs them millions of times.
inline void quietDiagnostics() {
    setDiagnosticSink([](const QString&) {});
}

// FFmpeg repeats the input path in its text, and the readers take it out before they look for
// their markers. An input that holds a NUL byte is the path (UTF-8, before the first NUL) and
// the text (after it); an input without one is text alone, so that a captured FFmpeg output is
// a seed as it is.
struct PathAndText {
    QString path;
    QByteArray text;
};

inline PathAndText pathAndText(const QByteArray& input) {
    const qsizetype nul = input.indexOf('\0');
    if (nul < 0)
        return {QString(), input};
    return {QString::fromUtf8(input.left(nul)), input.mid(nul + 1)};
}

// Hands `data` out to a PipeReader in reads of at most `step` bytes (0: as much as it asks).
class ChunkedSource {
public:
    ChunkedSource(const QByteArray& data, qint64 step) : m_data(data), m_step(step) {}
    qint64 operator()(char* dst, qint64 max) {
        qint64 n = qMin(max, qint64(m_data.size()) - m_at);
        if (m_step > 0)
            n = qMin(n, m_step);
        if (n <= 0)
            return 0;
        std::memcpy(dst, m_data.constData() + m_at, size_t(n));
        m_at += n;
        return n;
    }

private:
    QByteArray m_data;
    qint64 m_step;
    qint64 m_at = 0;
};

// The lines of a text as a run's pipe gives them to the program: through PipeReader with the
// read buffer of a run with the system default (64 KiB), the pipe handing over whole buffers.
inline QList<QByteArray> pipeLines(const QByteArray& text, qint64 capacity = 65536) {
    PipeReader reader(ChunkedSource(text, 0), capacity);
    QList<QByteArray> lines;
    while (const std::optional<QByteArray> line = reader.readLine())
        lines.push_back(*line);
    return lines;
}

}  // namespace fuzz

#define FUZZ_CHECK(condition) ((condition) ? void(0) : fuzz::fail(#condition, __FILE__, __LINE__))
