// The pipe reader that every run of FFmpeg (and of picotool) is read through: text lines that end
// at LF, CR or CRLF, exact blocks and everything to the end, whatever sizes the pipe's reads come
// in. The first two input bytes choose the read buffer's size and the pipe's read size, the
// third the reads the caller mixes; the rest is the stream. Every read is checked against a
// plain model of the stream.
#include "FuzzSupport.h"

namespace {

// The stream read by position, the way the reader promises to read it.
class Model {
public:
    explicit Model(const QByteArray& data) : m_data(data) {}

    std::optional<QByteArray> readLine() {
        skipLfAfterCr();
        if (m_at >= m_data.size())
            return std::nullopt;
        qsizetype end = m_at;
        while (end < m_data.size() && m_data[end] != '\n' && m_data[end] != '\r')
            ++end;
        const QByteArray line = m_data.mid(m_at, end - m_at);
        if (end < m_data.size()) {
            m_pendingCr = m_data[end] == '\r';
            m_at = end + 1;
        } else {
            m_at = end;
        }
        return line;
    }
    QByteArray readBlock(qint64 n) {
        skipLfAfterCr();
        const QByteArray block = m_data.mid(m_at, qMin<qint64>(n, m_data.size() - m_at));
        m_at += block.size();
        return block;
    }
    QByteArray readAll() { return readBlock(m_data.size()); }

private:
    void skipLfAfterCr() {
        if (m_pendingCr && m_at < m_data.size() && m_data[m_at] == '\n')
            ++m_at;
        m_pendingCr = false;
    }

    QByteArray m_data;
    qsizetype m_at = 0;
    bool m_pendingCr = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3)
        return 0;
    // Buffers of 1 to 256 bytes meet every boundary; 64 KiB is what most runs use.
    const qint64 capacity = data[0] == 0 ? 65536 : data[0];
    const qint64 step = data[1];  // 0: the pipe fills whatever the reader asks for
    const uint8_t mix = data[2];
    const QByteArray stream = fuzz::bytes(data + 3, size - 3);

    PipeReader reader(fuzz::ChunkedSource(stream, step), capacity);
    Model model(stream);
    // Bits of `mix`, two at a time, say what the caller reads next: a line (0 and 1), a block
    // of a size taken from the stream's length (2), or everything that is left (3).
    for (int round = 0;; ++round) {
        const int what = round < 4 ? (mix >> (2 * round)) & 3 : 0;
        if (what == 3) {
            FUZZ_CHECK(reader.readAll() == model.readAll());
            FUZZ_CHECK(!reader.readLine() && !model.readLine());
            break;
        }
        if (what == 2) {
            const qint64 n = 1 + qint64(stream.size()) % 97;
            QByteArray got(n, '\0');
            got.resize(reader.readBlock(got.data(), n));
            FUZZ_CHECK(got == model.readBlock(n));
            continue;
        }
        const std::optional<QByteArray> line = reader.readLine();
        const std::optional<QByteArray> expected = model.readLine();
        FUZZ_CHECK(line.has_value() == expected.has_value());
        if (!line)
            break;
        FUZZ_CHECK(*line == *expected);
    }
    FUZZ_CHECK(reader.atEnd());
    return 0;
}
