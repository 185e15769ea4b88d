/*
 * Derives an output profile's dependent values from its option codes, and a video record's sizes
 * and totals from that profile and a duration. The numbers come from the rows of DeviceTable.h,
 * which also fill the three option lists. Order matters: set the codes, run calculatedVideoData(),
 * then reloadVideoRecord(), because the record reads the derived values. The functions work on
 * their arguments alone and keep no state.
 */
#include "profile/VideoOutputSettings.h"

namespace {
template <typename Row>
constexpr CodeLabel entryOf(const Row& row) {
    // CodeLabel's member order, which differs from the rows': they start with the code.
    return {row.label, row.code, row.name};
}
}  // namespace

const CodeLabel TVTypes[3] = {entryOf(kModels[0]), entryOf(kModels[1]), entryOf(kModels[2])};
const CodeLabel formatTypes[3] = {entryOf(kFormats[0]), entryOf(kFormats[1]), entryOf(kFormats[2])};
const CodeLabel ScalingTypes[3] = {entryOf(kScalings[0]), entryOf(kScalings[1]),
                                   entryOf(kScalings[2])};

// The match is exact and case-sensitive. 0 can mean "not found" because no row of the three tables
// has that code.
int codeForLabel(const CodeLabel (&table)[3], const QString& label) {
    for (const CodeLabel& entry : table) {
        if (label == QLatin1String(entry.label))
            return entry.code;
    }
    return 0;
}

QString scalingLabel(int code) {
    return QLatin1String(scalingOrFill(code).label);
}

ProfileSnapshot calculatedVideoData(const ProfileSnapshot& current) {
    ProfileSnapshot p = current;
    const ModelRow* model = findModel(p.TVTypeOption);
    if (!model)
        return p;  // a TV type outside the table changes nothing
    const int width = model->width;
    const int height = model->height;
    p.outputWidth = width;
    p.outputHeight = height;

    if (p.outputFormat == OutputFormat::AVI) {
        const FormatRow& avi = formatOrAVI(OutputFormat::AVI);
        p.outputFrameRate = avi.frameRate;
        p.outputAudioSampleRate = avi.audioSampleRate;
        p.outputBytesPerSecond = Number::integer(model->aviBytesPerSecond);
    } else if (p.outputFormat == OutputFormat::RVF) {
        const FormatRow& rvf = formatOrAVI(OutputFormat::RVF);
        const double frameRate = rvf.frameRate.value;
        const double audioRate = rvf.audioSampleRate.value;
        p.outputFrameRate = rvf.frameRate;
        p.outputAudioSampleRate = rvf.audioSampleRate;
        // Two bytes per pixel and per audio sample. For Vidlet Plus: 30 * 210 * 135 * 2 = 1701000
        // for the picture, plus 30720 * 2 = 61440 for the sound, gives 1762440. The pixel depth is
        // not consulted, so an 8-bit profile gets the same figure.
        p.outputBytesPerSecond = Number::real(frameRate * width * height * 2 + audioRate * 2);
    } else if (model->takesMP4) {
        // MP4, and every other format code, for the models the MP4 players exist for.
        const FormatRow& mp4 = formatOrAVI(OutputFormat::MP4);
        p.outputFrameRate = mp4.frameRate;
        p.outputAudioSampleRate = mp4.audioSampleRate;
        p.outputBytesPerSecond = Number::real(model->mp4BytesPerSecond);
    }
    // Vidlet Builder with a format other than AVI and RVF keeps its rates.
    return p;
}

// Sets codes only; until calculatedVideoData() runs, the derived values still belong to the
// earlier codes.
void setStartCodes(ProfileSnapshot& profile) {
    profile.TVTypeOption = kModels[0].code;
    profile.videoWindowOption = kScalings[0].code;
    profile.audioEnable = 1;
    profile.videoBitDepth = 16;
    profile.outputFormat = kFormats[0].code;
    profile.normalizeAudio = 1;
}

void reloadVideoRecord(CurrentVideoRecord& record, const ProfileSnapshot& profile) {
    // Widened first, so that the product is not computed in int.
    const qint64 pixels = qint64(profile.outputWidth) * profile.outputHeight;
    record.inputVidFrameBytes = pixels * 2;
    // One byte per pixel at a depth of 8, otherwise two: 28350 or 56700 bytes for a 210 x 135
    // frame.
    record.outputVidFrameBytes = profile.videoBitDepth == 8 ? pixels : pixels * 2;
    record.audioFrameBytes = qint64(ProfileSnapshot::rvfAudioSampleCountPerFrame) * 2;
    // Not rounded, so a fraction of a frame can remain. With 62.5 seconds of AVI for Vidlet Plus
    // this gives 1500 frames and, below, 62.5 * 187500 = 11718750 bytes. Both go stale when the
    // duration or the profile changes, until this runs again.
    record.totalFrames = record.durationSeconds * profile.outputFrameRate.value;
    record.outputSize = record.durationSeconds * profile.outputBytesPerSecond.value;
}

QStringList resetVideoRecord(CurrentVideoRecord& record, const ProfileSnapshot& profile) {
    // The reset comes first because it also zeroes the derived fields. With the duration at 0 the
    // frame count and output size stay 0, while the bytes per frame follow the profile.
    record = CurrentVideoRecord{};
    reloadVideoRecord(record, profile);
    return {QStringLiteral("Duration: ") + realToText(record.durationSeconds),
            profile.outputBytesPerSecond.toText()};
}
