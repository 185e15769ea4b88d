// What a conversion job takes and gives: its input, its hooks and its outcome, with the
// progress values and the end note every job computes alike. A header of its own, so that each
// job's file and the context they share build on it without including one another.
#pragma once

#include "common/FfmpegProcess.h"
#include "ffmpeg/FFMPEGCommands.h"
#include "profile/VideoOutputSettings.h"

#include <QString>
#include <QStringList>

#include <functional>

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
// The progress after n written RVF frames. A total time or a frame count of 0 gives the earlier
// files' share alone (0 for a total time of 0).
double progressOfFrames(const JobInput& input, qint64 frames);

// The note of an output of `seconds` (frames written over the frame rate) for the input's
// probed (or trimmed) length: "converted 00:00:03.9 of 00:00:08.0: the input ends early" when it
// is shorter by more than one frame, empty otherwise (also without a length to compare with).
QString endsEarlyNote(const JobInput& input, double seconds);

// True when both names exist and are one file: the same canonical path (case as the file system
// compares it), or the same file identity (device and inode, or volume serial and file index on
// Windows), so a hard link counts too. A job refuses
// such an output before anything runs; a caller that wants to warn first can ask here.
bool namesSameFile(const QString& a, const QString& b);

}  // namespace conversion
