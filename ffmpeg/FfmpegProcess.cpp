/*
 * Runs a console program, reads one of its output pipes through a growing buffer, and lets a
 * second thread end it while the first is reading. start() publishes the process id, the read
 * methods draw on the same buffer through fillBuffer(), and finish() terminates, closes the pipes
 * and waits, in that order. One mutex keeps a signal from reaching an id that was already reaped,
 * another admits one waiter at a time. ProcessSlot shares ownership of a run, so that whoever
 * takes it out of the slot can still use it while the owner winds down.
 */
#include "ffmpeg/FfmpegProcess.h"

#include "ffmpeg/ProcessPlatform.h"

#include <QStringDecoder>
#include <QThread>

#include <cstring>

namespace Streams {
StreamSetup probe() {
    return {StdinMode::Pipe, StdoutMode::Null, StderrMode::Pipe, 1000000};
}
StreamSetup decodeFallback(qint64 readBuffer) {
    // Standard output carries nothing in this run, so it goes to the null device and only the
    // error output is piped.
    return {StdinMode::Pipe, StdoutMode::Null, StderrMode::Pipe, readBuffer};
}
// volumedetect reports on standard error, so that stream is merged into the pipe that is read.
StreamSetup peakMeasurement() {
    return {StdinMode::Null, StdoutMode::Pipe, StderrMode::Merge, 0};
}
StreamSetup previewFrame(qint64 readBuffer) {
    return {StdinMode::Pipe, StdoutMode::Pipe, StderrMode::Null, readBuffer};
}
StreamSetup conversionJob() {
    return {StdinMode::Null, StdoutMode::Pipe, StderrMode::Merge, 0};
}
// Room for ten frames: a frame of 153600 bytes asks for 1536000.
StreamSetup rvfVideo(qint64 inputVidFrameBytes) {
    return {StdinMode::Null, StdoutMode::Pipe, StderrMode::Null, 10 * inputVidFrameBytes};
}
StreamSetup rvfAudio(qint64 audioFrameBytes) {
    return {StdinMode::Null, StdoutMode::Pipe, StderrMode::Null, 10 * audioFrameBytes};
}
}  // namespace Streams

namespace {
constexpr qint64 kDefaultBuffer = 65536;
}

FfmpegProcess::FfmpegProcess() = default;

// Harmless after an earlier finish(): a reaped process gets no signal, closed pipes are marked -1,
// and the wait returns at once.
FfmpegProcess::~FfmpegProcess() {
    finish();
}

bool FfmpegProcess::start(const QStringList& args, const StreamSetup& setup) {
    const processplatform::Spawned s = processplatform::spawn(args, setup);
    if (s.pid <= 0) {
        m_error = s.error;
        m_eof = true;
        return false;
    }
    {
        // Both fields change under the lock because terminate() may read them from another thread.
        QMutexLocker lock(&m_stateMutex);
        m_pid = s.pid;
        m_reaped = false;
    }
    m_readFd = int(s.readFd);
    m_stdinFd = int(s.stdinFd);
    const qint64 capacity = setup.readBuffer > 0 ? setup.readBuffer : kDefaultBuffer;
    m_buffer.resize(capacity);
    m_begin = m_end = 0;
    m_eof = m_readFd < 0;
    processplatform::hintPipeSize(m_readFd, capacity);
    return true;
}

bool FfmpegProcess::fillBuffer() {
    if (m_eof)
        return false;
    if (m_begin == m_end)
        m_begin = m_end = 0;
    if (m_end == m_buffer.size()) {
        // Keep the unread tail and make room behind it.
        const qint64 unread = m_end - m_begin;
        std::memmove(m_buffer.data(), m_buffer.constData() + m_begin, size_t(unread));
        m_begin = 0;
        m_end = unread;
        // If the unread bytes fill the whole buffer, moving them frees nothing. Without more room
        // the next read would ask for zero bytes, and its result would pass for the end of the
        // stream.
        if (m_end == m_buffer.size())
            m_buffer.resize(m_buffer.size() * 2);
    }
    const qint64 got =
        processplatform::readSome(m_readFd, m_buffer.data() + m_end, m_buffer.size() - m_end);
    // A read error and the end of the stream are treated alike.
    if (got <= 0) {
        m_eof = true;
        return false;
    }
    m_end += got;
    return true;
}

QByteArray FfmpegProcess::readAll() {
    QByteArray all;
    for (;;) {
        if (m_begin < m_end) {
            all.append(m_buffer.constData() + m_begin, m_end - m_begin);
            m_begin = m_end = 0;
        }
        if (!fillBuffer())
            break;
    }
    return all;
}

