// The settings file import, and what the window and the command-line tool do with an imported
// profile: the profile refresh, the record's derived values and the size estimate, the export
// of the same profile, and the argument lists and RVF layout of a conversion with it.
//
// Promises checked: a refused file changes nothing; every field set holds the number the file
// gives for its key; a complete import exports a text that imports again to the same profile
// and exports the same text.
#include "FuzzSupport.h"

#include "common/FfmpegProcess.h"
#include "convert/ConversionJob.h"
#include "convert/FileJob.h"
#include "convert/RvfWriter.h"
#include "ffmpeg/FFMPEGCommands.h"
#include "ffmpeg/PreviewFormat.h"
#include "profile/SettingsFile.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The profile's value of the field a key sets, as a number.
double fieldValue(const ProfileSnapshot& p, int index) {
    switch (index) {
        case 0:
            return p.outputFormat;
        case 1:
            return p.videoBitDepth;
        case 2:
            return p.normalizeAudio;
        case 3:
            return p.audioEnable;
        case 4:
            return p.TVTypeOption;
        case 5:
            return p.videoWindowOption;
        case 6:
            return p.outputWidth;
        case 7:
            return p.outputHeight;
        case 8:
            return p.outputFrameRate.value;
        case 9:
            return p.outputAudioSampleRate.value;
        default:
            return p.outputBytesPerSecond.value;
    }
}

// The read buffer a run with this stream set-up reads its pipe through.
void pipeBufferOf(const StreamSetup& setup) {
    const PipeReader reader([](char*, qint64) { return qint64(0); }, setup.readBuffer);
    FUZZ_CHECK(reader.capacity() >= setup.readBuffer);
}

// The preview of a video with the profile: the frame's argument list and the buffers it is
// read into.
void previewWith(const ProfileSnapshot& p) {
    const std::optional<QSize> size = previewFrameSize(p.outputWidth, p.outputHeight);
    if (!size)
        return;
    FUZZ_CHECK(size->width() > 0 && size->height() > 0);
    const QStringList args = FFMPEGCommands::getPreviewFrameCommand(
        QStringLiteral("ffmpeg"), previewTimeText(10.0),
        FFMPEGCommands::scaleFilter(p.videoWindowOption, size->width(), size->height()),
        QStringLiteral("/videos/in.mp4"));
    FUZZ_CHECK(!args.isEmpty());
    const qint64 frameBytes = qint64(size->width()) * size->height() * 3;
    pipeBufferOf(Streams::previewFrame(frameBytes));
    QByteArray ppm = ppmHeader(size->width(), size->height());
    ppm.resize(ppm.size() + frameBytes);
}

// A conversion of a ten-second video with the profile, in each format: what the jobs build
// before FFmpeg runs, and for RVF the buffers the job reads and writes through.
void conversionsWith(const ProfileSnapshot& p) {
    const conversion::JobInput input =
        conversion::fileJobInput(QStringLiteral("ffmpeg"), p, QStringLiteral("/videos/in.mp4"),
                                 QStringLiteral("/videos/out"), 10.0, 2.5);
    FUZZ_CHECK(!conversion::aviArguments(input).isEmpty());
    FUZZ_CHECK(!conversion::mp4Arguments(input).isEmpty());
    const rvf::Layout layout = rvf::layoutOf(input);
    if (rvf::layoutProblem(layout))
        return;
    const QString scale =
        FFMPEGCommands::scaleFilter(p.videoWindowOption, p.outputWidth, p.outputHeight);
    FUZZ_CHECK(
        !FFMPEGCommands::rvfVideoCommand(input.ffmpegBin, input.infile, p.outputFrameRate, scale)
             .isEmpty());
    FUZZ_CHECK(
        !FFMPEGCommands::rvfAudioCommand(input.ffmpegBin, input.infile, p.outputAudioSampleRate)
             .isEmpty());
    pipeBufferOf(Streams::rvfVideo(input.inVidFrameBytes));
    if (layout.audio)
        pipeBufferOf(Streams::rvfAudio(input.audioFrameBytes));
    // writeRecords: a frame, a reduced frame at 8 bits, and a block and a block of zeros.
    const QByteArray frame(layout.inFrameBytes, Qt::Uninitialized);
    const QByteArray reduced(layout.eightBit ? layout.outFrameBytes : 0, Qt::Uninitialized);
    const QByteArray zeros(layout.audio ? layout.audioBlockBytes : 0, '\0');
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietDiagnostics();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray content = fuzz::bytes(data, size);
    // The window's start profile, as an import finds it.
    ProfileSnapshot profile;
    setStartCodes(profile);
    profile = calculatedVideoData(profile);
    const ProfileSnapshot before = profile;

    const SettingsImport result = loadJSONSettings(profile, content);
    const ProfileSnapshot after = profile;
    if (result.status == SettingsImport::Status::Refused) {
        FUZZ_CHECK(result.fieldsSet == 0 && before == after);
        return 0;
    }
    FUZZ_CHECK(result.fieldsSet >= 0 && result.fieldsSet <= settingsKeys().size());

    // Each field set holds the file's number for its key: the same text read as a double.
    const QJsonObject object = QJsonDocument::fromJson(content).object();
    for (int i = 0; i < result.fieldsSet; ++i)
        FUZZ_CHECK(fieldValue(after, i) == object.value(settingsKeys()[i]).toDouble());

    // The window refreshes the profile after a complete import, and any later change of a
    // list does so too, also after an import that stopped half-way; then the video info, the
    // preview and a conversion follow the profile.
    const ProfileSnapshot refreshed = calculatedVideoData(profile);
    CurrentVideoRecord record;
    record.durationSeconds = 10.0;
    reloadVideoRecord(record, refreshed);
    (void)outputSizeText(record.outputSize);
    previewWith(refreshed);
    conversionsWith(refreshed);
    if (result.status != SettingsImport::Status::Complete)
        return 0;
    FUZZ_CHECK(result.fieldsSet == settingsKeys().size());

    // Exported and imported again: the same profile, the same text.
    const QString text = settingsJsonText(refreshed);
    ProfileSnapshot again;
    FUZZ_CHECK(loadJSONSettings(again, text.toUtf8()).status == SettingsImport::Status::Complete);
    FUZZ_CHECK(again == refreshed);
    FUZZ_CHECK(settingsJsonText(again) == text);
    return 0;
}
