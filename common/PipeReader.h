// Buffered blocking reads over a byte source (a child process's pipe): everything to the end,
// blocks of an exact size, or text lines that end at LF, CR or CRLF. The source is a plain
// function so the buffer logic can be driven by scripted chunks as well as by a real pipe.
//
// One thread reads; the reader itself is not shared.
#pragma once

#include <QByteArray>

#include <functional>
#include <optional>

class PipeReader {
public:
    // Reads up to `max` bytes into `dst`: the count read, 0 at the end of the stream, a
    // negative value on an error (which counts as the end).
    using Source = std::function<qint64(char* dst, qint64 max)>;

    PipeReader() = default;
    // `capacity` is the size of the read buffer; at least 1 byte is used.
    PipeReader(Source source, qint64 capacity);

    // Everything up to the end of the stream.
    QByteArray readAll();
    // Exactly n bytes into dst, or fewer at the end of the stream. Returns the count.
    qint64 readBlock(char* dst, qint64 n);
    // One line without its end. A CR followed by LF ends one line, not two. A last line
    // without an end is returned before the end of the stream is reported (as nothing).
    // A line ending in CR is returned at once, without waiting for the next byte.
    std::optional<QByteArray> readLine();

    // From now on every read reports the end; buffered bytes are dropped.
    void close();
    bool atEnd() const { return m_eof && m_begin == m_end; }
    qint64 capacity() const { return m_buffer.size(); }

private:
    bool fill();  // refills the empty buffer; false at the end of the stream
    // After a line that ended at CR, an LF that follows belongs to that line end.
    void skipLfAfterCr();

    Source m_source;
    QByteArray m_buffer;
    qint64 m_begin = 0;  // [m_begin, m_end) of m_buffer holds unread bytes
    qint64 m_end = 0;
    bool m_eof = true;
    bool m_pendingCr = false;
};
