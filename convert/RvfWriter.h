// RVF, the devices' raw format: a headerless stream of records, one per video frame, each a
// frame (16-bit bgr565be pixels as FFmpeg delivers them, or one byte per pixel: blue 3 bits,
// green 3, red 2) followed, with audio on, by a block of 1024 unsigned 10-bit samples stored as
// little-endian words. The file says nothing about itself: size, depth, rate and audio follow
// from the profile that wrote it.
//
// The record writer works on any QIODevice and any two block sources, so it is tested without
// FFmpeg; runRVFJob feeds it from the two FFmpeg runs.
#pragma once

#include "convert/JobTypes.h"

#include <QIODevice>
#include <QString>

#include <functional>
#include <optional>

namespace rvf {

constexpr int kSampleBits = ProfileSnapshot::rvfAudioSampleBitDepth;

// The 8-bit pixel of the 16-bit pixel whose bytes are b0 (first) and b1: blue bits 4-2, green
// bits 5-3, red bits 4-3.
constexpr quint8 pixel8(quint8 b0, quint8 b1) {
    return quint8((b0 & 0xE0) | ((b0 << 2) & 0x1C) | ((b1 >> 3) & 0x03));
}

// The stored word of a sample whose two bytes read as the unsigned number u (low byte first):
// the signed sample moved up by 32768 and cut to its top 10 bits.
constexpr quint16 sampleWord(quint16 u) {
    return quint16(((quint32(u) + 32768u) >> (16 - kSampleBits)) & (65535u >> (16 - kSampleBits)));
}

// Reduces `pixels` 16-bit pixels (2 bytes each) to 8-bit pixels.
void reducePixels(const char* frame16, char* frame8, qint64 pixels);
// Converts a block of 16-bit little-endian samples in place.
void convertSamples(char* block, qint64 bytes);

struct Layout {
    qint64 inFrameBytes = 0;   // a frame as FFmpeg delivers it
    qint64 outFrameBytes = 0;  // a frame as stored
    qint64 audioBlockBytes = 0;
    bool eightBit = false;
    bool audio = false;
};
// The layout of a job's input: 8-bit when videoBitDepth is 8, audio when audioEnable is 1.
Layout layoutOf(const conversion::JobInput& input);
// The largest frame, as FFmpeg delivers it, that a job converts: 16 MiB.
constexpr qint64 kLargestFrameBytes = 16 * 1024 * 1024;
// Why a layout cannot be written, or nothing when it can: frame sizes that do not fit the pixel
// depth, a frame beyond kLargestFrameBytes, an audio block that is no whole number of samples.
std::optional<QString> layoutProblem(const Layout& layout);

// Reads exactly n bytes into dst, fewer only at the end of its stream.
using BlockReader = std::function<qint64(char* dst, qint64 n)>;

struct Sources {
    BlockReader video;
    // Used only when the layout has audio. Empty, or once it returns a short block: every
    // further record carries a block of zero bytes.
    BlockReader audio;
    // Asked before every write; false stops the writer at once (a Cancel).
    std::function<bool()> stillRunning;
    // Called with the frame count n whenever n is a multiple of 30, before that frame is written.
    std::function<void(qint64 frames)> everyThirtyFrames;
};

enum class WriteEnd { StreamEnded, Stopped, WriteFailed };

struct WriteResult {
    WriteEnd end = WriteEnd::StreamEnded;
    qint64 frames = 0;  // frames written
    QString error;      // the system's reason after a failed write
};

// Writes records until the video source delivers a short frame (its bytes are dropped, as is
// the audio beyond the last whole frame). One write per frame and one per block; memory is one
// frame, one converted frame and one block, whatever the length.
WriteResult writeRecords(QIODevice& out, const Layout& layout, const Sources& sources);

}  // namespace rvf

namespace conversion {

// The RVF job: the video run (held in the slot) and, with audio on, the audio run feed the
// record writer, which writes the output file itself. The end steps: 100.0, both runs ended,
// the slot emptied, the file closed, 0.1 s, 0.0. After a Cancel it writes nothing more, closes
// the file with what it holds and ends the audio run, without end steps.
//
// Refuses to begin (nothing runs) when the output is the input, exists and is not a regular
// file, cannot be created, or the frame sizes do not fit the profile's picture and bit depth.
// Failed when no frame was written, a write or the close failed, or a run ended otherwise than
// by itself with exit code 0: the picture run killed by a signal or ended with an error, and
// the sound run likewise once it had given sound (one that gives none found no sound to
// decode; its records carry zero blocks). A failed job still runs its end steps.
JobOutcome runRVFJob(const JobInput& input, const JobHooks& hooks);

}  // namespace conversion
