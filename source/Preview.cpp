// The video info refresh (length, size estimate, progress) and the preview frame: one frame
// from the middle of the video, scaled as the conversion will scale it, at twice the device's
// resolution, centred on the canvas.
#include "app/VidletConverter.h"
#include "common/Diagnostics.h"
#include "common/Resources.h"
#include "ffmpeg/FFMPEGCommands.h"
#include "source/PreviewFormat.h"
#include "source/PreviewGrab.h"
#include "source/PreviewWidgets.h"

#include <QLabel>

void VidletConverter::displayVidData() {
    VideoOutputSettings.calculateVideoData();
    const CurrentVideoRecord record = video.snapshot();
    const QString length = record.durationString;
    const QString size = outputSizeText(record.outputSize);
    runOnGui([this, length, size] {
        durationStringField->setText(length);
        outputSizeField->setText(size);
    });
    setProgressBarVar(0.0);
    displayPreviewFrame();
}

void VidletConverter::displayPreviewFrame() {
    const CurrentVideoRecord record = video.snapshot();
    if (!(record.durationSeconds > 0.0))
        return;
    const ProfileSnapshot profile = VideoOutputSettings.snapshot();
    const std::optional<QSize> size = previewFrameSize(profile.outputWidth, profile.outputHeight);
    if (!size) {
        if (profile.outputWidth > 0 && profile.outputHeight > 0)
            diag(QStringLiteral("Preview frame: %1 x %2 is too large for a picture; the picture "
                                "stays")
                     .arg(profile.outputWidth)
                     .arg(profile.outputHeight));
        return;
    }
    const int width = size->width();
    const int height = size->height();

    const QStringList args =
        FFMPEGCommands::getPreviewFrameCommand(FFMPEG_BIN, previewTimeText(record.durationSeconds),
                                               getScaleCommand(width, height), record.inputFile);
    const PreviewGrab grab = grabPreviewFrame(args, width, height, record.inputFile);
    if (grab.status != PreviewGrab::Status::Grabbed) {
        if (!grab.problem.isEmpty())
            diag(QStringLiteral("Preview frame: %1; the picture stays").arg(grab.problem));
        return;
    }
    // The image is built in memory: the header, then exactly one frame of rgb24 bytes.
    const QByteArray ppm = ppmHeader(width, height) + grab.rgb;
    QImage frame;
    if (!frame.loadFromData(ppm, "PPM") || frame.size() != QSize(width, height)) {
        diag(QStringLiteral("Preview frame: the image could not be built; the picture stays"));
        return;
    }
    runOnGui([this, frame] {
        image = frame;
        PreviewThumbnail->setPicture(image, centredOffset(PreviewThumbnail->size(), image.size()));
    });
}
