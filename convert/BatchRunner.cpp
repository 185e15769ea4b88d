#include "convert/BatchRunner.h"

#include "common/FfmpegProcess.h"
#include "common/ThreadOwner.h"
#include "convert/ConversionJob.h"
#include "convert/FileJob.h"
#include "ffmpeg/FFMPEGCommands.h"
#include "ffmpeg/MediaProbe.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace batch {

namespace {
// A record whose length is its file's part: the job's frame count and progress follow it.
CurrentVideoRecord trimmed(CurrentVideoRecord record, double seconds) {
    record.durationSeconds = seconds;
    return record;
}

// The share of its own file that a job's value stands for: the value less the earlier files'
// share, over this file's share of the run (the value over 100 when the run is this file).
double fileFraction(const conversion::JobInput& input, double value) {
    double fraction = value / 100.0;
    if (input.totalTime > 0.0 && input.durationSeconds > 0.0) {
        const double earlier = 100.0 * input.accumTime / input.totalTime;
        const double share = 100.0 * input.durationSeconds / input.totalTime;
        fraction = (value - earlier) / share;
    }
    return std::clamp(fraction, 0.0, 1.0);
}
}  // namespace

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
        m_reports << MediaProbe::ProbeReport{};
    }
}

BatchRunner::BatchRunner(QString ffmpegBin, const ProfileSnapshot& profile,
                         const QList<PlanItem>& items, RunObserver& observer, ProcessSlot& slot)
    : m_bin(std::move(ffmpegBin)),
      m_profile(profile),
      m_jobs(1),
      m_observer(&observer),
      m_observerSlot(&slot) {
    for (const PlanItem& item : items) {
        FileStatus status;
        status.input = item.input;
        status.output = item.output;
        m_files << status;
        m_after << -1;
        m_reports << MediaProbe::ProbeReport{};
    }
}

