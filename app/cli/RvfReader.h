// Reading an RVF file back, for checking one without a device. The file says nothing about
// itself, so the reader is told the model, the pixel depth and whether audio blocks follow the
// frames (the profile that wrote it); from that it knows the record size, and so the record
// count, the length and whether the size is a whole number of records. A frame is expanded to
// 8-bit RGB and an audio block to signed 16-bit samples, the inverse of the writer's reductions
// up to the bits those dropped.
#pragma once

#include "profile/DeviceTable.h"

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>

#include <optional>
#include <type_traits>

namespace rvf {

// The record layout a profile writes.
struct FileLayout {
    int tvType = TVType::Plus;
    int width = 0;
    int height = 0;
    bool eightBit = false;
    bool audio = true;
    double frameRate = formatOrAVI(OutputFormat::RVF).frameRate.value;  // records per second
    double audioSampleRate = 0;  // samples per second: frame rate x samples per block
    int samplesPerBlock = formatOrAVI(OutputFormat::RVF).samplesPerFrame;

    qint64 frameBytes() const { return qint64(width) * height * (eightBit ? 1 : 2); }
    qint64 blockBytes() const { return audio ? qint64(samplesPerBlock) * 2 : 0; }
    qint64 recordBytes() const { return frameBytes() + blockBytes(); }
    // The model's label, its frame size, the pixel depth and the audio: "... 16-bit pixels,
    // audio on"
    QString description() const;
};

// The layout of the RVF profile of a model (TV type 3, 2 or 1) at 8 or 16 bits, with or without
// audio: the size, rates and block length of the output profile for that model with RVF.
FileLayout fileLayout(int tvType, int bits, bool audio);

struct FileSummary {
    qint64 size = 0;
    qint64 records = 0;    // whole records
    qint64 leftover = 0;   // bytes after the last whole record
    double seconds = 0.0;  // records / frame rate
    bool whole() const { return leftover == 0; }
};
FileSummary summarize(qint64 fileSize, const FileLayout& layout);

// The other layouts (every model, depth and audio setting) whose record size divides the size.
QList<FileLayout> layoutsThatFit(qint64 fileSize);

// The 8-bit RGB colour of a stored pixel. 16-bit: the big-endian word b0 b1 with blue in bits
// 15-11, green 10-5 and red 4-0; 8-bit: blue 3 bits, green 3, red 2. Each channel's bits are
// repeated downwards to fill 8 bits, so full scale stays full scale.
struct Rgb {
    quint8 r = 0;
    quint8 g = 0;
    quint8 b = 0;
    bool operator==(const Rgb&) const = default;
};
Rgb rgbOf16(quint8 b0, quint8 b1);
Rgb rgbOf8(quint8 pixel);

// A stored frame as width x height RGB triplets, rows top to bottom.
QByteArray frameToRgb(const QByteArray& frame, const FileLayout& layout);

// The signed 16-bit sample of a stored word: its 10-bit value moved back to the middle and to
// the top bits ((v - 512) x 64). The bits above the tenth are ignored.
qint16 sampleOfWord(quint16 word);

// A stored audio block (little-endian words) as signed 16-bit samples.
QList<qint16> blockToSamples(const QByteArray& block);

// Reads records of a layout from a device that can seek (a file).
class Reader {
public:
    Reader(QIODevice& device, const FileLayout& layout);

    FileSummary summary() const { return summarize(m_device.size(), m_layout); }

    // Frame n (from 0) as stored, or nothing when the file holds no whole frame n (frame bytes
    // of a last, partial record count when they are whole).
    std::optional<QByteArray> frame(qint64 n);

    // The count of whole audio blocks: one per whole record, and the block of a last, partial
    // record when it is whole too (never without audio).
    qint64 blockCount() const;

    // Calls `block` with every whole audio block in order (nothing without audio), each read by
    // seeking to it. A `block` that returns false stops the pass there: a pass over a huge file
    // must end as soon as what it feeds cannot take more. Returns the count of blocks handed
    // over, or -1 when the device could not be read.
    template <class F>
    qint64 forEachBlock(F&& block);

private:
    bool readAt(qint64 offset, char* dst, qint64 n);

    QIODevice& m_device;
    FileLayout m_layout;
};

template <class F>
qint64 Reader::forEachBlock(F&& block) {
    if (!m_layout.audio)
        return 0;
    QByteArray bytes(m_layout.blockBytes(), Qt::Uninitialized);
    qint64 count = 0;
    for (qint64 r = 0;; ++r) {
        const qint64 offset = r * m_layout.recordBytes() + m_layout.frameBytes();
        if (offset + m_layout.blockBytes() > m_device.size())
            return count;
        if (!readAt(offset, bytes.data(), bytes.size()))
            return -1;
        ++count;
        if constexpr (std::is_void_v<std::invoke_result_t<F&, const QByteArray&>>) {
            block(std::as_const(bytes));
        } else {
            if (!block(std::as_const(bytes)))
                return count;
        }
    }
}

}  // namespace rvf
