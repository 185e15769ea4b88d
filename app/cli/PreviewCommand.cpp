// vidlet-convert preview: the picture the window's preview shows for a file and a profile, as a
// PNG file, through the window's own preview list (from the middle unless a time is given). With
// the RVF format the picture is instead the first frame of the RVF picture run from that time,
// reduced as the writer reduces it and decoded as inspect decodes it: what the device shows.
// A sheet puts the three scaling modes side by side.
#include "app/cli/Commands.h"
#include "app/cli/FfmpegLookup.h"
#include "app/cli/RvfExport.h"
#include "app/cli/RvfReader.h"
#include "app/cli/ShownText.h"
#include "common/Console.h"
#include "common/FfmpegProcess.h"
#include "common/Resources.h"
#include "common/SafeFiles.h"
#include "convert/ConversionJob.h"
#include "convert/RvfWriter.h"
#include "ffmpeg/FFMPEGCommands.h"
#include "ffmpeg/MediaProbe.h"
#include "ffmpeg/PreviewFormat.h"
#include "ffmpeg/PreviewGrab.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>

namespace {

// The gap between the pictures of a sheet, in pixels; black.
constexpr int kSheetGap = 8;

// The sheet's order, left to right.
constexpr int kSheetModes[3] = {ScalingMode::Contain, ScalingMode::Cover, ScalingMode::Fill};

void print(const QString& text) {
    const QByteArray bytes = console::encode(text + u'\n');
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

// The pixels may be used only when problem is empty. The functions that make a picture report
// failure through that text, and doubled, sheetOf and writePng do not look at it.
struct Picture {
    int width = 0;
    int height = 0;
    QByteArray rgb;  // width x height RGB triplets
    QString problem;
};

// Each pixel as a square of two by two.
Picture doubled(const Picture& in) {
    Picture out;
    out.width = in.width * 2;
    out.height = in.height * 2;
    // The cast comes first so that the whole product is computed in qsizetype and not in int.
    out.rgb.resize(qsizetype(out.width) * out.height * 3);
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            // Halving the coordinates as integers sends output pixels (2,2), (3,2), (2,3) and
            // (3,3) all to source pixel (1,1).
            const char* from = in.rgb.constData() + (qsizetype(y / 2) * in.width + x / 2) * 3;
            char* to = out.rgb.data() + (qsizetype(y) * out.width + x) * 3;
            to[0] = from[0];
            to[1] = from[1];
            to[2] = from[2];
        }
    }
    return out;
}

// The scaling mode is left out and passed separately, so a sheet can use one request for all its
// pictures.
struct PreviewRequest {
    QString ffmpeg;
    ProfileSnapshot profile;
    QString input;
    double seconds = 0.0;  // where the picture is taken
    QString timeText;      // the same, as FFmpeg is given it
    // The two paths treat this differently: the window's preview is rendered by FFmpeg at the
    // larger size, while an RVF picture is enlarged after decoding, and only for a value of 2.
    int scale = 1;
};

// The window's preview list for a scaling mode, at the device's size times the scale.
Picture previewPicture(const PreviewRequest& request, int scalingMode) {
    Picture picture;
    picture.width = request.profile.outputWidth * request.scale;
    picture.height = request.profile.outputHeight * request.scale;
    const QString scale = FFMPEGCommands::scaleFilter(scalingMode, picture.width, picture.height);
    const QStringList args = FFMPEGCommands::getPreviewFrameCommand(
        request.ffmpeg, request.timeText, scale, request.input);
    PreviewGrab grab = grabPreviewFrame(args, picture.width, picture.height, request.input);
    if (grab.status == PreviewGrab::Status::Failed && grab.started) {
        // A time after the start of the last frame gives none: what shows there is that frame.
        if (const std::optional<double> last =
                lastFrameStart(request.ffmpeg, request.input, request.seconds))
            grab = grabPreviewFrame(
                FFMPEGCommands::getPreviewFrameCommand(
                    request.ffmpeg, FFMPEGCommands::timeText(*last), scale, request.input),
                picture.width, picture.height, request.input);
    }
    if (grab.status != PreviewGrab::Status::Grabbed)
        picture.problem = grab.problem.isEmpty() ? QStringLiteral("no picture") : grab.problem;
    picture.rgb = grab.rgb;
    return picture;
}

