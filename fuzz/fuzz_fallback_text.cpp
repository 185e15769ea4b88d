// The decode fallback's reading of FFmpeg's output of a full decode: the "time=" field of its
// last progress report as the length, and the length's hours:minutes:seconds text.
#include "FuzzSupport.h"

#include "common/FfmpegProcess.h"
#include "ffmpeg/MediaProbe.h"
#include "ffmpeg/PreviewFormat.h"

#include <cmath>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietDiagnostics();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::PathAndText input = fuzz::pathAndText(fuzz::bytes(data, size));
    const QString text = decodeUtf8Lossy(input.text);
    const MediaProbe::DecodedDuration decoded = MediaProbe::readFallbackText(text, input.path);
    FUZZ_CHECK(std::isfinite(decoded.durationSeconds));
    FUZZ_CHECK(!decoded.durationString.isEmpty());
    if (!decoded.found) {
        FUZZ_CHECK(decoded.durationSeconds == MediaProbe::kUnknownDurationSeconds);
        FUZZ_CHECK(decoded.durationString == MediaProbe::unknownDurationString());
        return 0;
    }
    FUZZ_CHECK(decoded.durationString == MediaProbe::wholeSecondsText(decoded.durationSeconds));
    FUZZ_CHECK(!previewTimeText(decoded.durationSeconds).isEmpty());
    return 0;
}
