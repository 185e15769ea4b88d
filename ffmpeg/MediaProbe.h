// What FFmpeg says about an input: the length from its description of the input (with a full
// decode as the fallback when it prints none), and the peak level from the volumedetect
// filter. The readers of FFmpeg's text are pure functions; the runs use FfmpegProcess.
//
// FFmpeg's text repeats the input path (and a file's own tags), so a marker such as "Invalid",
// "N/A", "time=" or "max_volume" can appear in text that is not FFmpeg's verdict. Every reader
// here looks for its markers with every occurrence of the input path taken out (the probe and
// the decode fallback also without the values of the metadata blocks), and takes the length
// only from a line that itself begins with "Duration: ".
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

class ProcessSlot;

namespace MediaProbe {

// The text split into lines at LF, CR or CRLF. No empty line is made up at the end.
QStringList splitLines(QStringView text);

// The text with every occurrence of the input path removed (nothing for an empty path).
QString withoutInputPath(const QString& text, const QString& inputPath);

// The text with the values of its metadata blocks removed: in every line indented deeper than a
// line that reads "Metadata:", what follows the first colon (a file's title, comment and other
// tags, and the continuation lines of a value that spans lines). Line ends stay as they are.
QString withoutMetadataValues(const QString& text);

// The text that FFmpeg itself wrote: without the input path, then without the metadata values.
QString ffmpegOwnText(const QString& text, const QString& inputPath);

// ---- the probe's description ----

enum class ProbeVerdict {
    Duration,     // a readable length
    Unsupported,  // "Invalid" anywhere
    NoVideo,      // the input's streams are listed and none of them is a video stream
    NeedsDecode,  // no readable length, but "N/A": the decode fallback finds it
    InfoError,    // no readable length and no "N/A"
};

struct ProbeOutcome {
    ProbeVerdict verdict = ProbeVerdict::InfoError;
    QString durationString;  // hours:minutes:seconds as FFmpeg printed them (Duration only)
    double durationSeconds = 0.0;
};

// Reads the probe's error output. An input whose stream lines ("Stream #0:0: Audio: ...") hold
// no video stream is refused before its length counts: every conversion needs a picture. A text
// without any stream line is judged by its length alone. The length comes from the first line
// that begins with "Duration: " after its leading blanks: "Duration: 00:01:02.50" gives 00:01:02
// and 62.5, and "Duration: 123:45:00.00" (FFmpeg's hours grow past two digits) 123:45:00.
ProbeOutcome readProbeText(const QString& text, const QString& inputPath);

// ---- the decode fallback ----

// What the record holds when the fallback finds no length either: 1/29.99 of a second, so
// that the size estimate and the preview stay finite, and no length to show.
constexpr double kUnknownDurationSeconds = 0.03334444814938313;
QString unknownDurationString();  // "--:--:--"

// "%02d:%02d:%02d" of the whole seconds; a length under one second shows as 00:00:01.
QString wholeSecondsText(double seconds);

struct DecodedDuration {
    bool found = false;
    double durationSeconds = kUnknownDurationSeconds;
    QString durationString = unknownDurationString();
};

// Reads the fallback's error output: the "time=" field of the last line that has one, where
// "N/A" counts as unreadable. Not found: the placeholder above.
DecodedDuration readFallbackText(const QString& text, const QString& inputPath);

// ---- the peak measurement ----

// The peak in dB of a "max_volume" line: the text between its first colon and the next one
// (or the line's end), cut before "dB". Nothing for any other line or an unreadable number.
std::optional<double> maxVolumeOfLine(const QString& line, const QString& inputPath = QString());

// ---- runs (blocking; each ends the common way) ----
//
// Given a slot, a run keeps its FFmpeg process there while it runs (from before its start), so
// that another thread can end it early with ProcessSlot::terminateHeld; its result then reflects
// the text read up to that moment and the caller, who asked for the end, disregards it.

struct TextRun {
    bool started = false;
    QString error;  // why FFmpeg could not be started
    QString text;   // FFmpeg's error output, invalid UTF-8 replaced
};

// The probe list; FFmpeg's description of the input.
TextRun runProbe(const QString& bin, const QString& inputPath, ProcessSlot* slot = nullptr);
// The null-decode list; FFmpeg's whole error output of a full decode.
TextRun runDecodeFallback(const QString& bin, const QString& inputPath, qint64 readBuffer,
                          ProcessSlot* slot = nullptr);

struct PeakRun {
    bool started = false;
    QString error;
    double peakDb = 0.0;  // the last max_volume line's value, 0.0 without one
    // The run held in a slot was terminated through it (a Cancel or quit): the peak is not
    // the file's.
    bool cancelled = false;
};
// The volume-detect list, read line by line to its end.
PeakRun runPeakMeasurement(const QString& bin, const QString& inputPath, bool afterResample,
                           ProcessSlot* slot = nullptr);

// ---- the whole probe, without the window ----

enum class ProbeResult {
    Duration,         // from the description
    DecodedDuration,  // from the decode fallback
    DecodeError,      // the fallback found none either: the placeholder length
    Unsupported,
    NoVideo,  // the input has no video stream: nothing to convert
    InfoError,
    CannotStart,  // FFmpeg could not be started
};

struct ProbeReport {
    ProbeResult result = ProbeResult::InfoError;
    QString durationString;
    double durationSeconds = 0.0;
    QString statusText;  // for the status label; empty after a success
    // Why the input cannot be converted, when there is more to say than the status text: it was
    // not even given to FFmpeg ("not a regular file", "cannot read: Permission denied"), it has
    // no video stream, or FFmpeg could not be started (its path and the system's reason).
    QString reason;

    // The record takes the length (the placeholder after a DecodeError).
    bool setsDuration() const {
        return result == ProbeResult::Duration || result == ProbeResult::DecodedDuration ||
               result == ProbeResult::DecodeError;
    }
    // The record is reset (when the probe's caller asks for it).
    bool resetsRecord() const {
        return result == ProbeResult::Unsupported || result == ProbeResult::NoVideo ||
               result == ProbeResult::InfoError || result == ProbeResult::CannotStart;
    }
};

// The status texts.
QString unsupportedFileText();  // "Unsupported file!"
QString videoInfoErrorText();   // "Video info error"
QString decodeErrorText();      // "Error decoding file"
QString cannotStartText();      // "Cannot start FFmpeg"
QString noVideoStreamText();    // "the input has no video stream"

// Probes the input: the probe run, then the decode fallback when it is needed. Prints the
// diagnostic lines: the file name, "FFmpeg unrecognized file", "Video info error", the
// fallback's whole text, "Error finding video duration", the length in seconds, and why
// FFmpeg could not be started. An input without a video stream gets the status text
// "Unsupported file: the input has no video stream" and that reason; FFmpeg that cannot be
// started "Cannot start FFmpeg: " with its path and the reason. An input that is there but is not a
// regular file (a FIFO would hold FFmpeg up until something writes to it, a device never ends),
// cannot be read, or is a link that leads nowhere fails at once with "Video info error" and the
// reason, without FFmpeg.
ProbeReport probeVideo(const QString& bin, const QString& inputPath, qint64 fallbackReadBuffer,
                       ProcessSlot* slot = nullptr);

}  // namespace MediaProbe
