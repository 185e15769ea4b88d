// The video info refresh (length, size estimate, progress) and the preview frame: one frame
// from the middle of the video, scaled as the conversion will scale it, at twice the device's
// resolution, centred on the canvas. The grab, and a load's probe before it, run on the lane's
// worker; this file holds what the worker runs and how the GUI thread takes its result.
#include "common/Diagnostics.h"
#include "common/Resources.h"
#include "ffmpeg/FFMPEGCommands.h"
#include "ffmpeg/PreviewFormat.h"
#include "ffmpeg/PreviewGrab.h"
#include "source/SourcePreview.h"
#include "source/SourceSelection.h"
#include "source/SplashImages.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QMetaObject>

namespace {

// What a picture on the canvas came from, in its image text: the grab's argument list (a request
// for the same list would grab the same picture again), or for a splash its file.
const QString kGrabText = QStringLiteral("vidlet-grab");
const QString kSplashText = splashImageTextKey();

QString grabKey(const QStringList& args) {
    return args.join(QChar(0));
}

// The grab of one frame and the image built from it; on the worker.
void grabInto(const QStringList& args, int width, int height, const QString& inputFile,
              ProcessSlot& slot, std::optional<QImage>& picture, QString& problem, bool& stopped) {
    const PreviewGrab grab = grabPreviewFrame(args, width, height, inputFile, &slot);
    if (grab.status == PreviewGrab::Status::Stopped) {
        stopped = true;
        return;
    }
    if (grab.status != PreviewGrab::Status::Grabbed) {
        problem = grab.problem;
        return;
    }
    // The image is built in memory: the header, then exactly one frame of rgb24 bytes.
    QImage frame;
    if (!frame.loadFromData(ppmHeader(width, height) + grab.rgb, "PPM") ||
        frame.size() != QSize(width, height)) {
        problem = QStringLiteral("the image could not be built");
        return;
    }
    frame.setText(kGrabText, grabKey(args));
    picture = frame;
}

QString tooLargeText(int width, int height) {
    return QStringLiteral("%1 x %2 is too large for a picture").arg(width).arg(height);
}

}  // namespace

QString SourceSelection::getScaleCommand(int width, int height) const {
    return FFMPEGCommands::scaleFilter(m_state.profile().videoWindowOption, width, height);
}

void SourceSelection::displayVidData() {
    const CurrentVideoRecord& record = m_state.record();
    Q_EMIT videoInfoChanged(record.durationString, outputSizeText(record.outputSize));
    Q_EMIT progressChanged(0.0);
    displayPreviewFrame();
}

void SourceSelection::displayPreviewFrame() {
    // Every request supersedes the older previews, also one that grabs nothing: the picture
    // of an older request would come in after it.
    ++m_previewRequest;
    supersedePreview();

    const CurrentVideoRecord& record = m_state.record();
    if (!(record.durationSeconds > 0.0))
        return;
    // A load that runs or waits brings its own picture; it sees this request and asks anew. A
    // directory step ends with a request of its own.
    if (sourcePending())
        return;
    const ProfileSnapshot profile = m_state.profile();
    const std::optional<PreviewCommand> command =
        previewCommand(FFMPEG_BIN, profile.videoWindowOption, profile.outputWidth,
                       profile.outputHeight, record.durationSeconds, record.inputFile);
    if (!command) {
        if (profile.outputWidth > 0 && profile.outputHeight > 0)
            diag(QStringLiteral("Preview frame: %1; the picture stays")
                     .arg(tooLargeText(profile.outputWidth, profile.outputHeight)));
        return;
    }
    Job job;
    job.kind = Job::Preview;
    job.previewRequest = m_previewRequest;
    job.fileName = record.inputFile;
    job.width = command->size.width();
    job.height = command->size.height();
    job.args = command->args;
    // The picture on the canvas is this list's already (a change that leaves the preview as it
    // is, such as the format or the appearance): nothing to grab, and the request has ended.
    if (m_image.text(kGrabText) == grabKey(job.args)) {
        QMetaObject::invokeMethod(
            this, [this] { Q_EMIT previewSettled(); }, Qt::QueuedConnection);
        return;
    }
    requestPreview(job);
}

SourceSelection::JobResult SourceSelection::runJob(const Job& job, ProcessSlot& slot) {
    JobResult r;
    r.job = job;
    if (job.kind == Job::Preview) {
        grabInto(job.args, job.width, job.height, job.fileName, slot, r.picture, r.problem,
                 r.stopped);
        return r;
    }
    if (job.fileName.isEmpty())
        return r;
    const QString bin = job.args.value(0);
    // The fallback's read buffer: one preview frame of the profile.
    const qint64 fallbackBuffer =
        qint64(job.profile.outputWidth) * 2 * job.profile.outputHeight * 2 * 3;
    r.report = MediaProbe::probeVideo(bin, job.fileName, fallbackBuffer, &slot);
    r.probed = true;
    if (!r.report.setsDuration() || !(r.report.durationSeconds > 0.0))
        return r;
    const ProfileSnapshot profile = calculatedVideoData(job.profile);
    const std::optional<PreviewCommand> command =
        previewCommand(bin, profile.videoWindowOption, profile.outputWidth, profile.outputHeight,
                       r.report.durationSeconds, job.fileName);
    if (!command) {
        r.problem = tooLargeText(profile.outputWidth, profile.outputHeight);
        return r;
    }
    grabInto(command->args, command->size.width(), command->size.height(), job.fileName, slot,
             r.picture, r.problem, r.stopped);
    return r;
}

void SourceSelection::applyPreview(const JobResult& result) {
    if (result.job.previewRequest == m_previewRequest) {
        if (result.picture)
            showPicture(*result.picture);
        else if (!result.stopped && !result.problem.isEmpty())
            diag(QStringLiteral("Preview frame: %1; the picture stays").arg(result.problem));
    }
    Q_EMIT previewSettled();
}

void SourceSelection::showPreviewImage(const QByteArray& ppm) {
    ++m_previewRequest;
    supersedePreview();
    QImage frame;
    if (!frame.loadFromData(ppm, "PPM")) {
        diag(QStringLiteral("Preview frame: the image could not be built; the picture stays"));
        return;
    }
    showPicture(frame);
}

void SourceSelection::showPicture(const QImage& frame) {
    m_image = frame;
    PreviewFrame->canvas()->setPicture(
        m_image, centredOffset(PreviewFrame->canvas()->size(), m_image.size()));
}

bool SourceSelection::previewShown() const {
    return !m_image.isNull() && m_image.text(kSplashText).isEmpty();
}

void SourceSelection::drawSplash(const QString& appearanceText) {
    m_splashAppearance = appearanceText;
    const QString path = splashPath(appearanceText);
    QImage splash = decodedSplash(path);
    if (splash.isNull()) {
        diag(QStringLiteral("Splash image missing: ") + path);
        // The copy built into the program.
        splash = QImage(QStringLiteral(":/splash/") + QFileInfo(path).fileName());
        splash.setText(kSplashText, path);
    }
    m_image = splash;
#ifdef Q_OS_MACOS
    const QPoint corner(3, 2);
#else
    const QPoint corner(0, 0);
#endif
    PreviewFrame->canvas()->setPicture(m_image, corner);
}
