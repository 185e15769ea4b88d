/*
 * Derives record sizes from a chosen layout, finds frames and audio blocks by offset arithmetic,
 * and unpacks pixels and audio words. Each record is a frame followed by its audio block, if the
 * layout has audio. Reader hands out stored bytes only; the caller expands them with frameToRgb(),
 * using the same layout, or with blockToSamples(). Reader holds a reference to the device, which
 * must outlive it, and each read moves the device's position.
 */
#include "app/cli/RvfReader.h"

#include "profile/VideoOutputSettings.h"

#include <cmath>

namespace rvf {

QString FileLayout::description() const {
    QString model;
    // A type that is not in the table leaves the label empty.
    for (const CodeLabel& entry : TVTypes) {
        if (entry.code == tvType)
            model = QLatin1String(entry.label);
    }
    return QStringLiteral("%1 %2 x %3, %4-bit pixels, audio %5")
        .arg(model)
        .arg(width)
        .arg(height)
        .arg(eightBit ? 8 : 16)
        .arg(audio ? QStringLiteral("on") : QStringLiteral("off"));
}

FileLayout fileLayout(int tvType, int bits, bool audio) {
    ProfileSnapshot p;
    // Model and format must be set before calculatedVideoData(), whose result supplies the size
    // and rates read below.
    p.TVTypeOption = tvType;
    p.outputFormat = OutputFormat::RVF;
    p = calculatedVideoData(p);
    FileLayout layout;
    layout.tvType = tvType;
    layout.width = p.outputWidth;
    layout.height = p.outputHeight;
    // Any depth other than 8 is treated as 16.
    layout.eightBit = bits == 8;
    layout.audio = audio;
    layout.frameRate = p.outputFrameRate.value;
    layout.audioSampleRate = p.outputAudioSampleRate.value;
    layout.samplesPerBlock = ProfileSnapshot::rvfAudioSampleCountPerFrame;
    return layout;
}

FileSummary summarize(qint64 fileSize, const FileLayout& layout) {
    FileSummary s;
    s.size = fileSize;
    const qint64 record = layout.recordBytes();
    if (record <= 0)
        return s;
    // With records of 100 bytes, a file of 250 gives 2 records and 50 bytes left over.
    s.records = fileSize / record;
    s.leftover = fileSize % record;
    s.seconds = layout.frameRate > 0 ? double(s.records) / layout.frameRate : 0.0;
    return s;
}

QList<FileLayout> layoutsThatFit(qint64 fileSize) {
    QList<FileLayout> fitting;
    for (const CodeLabel& model : TVTypes) {
        for (const int bits : {16, 8}) {
            for (const bool audio : {true, false}) {
                const FileLayout layout = fileLayout(model.code, bits, audio);
                // Zero is divisible by every record size, so an empty file is excluded. A fit
                // rests on the size alone, and several layouts can match the same file.
                if (fileSize > 0 && fileSize % layout.recordBytes() == 0)
                    fitting << layout;
            }
        }
    }
    return fitting;
}

namespace {
// Repeats the top bits of a `bits`-wide value downwards into 8 bits.
quint8 widen(unsigned value, int bits) {
    // The value must fit in `bits`. For 5 bits, 22 is repeated to (22 << 5) | 22 = 726, which is
    // 10 bits; dropping the lowest 2 leaves 181.
    unsigned out = 0;
    int filled = 0;
    while (filled < 8) {
        out = (out << bits) | value;
        filled += bits;
    }
    return quint8(out >> (filled - 8));
}
}  // namespace

Rgb rgbOf16(quint8 b0, quint8 b1) {
    const unsigned word = (unsigned(b0) << 8) | b1;
    // Bytes F8 00 make the word F800, whose top five bits are all set: red 0, green 0, blue 255.
    return {widen(word & 0x1F, 5), widen((word >> 5) & 0x3F, 6), widen((word >> 11) & 0x1F, 5)};
}

Rgb rgbOf8(quint8 pixel) {
    return {widen(pixel & 0x03, 2), widen((pixel >> 2) & 0x07, 3), widen((pixel >> 5) & 0x07, 3)};
}

// The frame must hold layout.frameBytes() bytes, as those from Reader::frame() do for the same
// layout.
QByteArray frameToRgb(const QByteArray& frame, const FileLayout& layout) {
    const qint64 pixels = qint64(layout.width) * layout.height;
    QByteArray rgb(pixels * 3, Qt::Uninitialized);
    const auto* in = reinterpret_cast<const quint8*>(frame.constData());
    auto* out = reinterpret_cast<quint8*>(rgb.data());
    for (qint64 p = 0; p < pixels; ++p) {
        const Rgb c = layout.eightBit ? rgbOf8(in[p]) : rgbOf16(in[2 * p], in[2 * p + 1]);
        out[3 * p] = c.r;
        out[3 * p + 1] = c.g;
        out[3 * p + 2] = c.b;
    }
    return rgb;
}

qint16 sampleOfWord(quint16 word) {
    // The mask limits the result to the range from (0 - 512) x 64 = -32768 to (1023 - 512) x 64 =
    // 32704, which fits 16 bits.
    const int value = word & 0x3FF;
    return qint16((value - 512) * 64);
}

QList<qint16> blockToSamples(const QByteArray& block) {
    QList<qint16> samples;
    samples.reserve(block.size() / 2);
    const auto* b = reinterpret_cast<const quint8*>(block.constData());
    // The bound skips an odd last byte. Bytes FF 03 form the word 03FF, giving the sample 32704.
    for (qsizetype j = 0; j + 1 < block.size(); j += 2)
        samples << sampleOfWord(quint16(b[j] | (b[j + 1] << 8)));
    return samples;
}

Reader::Reader(QIODevice& device, const FileLayout& layout) : m_device(device), m_layout(layout) {
}

qint64 Reader::blockCount() const {
    if (!m_layout.audio)
        return 0;
    const qint64 firstEnd = m_layout.frameBytes() + m_layout.blockBytes();
    const qint64 size = m_device.size();
    // With a frame of 80 bytes and a block of 20, the first block ends at 100: sizes 100 to 199
    // give 1 block, 200 gives 2.
    return size < firstEnd ? 0 : (size - firstEnd) / m_layout.recordBytes() + 1;
}

bool Reader::readAt(qint64 offset, char* dst, qint64 n) {
    if (!m_device.seek(offset))
        return false;
    qint64 got = 0;
    // A device may return fewer bytes than asked for, so reading goes on until all have arrived;
    // an early end counts as failure.
    while (got < n) {
        const qint64 r = m_device.read(dst + got, n - got);
        if (r <= 0)
            return false;
        got += r;
    }
    return true;
}

std::optional<QByteArray> Reader::frame(qint64 n) {
    if (n < 0 || m_layout.recordBytes() <= 0)
        return std::nullopt;
    // Limits n before the multiplication below, which a huge n would overflow. An n equal to the
    // quotient passes, since a partial last record may hold a whole frame: with 100-byte records
    // and 80-byte frames, a file of 180 bytes still yields frame 1.
    if (n > m_device.size() / m_layout.recordBytes())
        return std::nullopt;
    const qint64 offset = n * m_layout.recordBytes();
    if (offset + m_layout.frameBytes() > m_device.size())
        return std::nullopt;
    QByteArray bytes(m_layout.frameBytes(), Qt::Uninitialized);
    if (!readAt(offset, bytes.data(), bytes.size()))
        return std::nullopt;
    return bytes;
}

}  // namespace rvf
