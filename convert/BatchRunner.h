// Runs the conversions of a plan, several at once: first every file is probed for its length
// (so the whole run's progress and remaining time are known), then each file gets its peak
// measurement (with normalisation on) and the window's job for the format, fed the job input the
// window would build for it. Each worker thread has its own process slot; cancel() ends the
// FFmpeg run held in every slot and lets no new one begin, so nothing is left running.
//
// The runner keeps the state of every file; a display reads it through snapshot() from any
// thread while the workers run.
//
// The window's directory conversion runs on the same runner, one file at a time, with an
// observer (RunObserver) that is told each step as it happens: the job input then carries the
// whole run's times, so that the job's own progress values are the directory's, and the runner
// keeps the window's treatment of a file the probe rejected (its job runs on the reset record);
// the observer may pass over a file at its turn (one whose output would write over an input).
#pragma once

#include "convert/BatchItems.h"
#include "convert/ConversionJob.h"
#include "convert/FileJob.h"
#include "ffmpeg/MediaProbe.h"
#include "profile/VideoOutputSettings.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class ProcessSlot;
class ThreadOwner;

namespace batch {

enum class FileState {
    Waiting,     // not begun
    Probing,     // its length is being read
    Ready,       // probed, waiting for a worker
    Measuring,   // its peak level is being measured
    Converting,  // its job runs
    Converted,
    Failed,
    Cancelled,  // not converted because the run was cancelled
};

// True for Converted, Failed and Cancelled.
bool isEnded(FileState state);

struct FileStatus {
    QString input;
    QString output;
    FileState state = FileState::Waiting;
    double durationSeconds = 0.0;  // from the probe; with a range, the length of the part
    double fraction = 0.0;         // of this file's job done, 0 to 1
    QString reason;                // Failed: why
    // The job began writing the output: after a failure or a cancel it may hold a partial file.
    bool outputBegun = false;
    // The job's note on a converted output that came out shorter than its input (JobOutcome).
    QString note;
    // Temporary files of earlier runs onto this output that were left behind.
    QStringList leftOvers;
};

struct RunSnapshot {
    QList<FileStatus> files;
    bool probing = true;  // the first pass still runs
    bool cancelled = false;
    bool finished = false;

    // Files converted or failed: the ones that are done with.
    int doneCount() const;
    int countOf(FileState state) const;
    // The share of the whole run that is done, 0 to 1, each file weighed by its length (by one
    // when no file has a length). A converted or failed file counts whole, a running or
    // cancelled one by its progress.
    double overallFraction() const;
};

// The steps of a run one file at a time, told on the runner's thread in this order: for each
// file fileProbing() and fileProbed() (the first pass), then firstPassEnded() once, then for each
// file fileStarting(), gainMeasured() (with normalisation on), the job's progress() values and
// fileEnded(); runEnded() last, also after a cancel.
class RunObserver {
public:
    virtual ~RunObserver() = default;
    // The first pass: a file's probe begins, and its report (not told for a cancelled probe).
    virtual void fileProbing(int index) = 0;
    virtual void fileProbed(int index, const MediaProbe::ProbeReport& report) = 0;
    // The first pass has probed every file; the whole run's seconds.
    virtual void firstPassEnded(double totalSeconds) = 0;
    // A file's turn. `report` is the first pass's probe of it; `record` is the record its job
    // starts from (the reset record when the probe rejected it); `output` its output path.
    // Returns why the file is passed over (it then ends Failed with that reason and no job);
    // empty: it is converted.
    virtual QString fileStarting(int index, const MediaProbe::ProbeReport& report,
                                 const CurrentVideoRecord& record, const QString& output) = 0;
    virtual void gainMeasured(int index, const conversion::GainMeasurement& gain) = 0;
    // A value of the job: the share of the whole run that is done, 0 to 100 (and beyond), as
    // the job computes it from the run's times. The jobs give no end steps (100.0, the pause,
    // 0.0): they are the observer's to show once, at the run's end. A cancelled job's last 0.0
    // comes all the same.
    virtual void progress(double value) = 0;
    // The file's end. No outcome when no job ran: the item's problem (`status.reason`) passed
    // it over, there is no job for the format, or the run was cancelled before the job.
    virtual void fileEnded(int index, const FileStatus& status,
                           const std::optional<conversion::JobOutcome>& outcome) = 0;
    virtual void runEnded(const RunSnapshot& snapshot) = 0;
};

class BatchRunner {
public:
    BatchRunner(QString ffmpegBin, const ProfileSnapshot& profile, const QList<PlanItem>& items,
                int jobs);
    // One file at a time for `observer`, every FFmpeg run held in `slot`, which the caller's
    // Cancel may end at any moment. The items' problems are not looked at: the observer passes
    // over what it must at the file's turn.
    BatchRunner(QString ffmpegBin, const ProfileSnapshot& profile, const QList<PlanItem>& items,
                RunObserver& observer, ProcessSlot& slot);
    ~BatchRunner();  // cancels what still runs and waits for it
    BatchRunner(const BatchRunner&) = delete;
    BatchRunner& operator=(const BatchRunner&) = delete;

    // Converts only that part of every input (before start()). A file whose length ends before
    // the range's start fails with that reason.
    void setRange(const TimeRange& range) { m_range = range; }
    void start();
    // Lets no new FFmpeg run begin and ends the runs held in the slots. Safe from any thread
    // except a signal handler, any number of times; call it again until finished(): a run that
    // was just being started when it came is ended by the next call. True when it ended a run.
    bool cancel();
    // The same for the GUI thread: the runs are asked to end and waited for elsewhere.
    bool cancelWithoutWaiting();
    bool finished() const;
    // Waits for every worker to end.
    void wait();
    RunSnapshot snapshot() const;
    int jobs() const { return m_jobs; }

private:
    bool cancelRuns(bool (ProcessSlot::*end)());
    void work(ProcessSlot& slot);
    int takeProbe();
    int takeConversion();
    void probeFile(int index, ProcessSlot& slot);
    void convertFile(int index, ProcessSlot& slot);
    void setState(int index, FileState state);
    void end(int index, FileState state, const QString& reason = QString());

    bool oneAtATime() const { return m_observer != nullptr; }

    const QString m_bin;
    const ProfileSnapshot m_profile;
    const int m_jobs;
    TimeRange m_range;
    RunObserver* const m_observer = nullptr;
    ProcessSlot* const m_observerSlot = nullptr;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    QList<FileStatus> m_files;
    QList<int> m_after;
    QList<MediaProbe::ProbeReport> m_reports;
    double m_totalSeconds = 0.0;
    double m_accumSeconds = 0.0;  // one file at a time: the seconds of the files before
    int m_probingWorkers = 0;
    int m_runningWorkers = 0;
    std::atomic<bool> m_cancelled{false};

    std::vector<std::unique_ptr<ProcessSlot>> m_slots;
    std::vector<std::unique_ptr<ThreadOwner>> m_workers;
};

}  // namespace batch
