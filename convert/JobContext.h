// What every conversion job does alike with its hooks: the defaults of the hooks a caller left
// empty, the progress reports and the common outcomes. Private to the jobs.
#pragma once

#include "common/SafeFiles.h"
#include "convert/JobTypes.h"

namespace conversion::detail {

class JobContext {
public:
    explicit JobContext(const JobHooks& hooks);
    JobContext(const JobContext&) = delete;
    JobContext& operator=(const JobContext&) = delete;

    ProcessSlot& slot() { return *m_slot; }

    // A value of the running job, given only while the slot still holds `process`, followed by
    // the caller's event processing.
    void reportRunning(const FfmpegProcess* process, double value);
    // A value of the end steps (100.0, 0.0), and their pause; neither when the caller shows
    // the end steps itself.
    void reportEnd(double value);
    void pause(int milliseconds);
    void log(const QString& line) const;

    JobOutcome cancelled(const QString& outfile, qint64 framesWritten = 0);
    JobOutcome failed(const QString& reason, qint64 framesWritten = 0);
    JobOutcome finished(const QString& outfile, qint64 framesWritten = 0);

private:
    void report(double value);

    const JobHooks& m_hooks;
    ProcessSlot m_ownSlot;
    ProcessSlot* m_slot;
    bool m_reported = false;
};

// A refusal: nothing ran. The reason is also printed through the hooks' log.
JobOutcome refusal(const JobHooks& hooks, const QString& reason);

// The refusal for an output that names the input, or nothing.
std::optional<JobOutcome> refuseOutputIsInput(const JobInput& input, const JobHooks& hooks);

// The refusal for an output that exists and is not a regular file (a FIFO would hold the job
// up until something reads it, a device would take the output), or nothing. A link to a regular
// file counts as one.
std::optional<JobOutcome> refuseNonRegularOutput(const JobInput& input, const JobHooks& hooks);

// Creates the temporary file the job writes (in place of the output), or the refusal: an
// existing output that takes no write, a folder where no file can be made.
std::optional<JobOutcome> refuseUnwritableOutput(const JobInput& input, const JobHooks& hooks,
                                                 safefiles::TemporaryOutput& temporary);

// The temporary files of earlier runs onto the output that were left behind, each named in a
// diagnostic line.
QStringList leftOversBeside(const JobInput& input, const safefiles::TemporaryOutput& temporary,
                            const JobHooks& hooks);

}  // namespace conversion::detail
