// Runs the conversions of a plan, several at once: first every file is probed for its length
// (so the whole run's progress and remaining time are known), then each file gets its peak
// measurement (with normalisation on) and the window's job for the format, fed the job input the
// window would build for it. Each worker thread has its own process slot; cancel() ends the
// FFmpeg run held in every slot and lets no new one begin, so nothing is left running.
//
// The runner keeps the state of every file; a display reads it through snapshot() from any
// thread while the workers run.
#pragma once

#include "convert/BatchOptions.h"
#include "convert/BatchPlan.h"
#include "profile/VideoOutputSettings.h"

#include <QList>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class ProcessSlot;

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

class BatchRunner {
public:
    BatchRunner(QString ffmpegBin, const ProfileSnapshot& profile, const QList<PlanItem>& items,
                int jobs);
    ~BatchRunner();  // cancels what still runs and waits for it
    BatchRunner(const BatchRunner&) = delete;
    BatchRunner& operator=(const BatchRunner&) = delete;

    // Converts only that part of every input (before start()). A file whose length ends before
    // the range's start fails with that reason.
    void setRange(const TimeRange& range) { m_range = range; }
    void start();
    // Lets no new FFmpeg run begin and ends the runs held in the slots. Safe from any thread
    // except a signal handler, any number of times; call it again until finished(): a run that
    // was just being started when it came is ended by the next call.
    void cancel();
    bool finished() const;
    // Waits for every worker to end.
    void wait();
    RunSnapshot snapshot() const;
    int jobs() const { return m_jobs; }

private:
    void work(ProcessSlot& slot);
    int takeProbe();
    int takeConversion();
    void probeFile(int index, ProcessSlot& slot);
    void convertFile(int index, ProcessSlot& slot);
    void setState(int index, FileState state);
    void end(int index, FileState state, const QString& reason = QString());

    const QString m_bin;
    const ProfileSnapshot m_profile;
    const int m_jobs;
    TimeRange m_range;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    QList<FileStatus> m_files;
    QList<int> m_after;
    int m_probingWorkers = 0;
    int m_runningWorkers = 0;
    std::atomic<bool> m_cancelled{false};

    std::vector<std::unique_ptr<ProcessSlot>> m_slots;
    std::vector<std::thread> m_threads;
};

}  // namespace batch
