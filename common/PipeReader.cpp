/*
 * Serves whole-stream, fixed-size and line reads from one buffer, which fill() reloads from the
 * source once it is empty. A line that ends at CR leaves a flag behind, and the next read first
 * drops a matching LF, so the kinds of read can be mixed on one stream. The end is permanent: once
 * it is seen, the source is not called again.
 */
#include "common/PipeReader.h"

#include <cstring>

PipeReader::PipeReader(Source source, qint64 capacity)
    : m_source(std::move(source)), m_eof(!m_source) {
    // At least one byte, because a request for zero bytes would return 0 and be taken for the end
    // of the stream.
    m_buffer.resize(qMax<qint64>(capacity, 1));
}

bool PipeReader::fill() {
    // Called only when everything buffered has been taken.
    if (m_eof)
        return false;
    m_begin = m_end = 0;
    const qint64 got = m_source(m_buffer.data(), m_buffer.size());
    if (got <= 0) {
        m_eof = true;
        return false;
    }
    m_end = got;
    return true;
}

void PipeReader::skipLfAfterCr() {
    if (!m_pendingCr)
        return;
    if (m_begin == m_end && !fill()) {
        m_pendingCr = false;
        return;
    }
    m_pendingCr = false;
    if (m_buffer.at(m_begin) == '\n')
        ++m_begin;
}

QByteArray PipeReader::readAll() {
    skipLfAfterCr();
    QByteArray all(m_buffer.constData() + m_begin, m_end - m_begin);
    m_begin = m_end = 0;
    // Read straight into the result; the buffer is only a step size here.
    const qint64 step = m_buffer.size();
    // `size` counts the bytes received, while all.size() is the room made for them. With a step of
    // 4096 the room grows 4096, 8192, 16384, so long streams are not recopied on every read.
    qint64 size = all.size();
    while (!m_eof) {
        if (all.size() < size + step)
            all.resize(qMax(size + step, all.size() * 2));
        const qint64 got = m_source(all.data() + size, step);
        if (got <= 0) {
            m_eof = true;
            break;
        }
        size += got;
    }
    all.resize(size);
    return all;
}

qint64 PipeReader::readBlock(char* dst, qint64 n) {
    if (n <= 0)
        return 0;
    skipLfAfterCr();
    qint64 got = 0;
    while (got < n) {
        if (m_begin < m_end) {
            const qint64 take = qMin(n - got, m_end - m_begin);
            std::memcpy(dst + got, m_buffer.constData() + m_begin, size_t(take));
            m_begin += take;
            got += take;
            continue;
        }
        if (m_eof)
            break;
        if (n - got >= m_buffer.size()) {
            // Nothing buffered and at least a buffer's worth wanted: no copy.
            const qint64 r = m_source(dst + got, n - got);
            if (r <= 0) {
                m_eof = true;
                break;
            }
            got += r;
            continue;
        }
        if (!fill())
            break;
    }
    return got;
}

std::optional<QByteArray> PipeReader::readLine() {
    skipLfAfterCr();
    QByteArray line;
    // Tells an unfinished last line from a stream that ended with nothing left; an empty line is
    // returned as an empty array, not as nothing.
    bool any = false;
    for (;;) {
        if (m_begin == m_end && !fill())
            return any ? std::optional<QByteArray>(line) : std::nullopt;
        const char* data = m_buffer.constData();
        qint64 i = m_begin;
        while (i < m_end && data[i] != '\n' && data[i] != '\r')
            ++i;
        line.append(data + m_begin, i - m_begin);
        any = true;
        if (i == m_end) {
            m_begin = m_end;
            continue;
        }
        // For the chunks "ab\r" and "\ncd" this returns "ab" now; the next call drops the LF and
        // returns "cd".
        m_pendingCr = data[i] == '\r';
        m_begin = i + 1;
        return line;
    }
}

void PipeReader::close() {
    m_eof = true;
    m_begin = m_end = 0;
    m_pendingCr = false;
}
