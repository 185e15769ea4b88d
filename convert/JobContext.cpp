// What every job does alike with its hooks.
#include "convert/JobContext.h"

#include "common/Diagnostics.h"
#include "common/SafeFiles.h"

#include <QFileInfo>
#include <QThread>

namespace conversion {

namespace detail {

// The hooks are kept by reference, so they must outlive the context. Without a caller's slot,
// m_slot points at this object's own member, which a plain copy would leave pointing into the
// original.
JobContext::JobContext(const JobHooks& hooks)
    : m_hooks(hooks), m_slot(hooks.slot ? hooks.slot : &m_ownSlot) {
}

void JobContext::report(double value) {
    // Noted even when there is no progress hook; cancelled() reads it to decide whether a last 0.0
    // is due.
    m_reported = true;
    if (m_hooks.progress)
        m_hooks.progress(value);
}

void JobContext::reportRunning(const FfmpegProcess* process, double value) {
    // Tested before the value goes out, so that a process no longer in the slot reports nothing.
    // The event processing below may itself run a Cancel, so the job has to ask the slot again
    // afterwards.
    if (!m_slot->holds(process))
        return;
    report(value);
    if (m_hooks.processEvents)
        m_hooks.processEvents();
}

void JobContext::reportEnd(double value) {
    if (m_hooks.endSteps)
        report(value);
}

void JobContext::pause(int milliseconds) {
    if (!m_hooks.endSteps)
        return;
    if (m_hooks.pause)
        m_hooks.pause(milliseconds);
    else
        QThread::msleep(ulong(milliseconds));
}

void JobContext::log(const QString& line) const {
    if (m_hooks.log)
        m_hooks.log(line);
    else
        diag(line);
}

JobOutcome JobContext::cancelled(const QString& outfile, qint64 framesWritten) {
    // Goes straight to the hook, not through reportEnd(), so the bar returns to 0.0 even for a
    // caller that turned the end steps off.
    if (m_reported && m_hooks.progress)
        m_hooks.progress(0.0);
    log(QStringLiteral("Conversion cancelled: ") + outfile);
    return {JobStatus::Cancelled, QString(), true, framesWritten, QString(), QStringList()};
}

JobOutcome JobContext::failed(const QString& reason, qint64 framesWritten) {
    log(QStringLiteral("Conversion failed: ") + reason);
    return {JobStatus::Failed, reason, true, framesWritten, QString(), QStringList()};
}

JobOutcome JobContext::finished(const QString& outfile, qint64 framesWritten) {
    log(QStringLiteral("Conversion done: ") + outfile);
    return {JobStatus::Finished, QString(), true, framesWritten, QString(), QStringList()};
}

// A free function, since jobs refuse before they build a JobContext; hence the log fallback is
// repeated here. The third field, ran, is false, unlike in failed().
JobOutcome refusal(const JobHooks& hooks, const QString& reason) {
    const QString line = QStringLiteral("Conversion not started: ") + reason;
    if (hooks.log)
        hooks.log(line);
    else
        diag(line);
    return {JobStatus::Failed, reason, false, 0, QString(), QStringList()};
}

std::optional<JobOutcome> refuseOutputIsInput(const JobInput& input, const JobHooks& hooks) {
    // An output that does not exist yet never matches, so a new name passes.
    if (!namesSameFile(input.infile, input.outfile))
        return std::nullopt;
    return refusal(hooks,
                   QStringLiteral("the output file is the input file itself: ") + input.outfile);
}

std::optional<JobOutcome> refuseUnwritableOutput(const JobInput& input, const JobHooks& hooks,
                                                 safefiles::TemporaryOutput& temporary) {
    // A file that is there must take a write, as it would without the rename: a read-only file
    // in a folder open to writing is not replaced. Tested without changing it.
    QString error;
    // The open below must follow refuseNonRegularOutput(), as opening a FIFO could block. The
    // false asks for an open that leaves the content alone.
    if (QFileInfo::exists(input.outfile)) {
        QFile file(input.outfile);
        if (!safefiles::openForWriting(file, false, error))
            return refusal(hooks, QStringLiteral("cannot create %1: %2").arg(input.outfile, error));
        file.close();
    }
    // Created last, so a refused output leaves no temporary file behind.
    if (!temporary.create(input.outfile, error))
        return refusal(hooks, QStringLiteral("cannot create %1: %2").arg(input.outfile, error));
    return std::nullopt;
}

QStringList leftOversBeside(const JobInput& input, const safefiles::TemporaryOutput& temporary,
                            const JobHooks& hooks) {
    QStringList leftOvers = safefiles::leftOverTemporaries(input.outfile);
    // This job's own temporary already exists by now and would otherwise be reported as left over.
    leftOvers.removeAll(temporary.path());
    for (const QString& left : std::as_const(leftOvers)) {
        const QString line = QStringLiteral("Left over from an earlier conversion: ") + left;
        if (hooks.log)
            hooks.log(line);
        else
            diag(line);
    }
    return leftOvers;
}

std::optional<JobOutcome> refuseNonRegularOutput(const JobInput& input, const JobHooks& hooks) {
    if (!safefiles::outputProblem(input.outfile))
        return std::nullopt;
    return refusal(
        hooks, QStringLiteral("the output %1 exists and is not a regular file").arg(input.outfile));
}

}  // namespace detail

}  // namespace conversion
