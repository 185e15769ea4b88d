#include "convert/FileJob.h"

#include "ffmpeg/MediaProbe.h"

namespace conversion {

double normalisationGain(double peakDb) {
    return (0.0 - peakDb) * 0.95;
}

GainMeasurement measureNormalisationGain(const QString& ffmpegBin, const ProfileSnapshot& profile,
                                         const QString& infile, ProcessSlot* slot) {
    GainMeasurement result;
    if (profile.normalizeAudio != 1)
        return result;
    const MediaProbe::PeakRun run =
        MediaProbe::runPeakMeasurement(ffmpegBin, infile, /*afterResample=*/true, slot);
    result.started = run.started;
    result.error = run.error;
    result.gainDb = normalisationGain(run.peakDb);
    return result;
}

JobInput fileJobInput(const QString& ffmpegBin, const ProfileSnapshot& profile,
                      const QString& infile, const QString& outfile, double durationSeconds,
                      double volumeAdjust) {
    CurrentVideoRecord record;
    // What the probe writes.
    record.inputFile = infile;
    record.durationSeconds = durationSeconds;
    // reloadVideoSettings for this file.
    reloadVideoRecord(record, profile);
    // What the controller writes before it starts a single-file job.
    record.outputFile = outfile;
    record.volumeAdjust = volumeAdjust;
    record.totalTime = durationSeconds;
    record.accumTime = 0.0;
    return JobInput::fromRecord(ffmpegBin, profile, record, record.inputFile, record.outputFile,
                                record.inputVidFrameBytes, record.outputVidFrameBytes);
}

}  // namespace conversion