BatchRunner::~BatchRunner() {
    if (!m_workers.empty()) {
        while (!finished()) {
            cancel();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    wait();
}

void BatchRunner::start() {
    if (!m_workers.empty())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_probingWorkers = m_jobs;
        m_runningWorkers = m_jobs;
    }
    if (oneAtATime()) {
        m_workers.push_back(std::make_unique<ThreadOwner>(QStringLiteral("Directory run")));
        m_workers.back()->run([this] { work(*m_observerSlot); });
        return;
    }
    for (int k = 0; k < m_jobs; ++k) {
        m_slots.push_back(std::make_unique<ProcessSlot>());
        m_workers.push_back(
            std::make_unique<ThreadOwner>(QStringLiteral("Batch worker %1").arg(k + 1)));
    }
    for (int k = 0; k < m_jobs; ++k) {
        ProcessSlot* slot = m_slots[size_t(k)].get();
        m_workers[size_t(k)]->run([this, slot] { work(*slot); });
    }
}

bool BatchRunner::cancel() {
    return cancelRuns(&ProcessSlot::terminateHeld);
}

bool BatchRunner::cancelWithoutWaiting() {
    return cancelRuns(&ProcessSlot::endHeld);
}

bool BatchRunner::cancelRuns(bool (ProcessSlot::*end)()) {
    m_cancelled.store(true);
    {
        std::lock_guard lock(m_mutex);
        m_changed.notify_all();
    }
    bool ended = false;
    if (m_observerSlot)
        ended = (m_observerSlot->*end)();
    for (const std::unique_ptr<ProcessSlot>& slot : m_slots)
        ended = (slot.get()->*end)() || ended;
    return ended;
}

bool BatchRunner::finished() const {
    std::lock_guard lock(m_mutex);
    return !m_workers.empty() && m_runningWorkers == 0;
}

void BatchRunner::wait() {
    for (const std::unique_ptr<ThreadOwner>& worker : m_workers)
        worker->wait();
}

RunSnapshot BatchRunner::snapshot() const {
    std::lock_guard lock(m_mutex);
    RunSnapshot s;
    // Element by element, not a shared copy of the list: a worker's next change would detach
    // the runner's list while the reader's copy still pointed at its storage, and the detach may
    // move the elements out from under the reader once it lets go (Qt's sharing check is not an
    // ordering between threads). The strings are shared, and they are never changed in place.
    s.files.reserve(m_files.size());
    for (const FileStatus& f : m_files)
        s.files.append(f);
    s.probing = m_workers.empty() || m_probingWorkers > 0;
    s.cancelled = m_cancelled.load();
    s.finished = !m_workers.empty() && m_runningWorkers == 0;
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
    if (m_observer && !m_cancelled.load())
        m_observer->firstPassEnded(m_totalSeconds);
    for (int i = takeConversion(); i >= 0; i = takeConversion())
        convertFile(i, slot);

    bool last = false;
    {
        std::lock_guard lock(m_mutex);
        if (--m_runningWorkers == 0) {
            last = true;
            for (FileStatus& f : m_files) {
                if (!isEnded(f.state))
                    f.state = FileState::Cancelled;
            }
        }
        m_changed.notify_all();
    }
    if (last && m_observer)
        m_observer->runEnded(snapshot());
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
    if (m_observer)
        m_observer->fileProbing(index);
    const MediaProbe::ProbeReport report =
        MediaProbe::probeVideo(m_bin, input, fallbackBuffer, &slot);
    if (m_cancelled.load()) {
        end(index, FileState::Cancelled);
        return;
    }
    if (m_observer)
        m_observer->fileProbed(index, report);
    if (report.resetsRecord() && !oneAtATime()) {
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
    m_reports[index] = report;
    // A rejected file has no length of its own (in the window's run its job still comes); with
    // a range a file's length is its part's.
    const double seconds = report.resetsRecord() ? 0.0 : *length;
    m_files[index].durationSeconds = seconds;
    m_totalSeconds += seconds;
    m_files[index].state = FileState::Ready;
    m_changed.notify_all();
}

void BatchRunner::convertFile(int index, ProcessSlot& slot) {
    QString input;
    QString output;
    double duration = 0.0;
    MediaProbe::ProbeReport report;
    {
        std::lock_guard lock(m_mutex);
        input = m_files[index].input;
        output = m_files[index].output;
        duration = m_files[index].durationSeconds;
        report = m_reports[index];
    }
    const auto ended = [&](FileState state, const QString& reason,
                           const std::optional<conversion::JobOutcome>& outcome) {
        end(index, state, reason);
        if (m_observer) {
            FileStatus status;
            {
                std::lock_guard lock(m_mutex);
                status = m_files[index];
            }
            m_observer->fileEnded(index, status, outcome);
            if (state != FileState::Cancelled)
                m_accumSeconds += duration;
        }
    };

    // The record the job starts from: the probe's length, or the reset record of a rejected
    // probe (whose job runs on "-" in the window's run).
    const CurrentVideoRecord record = conversion::probedRecord(m_profile, input, report);
    if (m_observer) {
        const QString problem = m_observer->fileStarting(index, report, record, output);
        if (m_cancelled.load()) {
            ended(FileState::Cancelled, QString(), std::nullopt);
            return;
        }
        if (!problem.isEmpty()) {
            ended(FileState::Failed, problem, std::nullopt);
            return;
        }
    }

    const conversion::GainMeasurement gain =
        conversion::measureNormalisationGain(m_bin, m_profile, record.inputFile, &slot);
    if (m_cancelled.load() || gain.cancelled) {
        ended(FileState::Cancelled, QString(), std::nullopt);
        return;
    }
    if (m_observer && m_profile.normalizeAudio == 1)
        m_observer->gainMeasured(index, gain);

    setState(index, FileState::Converting);
    // The window's run gives the job the whole run's times, so that its values are the run's.
    conversion::JobInput jobInput =
        oneAtATime() ? conversion::preparedJobInput(m_bin, m_profile, record, output,
                                                    m_accumSeconds, m_totalSeconds, gain.gainDb)
                     : conversion::preparedJobInput(
                           m_bin, m_profile, m_range.trims() ? trimmed(record, duration) : record,
                           output, 0.0, duration, gain.gainDb);
    if (m_range.trims()) {
        jobInput.rangeStart = m_range.start;
        jobInput.rangeLength = m_range.duration.value_or(0.0);
    }
    conversion::JobHooks hooks;
    hooks.slot = &slot;
    hooks.progress = [this, index, &slot, &jobInput](double value) {
        // A cancel that came while the job was starting found nothing in the slot; the job's
        // first value is the first moment it can be reached.
        if (m_cancelled.load() && slot.terminateHeld())
            return;
        {
            // The end steps' 0.0 (and a cancelled job's) would take the file back to its start.
            std::lock_guard lock(m_mutex);
            FileStatus& f = m_files[index];
            f.fraction = std::max(f.fraction, fileFraction(jobInput, value));
        }
        if (m_observer)
            m_observer->progress(value);
    };
    if (!oneAtATime()) {
        // The pauses give a progress bar time to show 100; nothing here waits for them.
        hooks.pause = [](int) {};
        hooks.log = [](const QString&) {};
    } else {
        // One bar for the whole run: a file's 100 and 0 would read as the run's end.
        hooks.endSteps = false;
    }
    const std::optional<conversion::JobOutcome> outcome =
        conversion::runJobForFormat(m_profile.outputFormat, jobInput, hooks);

    if (!outcome) {
        ended(FileState::Failed,
              QStringLiteral("no job for output format %1").arg(m_profile.outputFormat),
              std::nullopt);
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_files[index].outputBegun = outcome->ran;
        m_files[index].note = outcome->note;
        m_files[index].leftOvers = outcome->leftOvers;
    }
    if (outcome->finished())
        ended(FileState::Converted, QString(), outcome);
    else if (outcome->cancelled() || m_cancelled.load())
        ended(FileState::Cancelled, QString(), outcome);
    else
        ended(FileState::Failed, outcome->reason, outcome);
}

}  // namespace batch