// Buffered bytes go out first. With n = 1000 and 300 bytes buffered, those 300 are copied and the
// other 700 are read straight into dst if the buffer is no larger than 700, otherwise through the
// buffer.
qint64 FfmpegProcess::readBlock(char* dst, qint64 n) {
    qint64 got = 0;
    while (got < n) {
        if (m_begin == m_end) {
            // A large block with nothing buffered goes straight into the destination.
            if (n - got >= m_buffer.size() && !m_eof) {
                const qint64 r = processplatform::readSome(m_readFd, dst + got, n - got);
                if (r <= 0) {
                    m_eof = true;
                    break;
                }
                got += r;
                continue;
            }
            if (!fillBuffer())
                break;
        }
        const qint64 take = qMin(n - got, m_end - m_begin);
        std::memcpy(dst + got, m_buffer.constData() + m_begin, size_t(take));
        m_begin += take;
        got += take;
    }
    return got;
}

std::optional<QByteArray> FfmpegProcess::readLine() {
    QByteArray line;
    bool haveText = false;
    for (;;) {
        if (m_begin == m_end && !fillBuffer()) {
            if (haveText)
                return line;
            return std::nullopt;
        }
        const char* data = m_buffer.constData();
        // A line that ends at CR is returned at once, without waiting for the next byte, which may
        // come much later. If that byte turns out to be LF it is skipped here, so CRLF does not
        // yield an extra empty line.
        if (m_pendingCr) {
            m_pendingCr = false;
            if (data[m_begin] == '\n') {
                ++m_begin;
                continue;
            }
        }
        qint64 i = m_begin;
        while (i < m_end && data[i] != '\n' && data[i] != '\r')
            ++i;
        line.append(data + m_begin, i - m_begin);
        haveText = true;
        // The line goes on beyond the buffered bytes; its first part is kept in line while more is
        // read.
        if (i == m_end) {
            m_begin = m_end;
            continue;
        }
        m_pendingCr = data[i] == '\r';
        m_begin = i + 1;
        return line;
    }
}

void FfmpegProcess::terminate() {
    m_terminateRequested.store(true);
    // Checking and signalling under one lock matters because waitForExit() reaps under the same
    // lock; otherwise the system could give the id to another process in between.
    QMutexLocker lock(&m_stateMutex);
    if (m_pid > 0 && !m_reaped)
        processplatform::sendTerminate(m_pid);
}

void FfmpegProcess::waitForExit(int graceMs) {
    // A second waiter blocks here until the first is done, then finds m_reaped set and returns.
    QMutexLocker waitLock(&m_waitMutex);
    qint64 pid;
    {
        QMutexLocker lock(&m_stateMutex);
        if (m_pid <= 0 || m_reaped)
            return;
        pid = m_pid;
    }
    int waited = 0;
    bool killed = false;
    // The grace time counts from the start of this wait, and a process that outlasts it is killed
    // even if nobody called terminate(). The state lock is not held while sleeping, so terminate()
    // can still get in.
    while (!processplatform::hasExited(pid)) {
        if (!killed && waited >= graceMs) {
            QMutexLocker lock(&m_stateMutex);
            processplatform::sendKill(pid);
            killed = true;
        }
        // Short runs are noticed within about a millisecond, long ones cost fewer wake-ups: the
        // default 3000 ms is 50 naps of 1 ms and 295 of 10 ms.
        QThread::msleep(waited < 50 ? 1 : 10);
        waited += waited < 50 ? 1 : 10;
    }
    QMutexLocker lock(&m_stateMutex);
    m_exitCode = processplatform::reap(pid);
    m_reaped = true;
}

void FfmpegProcess::closePipes() {
    if (m_readFd >= 0) {
        processplatform::closeHandle(m_readFd);
        m_readFd = -1;
    }
    if (m_stdinFd >= 0) {
        processplatform::closeHandle(m_stdinFd);
        m_stdinFd = -1;
    }
    m_eof = true;
}

// The pipes are closed before the wait, because a child blocked on writing to a full pipe might
// otherwise not end by itself.
void FfmpegProcess::finish() {
    terminate();
    closePipes();
    waitForExit();
}

void ProcessSlot::hold(std::shared_ptr<FfmpegProcess> process) {
    QMutexLocker lock(&m_mutex);
    m_process = std::move(process);
}

bool ProcessSlot::isEmpty() const {
    QMutexLocker lock(&m_mutex);
    return !m_process;
}

bool ProcessSlot::holds(const FfmpegProcess* process) const {
    QMutexLocker lock(&m_mutex);
    return m_process && m_process.get() == process;
}

bool ProcessSlot::releaseIf(const FfmpegProcess* process) {
    // Comparing and emptying under one lock ensures that either the job or the canceller gets the
    // process, not both.
    QMutexLocker lock(&m_mutex);
    if (!m_process || m_process.get() != process)
        return false;
    m_process.reset();
    return true;
}

bool ProcessSlot::terminateHeld() {
    std::shared_ptr<FfmpegProcess> process;
    {
        // The lock covers only the removal. The wait below can take seconds, and the slot's other
        // methods must not block for that long.
        QMutexLocker lock(&m_mutex);
        process = std::move(m_process);
        m_process.reset();
    }
    if (!process)
        return false;
    // The owner thread keeps reading until the stream ends and closes its own pipe; closing it
    // from here could pull the descriptor away under a running read.
    process->terminate();
    process->waitForExit();
    return true;
}

QString decodeUtf8Lossy(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    return decoder.decode(bytes);
}
