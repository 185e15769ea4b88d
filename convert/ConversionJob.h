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
#include "ffmpeg/FFMPEGCommands.h"
#include "profile/VideoOutputSettings.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <optional>

namespace conversion {

enum class JobStatus {
    Finished,   // the output was written to its end
    Cancelled,  // the slot's process was terminated by someone else; not a failure
    Failed,     // see JobOutcome::reason
};

struct JobOutcome {
    JobStatus status = JobStatus::Finished;
    // Why the job failed, one line for the user or the diagnostics; empty otherwise.
    QString reason;
    // False when the job refused to begin (the output cannot be created, it names the input,
    // the frame sizes do not fit): no FFmpeg ran and no progress value was given.
    bool ran = true;
    // RVF records written (frames for the other jobs are FFmpeg's business and stay 0).
    qint64 framesWritten = 0;
    // A converted output shorter than the input's probed length by more than a frame: "converted
    // 00:00:03.9 of 00:00:08.0: the input ends early". Empty otherwise.
    QString note;
    // Temporary outputs of earlier runs onto the same output that were left behind (a run that
    // was killed); the job names them and leaves them alone.
    QStringList leftOvers;

    bool finished() const { return status == JobStatus::Finished; }
    bool cancelled() const { return status == JobStatus::Cancelled; }
    bool failed() const { return status == JobStatus::Failed; }
};

// Everything a job reads, copied when it starts: the FFmpeg executable, the output profile and
// the current-video record's values.
struct JobInput {
    QString ffmpegBin;
    ProfileSnapshot profile;
    QString infile;
    QString outfile;
    qint64 inVidFrameBytes = 0;   // one frame as FFmpeg delivers it (RVF)
    qint64 outVidFrameBytes = 0;  // one frame as stored (RVF)
    qint64 audioFrameBytes = qint64(ProfileSnapshot::rvfAudioSampleCountPerFrame) * 2;
    double accumTime = 0.0;        // seconds of the files converted before this one
    double totalTime = 0.0;        // seconds of the whole conversion
    double durationSeconds = 0.0;  // this file's length
    double totalFrames = 0.0;      // this file's frame count at the output rate
    double volumeAdjust = 0.0;     // gain in dB (AVI and MP4)
    // Only a part of the input (the command line's --start and --duration): from rangeStart
    // seconds on, rangeLength seconds long (to its end when not above 0). Both 0: the whole
    // input, through the window's argument lists unchanged.
    double rangeStart = 0.0;
    double rangeLength = 0.0;

    bool trimmed() const { return rangeStart > 0.0 || rangeLength > 0.0; }
    // The range as the argument-list builders take it.
    FFMPEGCommands::InputRange range() const { return {rangeStart, rangeLength}; }

    // The values of a record, with the paths and byte counts of the jobs' calling form.
    static JobInput fromRecord(const QString& ffmpegBin, const ProfileSnapshot& profile,
                               const CurrentVideoRecord& record, const QString& infile,
                               const QString& outfile, qint64 inVidFrameBytes,
                               qint64 outVidFrameBytes);
};

struct JobHooks {
    // Where the job keeps its FFmpeg process (the RVF job its video run) while it runs.
    // Terminating the process held there (ProcessSlot::terminateHeld) cancels the job. Without
    // a slot the job uses one of its own, which nobody else can reach.
    ProcessSlot* slot = nullptr;
    // Receives every progress value, on the job's thread. A cancelled job gives no further value
    // except one last 0.0, and that only when it had given any: a value computed just before
    // the Cancel could otherwise be shown after Cancel's own 0.0.
    std::function<void(double value)> progress;
    // The pauses before the final 0.0 (endStepsPauseMs). Default: sleep.
    std::function<void(int milliseconds)> pause;
    // False: the job gives none of its end steps (100.0, the pause, 0.0). A caller that runs
    // several jobs under one bar shows them once, after the last, so that no file's end reads
    // as the end of the whole.
    bool endSteps = true;
    // Called after each running progress value (not after the end steps' values), for a caller
    // on the GUI thread that must keep its window alive. Default: nothing.
    std::function<void()> processEvents;
    // Diagnostic lines, and for the MP4 job every line of FFmpeg's output. Default: diag().
    std::function<void(const QString& line)> log;
};

// The pause of a job's end steps between its 100.0 and its 0.0, so that a bar shows the end:
// 100 ms for RVF, 500 ms for AVI, MP4 and any other code.
int endStepsPauseMs(int outputFormat);

// The progress of a whole conversion from this file's progress time in seconds: the earlier
// files' share plus this file's. A total time of 0 gives 0; a length of 0 gives the earlier
// files' share alone. Not limited to 100.
double progressOfTime(const JobInput& input, double seconds);
// The value of one line of FFmpeg's output, or nothing when it carries no "time=" field.
std::optional<double> progressOfLine(const JobInput& input, QStringView line);
// The progress after n written RVF frames. A total time or a frame count of 0 gives the earlier
// files' share alone (0 for a total time of 0).
double progressOfFrames(const JobInput& input, qint64 frames);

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

// The note of an output of `seconds` (frames written over the frame rate) for the input's
// probed (or trimmed) length: "converted 00:00:03.9 of 00:00:08.0: the input ends early" when it
// is shorter by more than one frame, empty otherwise (also without a length to compare with).
QString endsEarlyNote(const JobInput& input, double seconds);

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

// True when both names exist and are one file: the same canonical path (case as the file system
// compares it), or the same file identity (device and inode, or volume serial and file index on
// Windows), so a hard link counts too. A job refuses
// such an output before anything runs; a caller that wants to warn first can ask here.
bool namesSameFile(const QString& a, const QString& b);

}  // namespace conversion
