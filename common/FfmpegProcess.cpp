#include "common/FfmpegProcess.h"

#include "common/ProcessPlatform.h"
#include "common/ThreadOwner.h"

#include <QElapsedTimer>
#include <QStringDecoder>
#include <QThread>

#include <utility>

namespace Streams {
StreamSetup probe() {
    return {StdinMode::Pipe, StdoutMode::Null, StderrMode::Pipe, 1000000};
}
StreamSetup decodeFallback(qint64 readBuffer) {
    // Standard output carries nothing in this run. It goes to the null device rather than to a
    // second pipe that nobody reads (which would stall FFmpeg if it ever wrote there), and only
    // the error output is piped.
    return {StdinMode::Pipe, StdoutMode::Null, StderrMode::Pipe, readBuffer};
}
StreamSetup peakMeasurement() {
    return {StdinMode::Null, StdoutMode::Pipe, StderrMode::Merge, 0};
}
StreamSetup previewFrame(qint64 readBuffer) {
    return {StdinMode::Pipe, StdoutMode::Pipe, StderrMode::Null, readBuffer};
}
StreamSetup conversionJob() {
    return {StdinMode::Null, StdoutMode::Pipe, StderrMode::Merge, 0};
}
StreamSetup rvfVideo(qint64 inputVidFrameBytes) {
    return {StdinMode::Null, StdoutMode::Pipe, StderrMode::Null, 10 * inputVidFrameBytes};
}
StreamSetup rvfAudio(qint64 audioFrameBytes) {
    return {StdinMode::Null, StdoutMode::Pipe, StderrMode::Null, 10 * audioFrameBytes};
}
}  // namespace Streams

namespace {
constexpr qint64 kDefaultBuffer = 65536;
// What sendTerminate and sendKill send on POSIX (SIGTERM, SIGKILL); Windows reports no signals.
constexpr int kTerminateSignal = 15;
constexpr int kKillSignal = 9;
// How long a run whose output has ended may take to end by itself before it is terminated.
constexpr int kOwnEndMs = 200;
}  // namespace

FfmpegProcess::FfmpegProcess() = default;

FfmpegProcess::~FfmpegProcess() {
    finish();
}

bool FfmpegProcess::start(const QStringList& args, const StreamSetup& setup) {
    if (m_startCalled) {
        m_error = QStringLiteral("a run is started only once");
        return false;
    }
    m_startCalled = true;
    const processplatform::Spawned s = processplatform::spawn(args, setup);
    if (s.pid <= 0) {
        m_error = s.error;
        return false;
    }
    m_readFd = s.readFd;
    const qint64 capacity = setup.readBuffer > 0 ? setup.readBuffer : kDefaultBuffer;
    if (m_readFd >= 0) {
        processplatform::hintPipeSize(m_readFd, capacity);
        const qintptr fd = m_readFd;
        m_reader = PipeReader(
            [fd](char* dst, qint64 max) { return processplatform::readSome(fd, dst, max); },
            capacity);
    }
    QMutexLocker lock(&m_stateMutex);
    m_pid = s.pid;
    m_reaped = false;
    // terminate() sets the flag before it takes the lock, so either it saw the pid or this
    // sees the flag.
    if (m_terminateRequested.load()) {
        processplatform::sendTerminate(m_pid);
        m_terminateSent = true;
    }
    return true;
}

bool FfmpegProcess::started() const {
    QMutexLocker lock(&m_stateMutex);
    return m_pid > 0;
}

QByteArray FfmpegProcess::readAll() {
    return m_reader.readAll();
}

qint64 FfmpegProcess::readBlock(char* dst, qint64 n) {
    return m_reader.readBlock(dst, n);
}

std::optional<QByteArray> FfmpegProcess::readLine() {
    return m_reader.readLine();
}

std::optional<QString> FfmpegProcess::readTextLine() {
    const std::optional<QByteArray> line = m_reader.readLine();
    if (!line)
        return std::nullopt;
    return QString::fromLocal8Bit(*line);
}

void FfmpegProcess::terminate() {
    m_terminateRequested.store(true);
    QMutexLocker lock(&m_stateMutex);
    if (m_pid <= 0 || m_reaped)
        return;
    // A process that has ended by itself is released instead: its own end is what it was, and
    // no signal of ours can be mistaken for its cause.
    if (const std::optional<processplatform::Ended> ended = processplatform::tryReap(m_pid)) {
        m_exitCode = ended->exitCode;
        m_exitSignal = ended->signal;
        m_reaped = true;
        return;
    }
    processplatform::sendTerminate(m_pid);
    m_terminateSent = true;
}

void FfmpegProcess::waitForExit(int graceMs) {
    QMutexLocker waitLock(&m_waitMutex);
    QElapsedTimer sinceTerminate;
    bool killed = false;
    int pauseMs = 1;
    for (;;) {
        {
            // Reaping under the state lock: terminate() never signals a released pid.
            QMutexLocker lock(&m_stateMutex);
            if (m_pid <= 0 || m_reaped)
                return;
            if (const std::optional<processplatform::Ended> ended =
                    processplatform::tryReap(m_pid)) {
                m_exitCode = ended->exitCode;
                m_exitSignal = ended->signal;
                m_reaped = true;
                return;
            }
            if (!killed && m_terminateRequested.load()) {
                if (!sinceTerminate.isValid()) {
                    sinceTerminate.start();
                } else if (sinceTerminate.elapsed() >= graceMs) {
                    processplatform::sendKill(m_pid);
                    killed = true;
                    m_killSent = true;
                }
            }
        }
        // Most runs end within a millisecond or two of their signal; back off after that.
        QThread::msleep(pauseMs);
        pauseMs = qMin(pauseMs * 2, 20);
    }
}

