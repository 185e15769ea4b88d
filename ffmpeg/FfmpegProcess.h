// One way to run FFmpeg (or any console tool): an argument list without a shell, the standard
// streams set up per kind of run, blocking reads of all bytes, exact-size blocks or text lines,
// and one common end: terminate, close the pipe that was read, wait.
//
// A run is read by one thread (its owner). terminate() may be called from any other thread at
// any time, also while the owner is blocked in a read, and is what Cancel and quit use; the
// owner then sees the end of the stream. Waiting for the process is also safe from two threads.
#pragma once

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <optional>

enum class StdinMode { Null, Pipe };  // Pipe: a pipe that is never written
enum class StdoutMode { Pipe, Null };
// Merge: into standard output. Inherit: this program's own standard error.
enum class StderrMode { Pipe, Merge, Null, Inherit };

struct StreamSetup {
    StdinMode in = StdinMode::Null;
    StdoutMode out = StdoutMode::Pipe;
    StderrMode err = StderrMode::Null;
    // Size of the read buffer on the pipe, in bytes; 0 for the system default.
    qint64 readBuffer = 0;
};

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
    FfmpegProcess();
    ~FfmpegProcess();  // finishes the run if the owner did not
    FfmpegProcess(const FfmpegProcess&) = delete;
    FfmpegProcess& operator=(const FfmpegProcess&) = delete;

    // Starts args[0] with the remaining elements as its arguments. The pipe read is standard
    // output when it is piped, otherwise standard error. Returns false (see errorString) when
    // the program cannot be started; all reads then report the end at once.
    bool start(const QStringList& args, const StreamSetup& setup);
    bool started() const { return m_pid > 0; }
    QString errorString() const { return m_error; }

    // Reads everything to the end of the stream.
    QByteArray readAll();
    // Reads exactly n bytes into dst, or fewer at the end of the stream. Returns the count.
    qint64 readBlock(char* dst, qint64 n);
    // Reads one line that ends at LF, CR or CRLF, without its end. Returns nothing at the end of
    // the stream; an unfinished last line is returned before that.
    std::optional<QByteArray> readLine();

    // Asks the process to end. Safe from any thread, any number of times, also after the process
    // has ended. The owner's blocked read returns once the process is gone.
    void terminate();
    // True once terminate() was called by anyone (the owner's finish() included).
    bool terminateRequested() const { return m_terminateRequested.load(); }

    // Waits until the process has ended; a process that does not end within graceMs after
    // terminate() is killed. Safe from any thread.
    void waitForExit(int graceMs = 3000);

    // The common end of every run: terminate, close the read pipe, wait. Owner only.
    void finish();

    // The exit status, once the process has been waited for (-1 for a signal or no process).
    int exitCode() const { return m_exitCode; }

private:
    bool fillBuffer();  // false at the end of the stream
    void closePipes();

    qint64 m_pid = -1;
    int m_readFd = -1;
    int m_stdinFd = -1;
    QString m_error;

    // Read buffer: [m_begin, m_end) of m_buffer holds unread bytes.
    QByteArray m_buffer;
    qint64 m_begin = 0;
    qint64 m_end = 0;
    bool m_eof = false;
    bool m_pendingCr = false;  // the last line ended at CR; a following LF belongs to it

    mutable QMutex m_stateMutex;  // guards m_reaped against a kill of a reaped pid
    QMutex m_waitMutex;           // one waiter at a time
    bool m_reaped = false;
    int m_exitCode = -1;
    std::atomic<bool> m_terminateRequested{false};
};

// The shared handle of the running conversion's FFmpeg process (`vidPipe`). The job stores its
// process here when FFmpeg starts; Cancel and quit reach the job only through it. Every
// operation is atomic with respect to the others, so the job, Cancel and quit can act at once.
class ProcessSlot {
public:
    void hold(std::shared_ptr<FfmpegProcess> process);
    bool isEmpty() const;
    bool holds(const FfmpegProcess* process) const;
    // Empties the slot if it still holds `process`; true when it did. The job calls this at its
    // end: false means Cancel or quit took the process first.
    bool releaseIf(const FfmpegProcess* process);
    // Takes the process out, terminates it and waits for it to end. False when the slot was
    // empty. This is Cancel's and quit's part.
    bool terminateHeld();

private:
    mutable QMutex m_mutex;
    std::shared_ptr<FfmpegProcess> m_process;
};

// Decodes FFmpeg's text with invalid UTF-8 replaced, never failing.
QString decodeUtf8Lossy(const QByteArray& bytes);
