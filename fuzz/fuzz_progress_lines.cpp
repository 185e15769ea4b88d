// An AVI or MP4 job's reading of FFmpeg's merged output, line by line as the pipe reader hands
// it over: the progress value of every line with a "time=" field, and the watch that keeps the
// run's last message, its report of a failed write and whether an output video stream was
// described.
#include "FuzzSupport.h"

#include "convert/ConversionJob.h"
#include "convert/FileJob.h"

#include <cmath>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietDiagnostics();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const conversion::JobInput job = [] {
        ProfileSnapshot profile;
        profile.TVTypeOption = TVType::Plus;
        profile.outputFormat = OutputFormat::AVI;
        profile = calculatedVideoData(profile);
        return conversion::fileJobInput(QStringLiteral("ffmpeg"), profile,
                                        QStringLiteral("/videos/clip.mp4"),
                                        QStringLiteral("/videos/clip.avi"), 12.5, 0.0);
    }();
    conversion::OutputWatch watch(job);
    for (const QByteArray& raw : fuzz::pipeLines(fuzz::bytes(data, size))) {
        // As the job decodes it.
        const QString line = QString::fromLocal8Bit(raw);
        watch.see(line);
        if (const std::optional<double> value = conversion::progressOfLine(job, line))
            FUZZ_CHECK(!std::isnan(*value));
    }
    (void)watch.lastMessage();
    (void)watch.outputHasVideo();
    (void)watch.writeError();
    return 0;
}