// The first record's frame of an RVF conversion that starts at the request's time, as the
// device shows it.
Picture rvfPicture(const PreviewRequest& request, int scalingMode) {
    const ProfileSnapshot& p = request.profile;
    Picture picture;
    picture.width = p.outputWidth;
    picture.height = p.outputHeight;

    const qint64 frameBytes = qint64(p.outputWidth) * p.outputHeight * 2;
    QByteArray frame(frameBytes, Qt::Uninitialized);
    // The RVF job's picture list with the range a conversion with --start of this time runs;
    // its first frame is used (FFmpeg would go on).
    const auto read = [&](double start) -> std::optional<qint64> {
        FFMPEGCommands::InputRange range;
        range.start = start;
        const QStringList args = FFMPEGCommands::rvfVideoCommand(
            request.ffmpeg, request.input, p.outputFrameRate,
            FFMPEGCommands::scaleFilter(scalingMode, p.outputWidth, p.outputHeight), range);
        FfmpegProcess ffmpeg;
        if (!ffmpeg.start(args, Streams::rvfVideo(frameBytes))) {
            picture.problem =
                QStringLiteral("FFmpeg could not be started (%1)").arg(ffmpeg.errorString());
            return std::nullopt;
        }
        const qint64 got = ffmpeg.readBlock(frame.data(), frameBytes);
        ffmpeg.finish();
        return got;
    };
    std::optional<qint64> got = read(request.seconds);
    if (!got)
        return picture;
    if (*got < frameBytes) {
        // A time after the start of the last frame gives none: what shows there is that frame.
        if (const std::optional<double> last =
                lastFrameStart(request.ffmpeg, request.input, request.seconds)) {
            got = read(*last);
            if (!got)
                return picture;
        }
    }
    if (*got < frameBytes) {
        picture.problem = QStringLiteral("FFmpeg delivered %1 of %2 bytes for %3")
                              .arg(*got)
                              .arg(frameBytes)
                              .arg(escapedControls(request.input));
        return picture;
    }
    const bool eightBit = p.videoBitDepth == 8;
    if (eightBit) {
        QByteArray reduced(frameBytes / 2, Qt::Uninitialized);
        rvf::reducePixels(frame.constData(), reduced.data(), frameBytes / 2);
        frame = reduced;
    }
    const rvf::FileLayout layout = rvf::fileLayout(p.TVTypeOption, eightBit ? 8 : 16, false);
    picture.rgb = rvf::frameToRgb(frame, layout);
    return request.scale == 2 ? doubled(picture) : picture;
}

// The mode is a parameter and not read from the profile, because a sheet asks for modes the
// profile does not have set.
Picture pictureFor(const PreviewRequest& request, int scalingMode) {
    return request.profile.outputFormat == OutputFormat::RVF ? rvfPicture(request, scalingMode)
                                                             : previewPicture(request, scalingMode);
}

// The pictures side by side, kSheetGap black pixels between them.
Picture sheetOf(const QList<Picture>& pictures) {
    Picture sheet;
    // The list must not be empty, and the pictures must share one height: the first one's height
    // sizes the whole sheet. runPreview meets this by making them all from one request.
    sheet.height = pictures.first().height;
    sheet.width = 0;
    for (const Picture& p : pictures)
        sheet.width += p.width;
    // Gaps lie only between pictures: three of 160 pixels give 480 + 2 * 8 = 496.
    sheet.width += kSheetGap * int(pictures.size() - 1);
    // Filling with zeros makes the gaps black, so they need no drawing of their own.
    sheet.rgb = QByteArray(qsizetype(sheet.width) * sheet.height * 3, '\0');
    int left = 0;
    for (const Picture& p : pictures) {
        // Rows are copied one by one because a sheet row is longer than a picture row. With
        // pictures 160 wide, the second starts at left = 168 in each row.
        for (int y = 0; y < p.height; ++y)
            std::copy_n(p.rgb.constData() + qsizetype(y) * p.width * 3, p.width * 3,
                        sheet.rgb.data() + (qsizetype(y) * sheet.width + left) * 3);
        left += p.width + kSheetGap;
    }
    return sheet;
}

bool writePng(const QString& path, const Picture& picture) {
    QString error;
    if (!rvf::writePngFile(path, rvf::imageOfRgb(picture.width, picture.height, picture.rgb),
                           error)) {
        printError(QStringLiteral("cannot write %1: %2").arg(escapedControls(path), error));
        return false;
    }
    return true;
}

}  // namespace

