// The conversion jobs as plain functions: values in, hooks for what the caller owns (the process
// slot that Cancel and quit reach, the progress display, the pause, event processing, the
// diagnostic lines), an outcome out. The window runs them through convertAVI / convertMP4 /
// convertRVF; any other caller (several conversions at once, each with its own slot and
// progress) runs exactly the same code.
//
// A job never touches widgets and keeps no state beyond its own call, so jobs may run on any
// thread and several at a time.
#pragma once

#include "common/FfmpegProcess.h"
#include "convert/JobTypes.h"
#include "ffmpeg/FFMPEGCommands.h"
#include "profile/VideoOutputSettings.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <optional>

namespace conversion {

// The value of one line of FFmpeg's output, or nothing when it carries no "time=" field.
std::optional<double> progressOfLine(const JobInput& input, QStringView line);
// What FFmpeg's text output (standard output and error merged) says about an AVI or MP4 run,
// kept while its lines go by. Both paths of the job are taken out of every line before it is
// read, so that a folder named "time=1" or "Output #0" says nothing.
class OutputWatch {
public:
    explicit OutputWatch(const JobInput& input) : m_input(input) {}
    void see(const QString& line);
    // A stream of the output is video.
    bool outputHasVideo() const { return m_outputVideo; }
    // The system's reason from FFmpeg's first report of a failed write, trailer or close of the
    // output ("No space left on device"); empty when it reported none.
    QString writeError() const { return m_writeError; }
    // The last line that was neither a progress report nor "Conversion failed!".
    QString lastMessage() const { return m_lastMessage; }
    // The first line that names an error: one that ends in a system's or FFmpeg's error text
    // ("Could not write header ...: No space left on device", "clip.mp4: Invalid data found
    // when processing input"), else the first that says an error came ("Error ...", "Could not
    // ..."). Empty when no line did; FFmpeg's statistics after it never take its place.
    QString errorLine() const { return m_errorLine.isEmpty() ? m_errorWordsLine : m_errorLine; }
    // What the progress reports say was written: the last report's frame count, and its time
    // (the longest of the output's streams). Nothing seen: -1.
    qint64 frames() const { return m_frames; }
    double reportedSeconds() const { return m_seconds; }
    // FFmpeg came as far as its output: it described it or reported progress. Before that it
    // has not opened the output file.
    bool reachedOutput() const { return m_inOutput || m_progressSeen; }

private:
    const JobInput& m_input;
    bool m_inOutput = false;
    bool m_outputVideo = false;
    QString m_writeError;
    QString m_lastMessage;
    QString m_errorLine;
    QString m_errorWordsLine;
    qint64 m_frames = -1;
    double m_seconds = 0.0;
    bool m_progressSeen = false;
};

// True when a line of FFmpeg's ends in an error text after ": " (the system's own, as "No space
// left on device", or FFmpeg's, as "Invalid data found when processing input").
bool endsInErrorText(QStringView line);

// The argument lists the two FFmpeg-writes-the-file jobs run: the scale filter and the bit rate
// of the model's row, the job's range, then the list builder's own elements.
QStringList aviArguments(const JobInput& input);
QStringList mp4Arguments(const JobInput& input);

// AVI (MJPEG + u8 PCM) and fragmented MP4 (H.264 baseline + FLAC): FFmpeg writes the file, the
// job follows its progress. Returns after FFmpeg's output has ended and the end steps are done
// (100.0, FFmpeg ended, the slot emptied, 0.5 s, 0.0), or at once after a Cancel.
//
// FFmpeg writes a temporary file beside the output (safefiles::TemporaryOutput), renamed to the
// output's name when the run has ended, however it ended, so that two runs onto one name leave
// one run's file; a run that ended without writing a byte leaves the output as it was.
//
// Refuses to begin (nothing runs, `ran` false) when the output names the input, exists and is
// not a regular file, or cannot be created. Failed when FFmpeg could not start, reported a
// failed write of the output (also with exit code 0, as FFmpeg does for a trailer that did not
// fit), was killed by a signal, ended with a non-zero exit code, wrote no (or an empty) output
// file, or described an output without a video stream, or when the rename failed; a failed job
// still runs its end steps.
// Cancelled when the slot no longer holds the job's process at its end.
JobOutcome runAVIJob(const JobInput& input, const JobHooks& hooks);
JobOutcome runMP4Job(const JobInput& input, const JobHooks& hooks);

// The job of an output format code: 1 AVI, 2 RVF, 3 MP4. Nothing for any other code.
std::optional<JobOutcome> runJobForFormat(int outputFormat, const JobInput& input,
                                          const JobHooks& hooks);

}  // namespace conversion
