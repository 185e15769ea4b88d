#include "convert/BatchRunner.h"

#include "convert/ConversionJob.h"
#include "convert/FileJob.h"
#include "ffmpeg/FFMPEGCommands.h"
#include "ffmpeg/FfmpegProcess.h"
#include "ffmpeg/MediaProbe.h"

#include <algorithm>
#include <chrono>

namespace batch {

bool isEnded(FileState state) {
    return state == FileState::Converted || state == FileState::Failed ||
           state == FileState::Cancelled;
}

int RunSnapshot::doneCount() const {
    return countOf(FileState::Converted) + countOf(FileState::Failed);
}

int RunSnapshot::countOf(FileState state) const {
    return int(std::count_if(files.cbegin(), files.cend(),
                             [state](const FileStatus& f) { return f.state == state; }));
}

double RunSnapshot::overallFraction() const {
    double total = 0.0;
    for (const FileStatus& f : files)
        total += std::max(0.0, f.durationSeconds);
    const bool byLength = total > 0.0;
    if (!byLength)
        total = double(files.size());
    if (total <= 0.0)
        return finished ? 1.0 : 0.0;
    double done = 0.0;
    for (const FileStatus& f : files) {
        const double weight = byLength ? std::max(0.0, f.durationSeconds) : 1.0;
        if (f.state == FileState::Converted || f.state == FileState::Failed)
            done += weight;
        else
            done += weight * f.fraction;
    }
    return std::clamp(done / total, 0.0, 1.0);
}

BatchRunner::BatchRunner(QString ffmpegBin, const ProfileSnapshot& profile,
                         const QList<PlanItem>& items, int jobs)
    : m_bin(std::move(ffmpegBin)),
      m_profile(profile),
      m_jobs(std::clamp(jobs, 1, std::max(1, int(items.size())))) {
    for (const PlanItem& item : items) {
        FileStatus status;
        status.input = item.input;
        status.output = item.output;
        if (!item.problem.isEmpty()) {
            status.state = FileState::Failed;
            status.reason = item.problem;
        }
        m_files << status;
        m_after << item.after;
    }
}

BatchRunner::~BatchRunner() {
    if (!m_threads.empty()) {
        while (!finished()) {
            cancel();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    wait();
}

void BatchRunner::start() {
    if (!m_threads.empty())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_probingWorkers = m_jobs;
        m_runningWorkers = m_jobs;
    }
    for (int k = 0; k < m_jobs; ++k)
        m_slots.push_back(std::make_unique<ProcessSlot>());
    for (int k = 0; k < m_jobs; ++k) {
        ProcessSlot* slot = m_slots[size_t(k)].get();
        m_threads.emplace_back([this, slot] { work(*slot); });
    }
}

void BatchRunner::cancel() {
    m_cancelled.store(true);
    {
        std::lock_guard lock(m_mutex);
        m_changed.notify_all();
    }
    for (const std::unique_ptr<ProcessSlot>& slot : m_slots)
        slot->terminateHeld();
}

bool BatchRunner::finished() const {
    std::lock_guard lock(m_mutex);
    return !m_threads.empty() && m_runningWorkers == 0;
}

void BatchRunner::wait() {
    for (std::thread& t : m_threads) {
        if (t.joinable())
            t.join();
    }
}

RunSnapshot BatchRunner::snapshot() const {
    std::lock_guard lock(m_mutex);
    RunSnapshot s;
    s.files = m_files;
    s.probing = m_threads.empty() || m_probingWorkers > 0;
    s.cancelled = m_cancelled.load();
    s.finished = !m_threads.empty() && m_runningWorkers == 0;
    return s;
}

void BatchRunner::work(ProcessSlot& slot) {
    for (int i = takeProbe(); i >= 0; i = takeProbe())
        probeFile(i, slot);
    {
        // Conversions begin once every length is known.
        std::unique_lock lock(m_mutex);
        --m_probingWorkers;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_probingWorkers == 0 || m_cancelled.load(); });
    }
    for (int i = takeConversion(); i >= 0; i = takeConversion())
        convertFile(i, slot);

    std::lock_guard lock(m_mutex);
    if (--m_runningWorkers == 0) {
        for (FileStatus& f : m_files) {
            if (!isEnded(f.state))
                f.state = FileState::Cancelled;
        }
    }
    m_changed.notify_all();
}

int BatchRunner::takeProbe() {
    std::lock_guard lock(m_mutex);
    if (m_cancelled.load())
        return -1;
    for (int i = 0; i < m_files.size(); ++i) {
        if (m_files[i].state == FileState::Waiting) {
            m_files[i].state = FileState::Probing;
            return i;
        }
    }
    return -1;
}

