// The peak measurement's reading of FFmpeg's merged output, line by line as the pipe reader
// hands it over: the last "max_volume" line's level, and the normalisation gain the conversion
// takes from it.
#include "FuzzSupport.h"

#include "convert/FileJob.h"
#include "ffmpeg/FFMPEGCommands.h"
#include "ffmpeg/MediaProbe.h"

#include <cmath>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietDiagnostics();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::PathAndText input = fuzz::pathAndText(fuzz::bytes(data, size));
    double peak = 0.0;
    for (const QByteArray& raw : fuzz::pipeLines(input.text)) {
        // As FfmpegProcess::readTextLine decodes it.
        const QString line = QString::fromLocal8Bit(raw);
        if (const std::optional<double> level = MediaProbe::maxVolumeOfLine(line, input.path)) {
            FUZZ_CHECK(std::isfinite(*level));
            peak = *level;
        }
    }
    const double gain = conversion::normalisationGain(peak);
    FUZZ_CHECK(std::isfinite(gain));
    FUZZ_CHECK(!FFMPEGCommands::formatGain(gain).isEmpty());
    return 0;
}