void FfmpegProcess::closePipe() {
    m_reader.close();
    if (m_readFd >= 0) {
        processplatform::closeHandle(m_readFd);
        m_readFd = -1;
    }
}

bool FfmpegProcess::reapWithin(int ms) {
    QMutexLocker waitLock(&m_waitMutex);
    QElapsedTimer waited;
    waited.start();
    int pauseMs = 1;
    for (;;) {
        {
            QMutexLocker lock(&m_stateMutex);
            if (m_pid <= 0 || m_reaped)
                return true;
            if (const std::optional<processplatform::Ended> ended =
                    processplatform::tryReap(m_pid)) {
                m_exitCode = ended->exitCode;
                m_exitSignal = ended->signal;
                m_reaped = true;
                return true;
            }
        }
        if (waited.elapsed() >= ms)
            return false;
        QThread::msleep(pauseMs);
        pauseMs = qMin(pauseMs * 2, 20);
    }
}

void FfmpegProcess::finish() {
    // A run whose output has ended is ending by itself, a moment after its last byte: its own
    // end is waited for, so that it is what is kept (its exit code, or a signal from elsewhere)
    // rather than the terminate that would otherwise reach it on its way out.
    if (!m_terminateRequested.load() && m_reader.atEnd() && started())
        reapWithin(kOwnEndMs);
    terminate();
    // Closed before the wait: a process blocked writing into a full pipe then ends too.
    closePipe();
    waitForExit();
}

int FfmpegProcess::exitCode() const {
    QMutexLocker lock(&m_stateMutex);
    return m_exitCode;
}

int FfmpegProcess::exitSignal() const {
    QMutexLocker lock(&m_stateMutex);
    return m_exitSignal;
}

QString FfmpegProcess::endProblem(const QString& program) const {
    QMutexLocker lock(&m_stateMutex);
    if (m_pid <= 0)
        return QStringLiteral("%1 could not be started: %2").arg(program, m_error);
    if (m_exitSignal != 0) {
        // The signals this object sends itself: SIGTERM, and SIGKILL after the grace time.
        const bool ownTerminate = m_terminateSent && m_exitSignal == kTerminateSignal;
        const bool ownKill = m_killSent && m_exitSignal == kKillSignal;
        if (ownTerminate || ownKill)
            return QString();
        return QStringLiteral("%1 was killed by signal %2").arg(program).arg(m_exitSignal);
    }
    if (m_exitCode != 0)
        return QStringLiteral("%1 ended with exit code %2").arg(program).arg(m_exitCode);
    return QString();
}

ProcessSlot::ProcessSlot() = default;

ProcessSlot::~ProcessSlot() {
    if (m_reaper)
        m_reaper->wait();
}

void ProcessSlot::hold(std::shared_ptr<FfmpegProcess> process) {
    QMutexLocker lock(&m_mutex);
    m_process = std::move(process);
    // terminate() before start() ends the run as soon as it exists.
    if (m_closed && m_process)
        m_process->terminate();
}

void ProcessSlot::close() {
    QMutexLocker lock(&m_mutex);
    m_closed = true;
    if (m_process)
        m_process->terminate();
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
    QMutexLocker lock(&m_mutex);
    if (!m_process || m_process.get() != process)
        return false;
    m_process.reset();
    return true;
}

std::shared_ptr<FfmpegProcess> ProcessSlot::take() {
    QMutexLocker lock(&m_mutex);
    return std::exchange(m_process, nullptr);
}

bool ProcessSlot::terminateHeld() {
    const std::shared_ptr<FfmpegProcess> process = take();
    if (!process)
        return false;
    // The owner thread keeps reading until the stream ends and closes its own pipe; closing it
    // from here could pull the descriptor away under a running read.
    process->terminate();
    process->waitForExit();
    return true;
}

bool ProcessSlot::endHeld() {
    std::shared_ptr<FfmpegProcess> process = take();
    if (!process)
        return false;
    endOnReaper(std::move(process));
    return true;
}

void ProcessSlot::endOnReaper(std::shared_ptr<FfmpegProcess> process) {
    if (!process)
        return;
    process->terminate();
    bool startReaper = false;
    {
        QMutexLocker lock(&m_mutex);
        m_ending.push_back(process);
        startReaper = !std::exchange(m_reaping, true);
    }
    if (startReaper) {
        // Made the first time it is needed: most slots never end a run this way.
        if (!m_reaper)
            m_reaper = std::make_unique<ThreadOwner>(QStringLiteral("Process reaper"));
        // A reaper that found nothing more to do is on its way out: this is a moment at most.
        m_reaper->wait();
        m_reaper->run([this] { reapEnded(); });
    }
}

void ProcessSlot::reapEnded() {
    for (;;) {
        std::shared_ptr<FfmpegProcess> process;
        {
            QMutexLocker lock(&m_mutex);
            if (m_ending.empty()) {
                m_reaping = false;
                return;
            }
            process = std::move(m_ending.back());
            m_ending.pop_back();
        }
        process->waitForExit();
    }
}

QString decodeUtf8Lossy(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    return decoder.decode(bytes);
}