int runPreview(const batch::PreviewOptions& options, const QString& applicationFolder) {
    // A copy, because the format may be filled in below. An explicit format or a settings file
    // keeps --bits from choosing RVF.
    batch::ProfileChoices choices = options.choices;
    // --bits asks for the RVF picture.
    if (choices.bitDepth && !choices.outputFormat && choices.settingsFile.isEmpty())
        choices.outputFormat = OutputFormat::RVF;
    const batch::ProfileChoice choice = batch::chooseProfile(choices);
    if (!choice.ok()) {
        printError(choice.error);
        return batch::ExitStatus::Usage;
    }
    for (const QString& output : {options.png, options.sheet}) {
        if (!output.isEmpty() && conversion::namesSameFile(output, options.input)) {
            printError(QStringLiteral("%1 is the video itself").arg(escapedControls(output)));
            return batch::ExitStatus::Usage;
        }
    }
    if (!options.png.isEmpty() && !options.sheet.isEmpty() &&
        QFileInfo(options.png).absoluteFilePath() == QFileInfo(options.sheet).absoluteFilePath()) {
        printError(QStringLiteral("--png and --sheet name the same file"));
        return batch::ExitStatus::Usage;
    }
    // Comes after the usage checks, so a wrong command line is reported as such even where FFmpeg
    // is absent. It also has to precede the next read of FFMPEG_BIN, which it sets.
    if (!useToolFfmpeg(applicationFolder))
        return batch::ExitStatus::Failure;
    const QString ffmpeg = FFMPEG_BIN;

    PreviewRequest request;
    request.ffmpeg = ffmpeg;
    request.profile = choice.profile;
    request.input = options.input;
    request.scale = options.scale;
    const ProfileSnapshot& p = request.profile;

    // The RGB size of a picture at twice the device's width and height: 160 x 120 gives 320 * 240
    // * 3 = 230400 bytes. Starting with a qint64 keeps the product out of int.
    const qint64 fallbackBuffer = qint64(p.outputWidth) * 2 * p.outputHeight * 2 * 3;
    const MediaProbe::ProbeReport report =
        MediaProbe::probeVideo(ffmpeg, options.input, fallbackBuffer);
    // Stops here because the time checks below need a usable length. The specific reason is
    // preferred, with the general status text when there is none.
    if (report.resetsRecord()) {
        printError(QStringLiteral("%1: %2").arg(
            escapedControls(options.input),
            escapedControls(report.reason.isEmpty() ? report.statusText : report.reason)));
        return batch::ExitStatus::Failure;
    }
    if (options.at) {
        // Negating the comparison also rejects a length that is not a number. The end itself is
        // out of range: 60 is refused for a video of 60 s, as no frame starts there.
        if (!(*options.at < report.durationSeconds)) {
            printError(QStringLiteral("--at %1 s is not before the end of %2 (%3 s long)")
                           .arg(FFMPEGCommands::timeText(*options.at),
                                escapedControls(options.input),
                                FFMPEGCommands::timeText(report.durationSeconds)));
            return batch::ExitStatus::Failure;
        }
        request.seconds = *options.at;
        request.timeText = FFMPEGCommands::timeText(request.seconds);
    } else {
        // The window's time: the whole seconds of half the length.
        request.seconds = std::floor(report.durationSeconds / 2.0);
        // Outside RVF the text is made from the full length by the window's own function. The
        // seconds then serve only the printed line, so both must name the same moment.
        request.timeText = p.outputFormat == OutputFormat::RVF
                               ? FFMPEGCommands::timeText(request.seconds)
                               : previewTimeText(report.durationSeconds);
    }
    const QString kind = p.outputFormat == OutputFormat::RVF
                             ? QStringLiteral("as Vidlet shows %1-bit RVF").arg(p.videoBitDepth)
                             : QStringLiteral("the window's preview");

    if (!options.png.isEmpty()) {
        // A single picture uses the profile's own scaling mode, whereas the sheet below ignores it
        // and goes through its fixed three.
        const Picture picture = pictureFor(request, p.videoWindowOption);
        if (!picture.problem.isEmpty()) {
            printError(picture.problem);
            return batch::ExitStatus::Failure;
        }
        if (!writePng(options.png, picture))
            return batch::ExitStatus::Failure;
        print(QStringLiteral("Picture: %1 (%2 at %3 s, %4, %5 x %6)")
                  .arg(escapedControls(options.png), kind,
                       FFMPEGCommands::timeText(request.seconds), scalingLabel(p.videoWindowOption))
                  .arg(picture.width)
                  .arg(picture.height));
    }
    // Runs after the single picture, so a failure here leaves an already written --png file in
    // place.
    if (!options.sheet.isEmpty()) {
        QList<Picture> pictures;
        QStringList labels;
        for (const int mode : kSheetModes) {
            // Each mode is a separate FFmpeg run. The sheet is written only after all of them
            // succeed, so one failure means no sheet file.
            Picture picture = pictureFor(request, mode);
            if (!picture.problem.isEmpty()) {
                printError(picture.problem);
                return batch::ExitStatus::Failure;
            }
            pictures << picture;
            labels << scalingLabel(mode);
        }
        const Picture sheet = sheetOf(pictures);
        if (!writePng(options.sheet, sheet))
            return batch::ExitStatus::Failure;
        print(QStringLiteral("Sheet: %1 (%2 at %3 s, %4 x %5)")
                  .arg(escapedControls(options.sheet), kind,
                       FFMPEGCommands::timeText(request.seconds))
                  .arg(sheet.width)
                  .arg(sheet.height));
        print(QStringLiteral("Left to right, %1 px apart: %2")
                  .arg(kSheetGap)
                  .arg(labels.join(QStringLiteral(", "))));
    }
    return batch::ExitStatus::Success;
}
