// The conversion jobs as the window runs them, their progress, and the convert and cancel
// actions.
#include "app/Diagnostics.h"
#include "app/Resources.h"
#include "app/VidletConverter.h"
#include "convert/ConversionJob.h"
#include "convert/RvfWriter.h"

#include <QCoreApplication>

conversion::JobInput VidletConverter::conversionJobInput(const QString& infile,
                                                         const QString& outfile,
                                                         qint64 inVidFrameBytes,
                                                         qint64 outVidFrameBytes) const {
    return conversion::JobInput::fromRecord(FFMPEG_BIN, VideoOutputSettings.snapshot(),
                                            video.snapshot(), infile, outfile, inVidFrameBytes,
                                            outVidFrameBytes);
}

conversion::JobHooks VidletConverter::conversionJobHooks() {
    conversion::JobHooks hooks;
    hooks.slot = &vidPipe;
    // setProgressBarVar hands the value to the GUI thread when called from elsewhere.
    hooks.progress = [this](double value) { setProgressBarVar(value); };
    // On the GUI thread (a directory conversion) nothing else would paint the window or let
    // Cancel act; on the worker the GUI thread's own event loop runs. Decided per call, so the
    // hooks may be built on one thread and used on another.
    hooks.processEvents = [this] {
        if (QThread::currentThread() == thread())
            QCoreApplication::processEvents();
    };
    hooks.log = [](const QString& line) { diag(line); };
    return hooks;
}

conversion::JobOutcome VidletConverter::convertAVI(const QString& infile, const QString& outfile,
                                                   qint64 inVidFrameBytes,
                                                   qint64 outVidFrameBytes) {
    return conversion::runAVIJob(
        conversionJobInput(infile, outfile, inVidFrameBytes, outVidFrameBytes),
        conversionJobHooks());
}

conversion::JobOutcome VidletConverter::convertMP4(const QString& infile, const QString& outfile,
                                                   qint64 inVidFrameBytes,
                                                   qint64 outVidFrameBytes) {
    return conversion::runMP4Job(
        conversionJobInput(infile, outfile, inVidFrameBytes, outVidFrameBytes),
        conversionJobHooks());
}

conversion::JobOutcome VidletConverter::convertRVF(const QString& infile, const QString& outfile,
                                                   qint64 inVidFrameBytes,
                                                   qint64 outVidFrameBytes) {
    return conversion::runRVFJob(
        conversionJobInput(infile, outfile, inVidFrameBytes, outVidFrameBytes),
        conversionJobHooks());
}

void VidletConverter::updateProgressBarTime(const QString& line) {
    const std::optional<double> value =
        conversion::progressOfLine(conversionJobInput(QString(), QString(), 0, 0), line);
    if (!value)
        return;
    setProgressBarVar(*value);
    if (QThread::currentThread() == thread())
        QCoreApplication::processEvents();
}

void VidletConverter::onConvert() {
}
void VidletConverter::onCancelConvert() {
}
bool VidletConverter::conversionRunning() const {
    return !vidPipe.isEmpty();
}