int BatchRunner::takeConversion() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_cancelled.load())
            return -1;
        bool anyReady = false;
        for (int i = 0; i < m_files.size(); ++i) {
            if (m_files[i].state != FileState::Ready)
                continue;
            anyReady = true;
            const int after = m_after[i];
            if (after >= 0 && !isEnded(m_files[after].state))
                continue;  // an earlier input writes the same output first
            m_files[i].state = FileState::Measuring;
            return i;
        }
        if (!anyReady)
            return -1;
        m_changed.wait(lock);
    }
}

void BatchRunner::setState(int index, FileState state) {
    std::lock_guard lock(m_mutex);
    m_files[index].state = state;
    if (state == FileState::Converting)
        m_files[index].outputBegun = true;
}

void BatchRunner::end(int index, FileState state, const QString& reason) {
    std::lock_guard lock(m_mutex);
    FileStatus& f = m_files[index];
    f.state = state;
    f.reason = reason;
    if (state == FileState::Converted)
        f.fraction = 1.0;
    m_changed.notify_all();
}

void BatchRunner::probeFile(int index, ProcessSlot& slot) {
    QString input;
    {
        std::lock_guard lock(m_mutex);
        input = m_files[index].input;
    }
    // The decode fallback's read buffer, as the window takes it: one preview frame.
    const qint64 fallbackBuffer =
        qint64(m_profile.outputWidth) * 2 * m_profile.outputHeight * 2 * 3;
    const MediaProbe::ProbeReport report =
        MediaProbe::probeVideo(m_bin, input, fallbackBuffer, &slot);
    if (m_cancelled.load()) {
        end(index, FileState::Cancelled);
        return;
    }
    if (report.resetsRecord()) {
        // The reason when there is one; FFmpeg's verdict otherwise.
        end(index, FileState::Failed, report.reason.isEmpty() ? report.statusText : report.reason);
        return;
    }
    const std::optional<double> length = m_range.lengthOf(report.durationSeconds);
    if (!length) {
        end(index, FileState::Failed,
            QStringLiteral("the start %1 s is not before the end of the video (%2 s long)")
                .arg(FFMPEGCommands::timeText(m_range.start),
                     FFMPEGCommands::timeText(report.durationSeconds)));
        return;
    }
    std::lock_guard lock(m_mutex);
    m_files[index].durationSeconds = *length;
    m_files[index].state = FileState::Ready;
    m_changed.notify_all();
}

void BatchRunner::convertFile(int index, ProcessSlot& slot) {
    QString input;
    QString output;
    double duration = 0.0;
    {
        std::lock_guard lock(m_mutex);
        input = m_files[index].input;
        output = m_files[index].output;
        duration = m_files[index].durationSeconds;
    }

    const conversion::GainMeasurement gain =
        conversion::measureNormalisationGain(m_bin, m_profile, input, &slot);
    if (m_cancelled.load()) {
        end(index, FileState::Cancelled);
        return;
    }

    setState(index, FileState::Converting);
    conversion::JobInput jobInput =
        conversion::fileJobInput(m_bin, m_profile, input, output, duration, gain.gainDb);
    if (m_range.trims()) {
        jobInput.rangeStart = m_range.start;
        jobInput.rangeLength = m_range.duration.value_or(0.0);
    }
    conversion::JobHooks hooks;
    hooks.slot = &slot;
    hooks.progress = [this, index](double value) {
        // The end steps' 0.0 (and a cancelled job's) would take the file back to its start.
        std::lock_guard lock(m_mutex);
        FileStatus& f = m_files[index];
        f.fraction = std::max(f.fraction, std::clamp(value / 100.0, 0.0, 1.0));
    };
    // The pauses give a progress bar time to show 100; nothing here waits for them.
    hooks.pause = [](int) {};
    hooks.log = [](const QString&) {};
    const std::optional<conversion::JobOutcome> outcome =
        conversion::runJobForFormat(m_profile.outputFormat, jobInput, hooks);

    if (!outcome) {
        end(index, FileState::Failed,
            QStringLiteral("no job for output format %1").arg(m_profile.outputFormat));
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_files[index].outputBegun = outcome->ran;
    }
    if (outcome->finished())
        end(index, FileState::Converted);
    else if (outcome->cancelled() || m_cancelled.load())
        end(index, FileState::Cancelled);
    else
        end(index, FileState::Failed, outcome->reason);
}

}  // namespace batch
