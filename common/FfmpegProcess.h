// One way to run FFmpeg (or any console tool): an argument list without a shell, the standard
// streams set up per kind of run, blocking reads of all bytes, exact-size blocks or text lines,
// and one common end: terminate, close the pipe that was read, wait.
//
// A run is read by one thread (its owner). terminate() may be called from any other thread at
// any time, also while the owner is blocked in a read, and is what Cancel and quit use; the
// owner then sees the end of the stream. Waiting for the process is also safe from two threads.
#pragma once

#include "common/PipeReader.h"
#include "common/StreamSetup.h"

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

class ThreadOwner;

// The stream set-up of each kind of FFmpeg run.
namespace Streams {
StreamSetup probe();
StreamSetup decodeFallback(qint64 readBuffer);
StreamSetup peakMeasurement();
StreamSetup previewFrame(qint64 readBuffer);
StreamSetup conversionJob();
StreamSetup rvfVideo(qint64 inputVidFrameBytes);
StreamSetup rvfAudio(qint64 audioFrameBytes);
}  // namespace Streams

class FfmpegProcess {
public:
    // How long a process may take to end after terminate() before waitForExit() kills it.
    static constexpr int kTerminateGraceMs = 3000;

    FfmpegProcess();
    ~FfmpegProcess();  // finishes the run if the owner did not
    FfmpegProcess(const FfmpegProcess&) = delete;
    FfmpegProcess& operator=(const FfmpegProcess&) = delete;

    // Starts args[0] with the remaining elements as its arguments, each passed as it is (no
    // shell). The pipe read is standard output when it is piped, otherwise standard error; one
    // pipe is read per run, so with both piped standard error is discarded.
    // Returns false (see errorString) when the program cannot be started or this object has
    // been started before; all reads then report the end at once. When terminate() came first
    // (Cancel before the run began), the process is terminated as soon as it exists.
    bool start(const QStringList& args, const StreamSetup& setup);
    bool started() const;
    // Why start() failed: the program and the system's reason.
    QString errorString() const { return m_error; }

    // Reads everything to the end of the stream.
    QByteArray readAll();
    // Reads exactly n bytes into dst, or fewer at the end of the stream. Returns the count.
    qint64 readBlock(char* dst, qint64 n);
    // Reads one line that ends at LF, CR or CRLF, without its end. Returns nothing at the end of
    // the stream; an unfinished last line is returned before that.
    std::optional<QByteArray> readLine();
    // readLine() decoded in the system's default text encoding (undecodable bytes replaced).
    std::optional<QString> readTextLine();

    // Asks the process to end (one that has ended already is released instead of signalled).
    // Safe from any thread, any number of times, also after the process has ended or before it
    // was started. The owner's blocked read returns once the process is
    // gone. Never touches the pipe, so a read on another thread is not disturbed.
    void terminate();
    // True once terminate() was called by anyone (the owner's finish() included).
    bool terminateRequested() const { return m_terminateRequested.load(); }

    // Waits until the process has ended and releases it. A process that is still running
    // graceMs after terminate() was asked for is killed. Without terminate() it waits for the
    // natural end. Safe from any thread; two waiters wait one after the other.
    void waitForExit(int graceMs = kTerminateGraceMs);

    // The common end of every run: terminate, close the read pipe, wait. Owner only. A run whose
    // output has ended gets a moment to end by itself first, so that its own end is kept.
    void finish();

    // The exit status, once the process has been waited for (-1 for a signal or no process).
    int exitCode() const;
    // The signal that ended the process, once it has been waited for; 0 when it exited.
    int exitSignal() const;
    // Why the run did not end normally, once it has been waited for: "FFmpeg could not be
    // started: ...", "FFmpeg was killed by signal 9", "FFmpeg ended with exit code 1". Empty
    // for an exit code of 0, and for a run that this object ended itself (terminate() or the
    // kill after the grace time), which the caller asked for. `program` names the run.
    QString endProblem(const QString& program = QStringLiteral("FFmpeg")) const;

private:
    void closePipe();
    // Waits up to `ms` for the process to end by itself; true once it has been released.
    bool reapWithin(int ms);

    QString m_error;
    qintptr m_readFd = -1;
    PipeReader m_reader;
    bool m_startCalled = false;

    mutable QMutex m_stateMutex;  // guards the pid against a signal to a released process
    QMutex m_waitMutex;           // one waiter at a time
    qint64 m_pid = -1;
    bool m_reaped = false;
    int m_exitCode = -1;
    int m_exitSignal = 0;
    bool m_terminateSent = false;  // to a process that had not ended yet
    bool m_killSent = false;
    std::atomic<bool> m_terminateRequested{false};
};

// The shared handle of the running conversion's FFmpeg process (`vidPipe`). Cancel and quit
// reach the job only through it. Every operation is atomic with respect to the others, so the
// job, Cancel and quit can act at once. A job holds its process here before it starts it: a
// Cancel that comes in between then ends the run as soon as it exists, instead of missing it.
class ProcessSlot {
public:
    ProcessSlot();
    // Waits for the runs endHeld() handed to its reaper: at most the grace time.
    ~ProcessSlot();
    ProcessSlot(const ProcessSlot&) = delete;
    ProcessSlot& operator=(const ProcessSlot&) = delete;

    void hold(std::shared_ptr<FfmpegProcess> process);
    bool isEmpty() const;
    bool holds(const FfmpegProcess* process) const;
    // Empties the slot if it still holds `process`; true when it did. The job calls this at its
    // end: false means Cancel or quit took the process first.
    bool releaseIf(const FfmpegProcess* process);
    // Takes the process out, terminates it and waits for it to end. False when the slot was
    // empty. This is Cancel's and quit's part.
    bool terminateHeld();
    // Cancel's part on the GUI thread: as terminateHeld(), but the wait for the end (and the kill
    // after the grace time) runs on the slot's reaper thread, so the caller never waits for the
    // process. The owner still sees the end of its stream and waits for the process itself.
    bool endHeld();
    // Terminates `process` (a run this slot's owner is done with) and has the slot's reaper wait
    // for its end, so the caller goes on at once.
    void endOnReaper(std::shared_ptr<FfmpegProcess> process);
    // For a run whose result nobody wants any more (a superseded request): terminates what the
    // slot holds and every process held after this as soon as it exists. Does not wait; the
    // owner's own end waits for the process. A closed slot stays closed.
    void close();

private:
    // Empties the slot; what it held, or nothing.
    std::shared_ptr<FfmpegProcess> take();

    // The reaper's work: waits for each ended run in turn until none is left.
    void reapEnded();

    mutable QMutex m_mutex;
    std::shared_ptr<FfmpegProcess> m_process;
    bool m_closed = false;
    // Runs endHeld() took out, not yet waited for, and whether the reaper is on them.
    std::vector<std::shared_ptr<FfmpegProcess>> m_ending;
    bool m_reaping = false;
    std::unique_ptr<ThreadOwner> m_reaper;
};

// Decodes FFmpeg's text with invalid UTF-8 replaced, never failing.
QString decodeUtf8Lossy(const QByteArray& bytes);
