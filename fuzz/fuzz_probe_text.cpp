// The media probe's reading of FFmpeg's description of an input: the verdict and the length,
// and what the video info makes of that length (the record's derived values, the size estimate,
// the preview's seek time).
#include "FuzzSupport.h"

#include "common/FfmpegProcess.h"
#include "ffmpeg/MediaProbe.h"
#include "ffmpeg/PreviewFormat.h"
#include "profile/VideoOutputSettings.h"

#include <cmath>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietDiagnostics();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::PathAndText input = fuzz::pathAndText(fuzz::bytes(data, size));
    // As the probe run hands it over: the whole error output, invalid UTF-8 replaced.
    const QString text = decodeUtf8Lossy(input.text);
    const MediaProbe::ProbeOutcome outcome = MediaProbe::readProbeText(text, input.path);
    if (outcome.verdict != MediaProbe::ProbeVerdict::Duration)
        return 0;

    FUZZ_CHECK(std::isfinite(outcome.durationSeconds) && outcome.durationSeconds >= 0.0);
    // hours:minutes:seconds, the hours with at least two digits.
    const QString& shown = outcome.durationString;
    FUZZ_CHECK(shown.size() >= 8 && shown[shown.size() - 3] == u':' &&
               shown[shown.size() - 6] == u':');

    ProfileSnapshot profile;
    profile.TVTypeOption = TVType::Plus;
    profile.outputFormat = OutputFormat::AVI;
    profile = calculatedVideoData(profile);
    CurrentVideoRecord record;
    record.durationSeconds = outcome.durationSeconds;
    record.durationString = outcome.durationString;
    reloadVideoRecord(record, profile);
    FUZZ_CHECK(!outputSizeText(record.outputSize).isEmpty());
    FUZZ_CHECK(!previewTimeText(record.durationSeconds).isEmpty());
    return 0;
}
