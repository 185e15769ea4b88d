/*
 * Turns one file and a profile into the input of a conversion job, and measures the gain that
 * brings its audio close to full scale. A probe report becomes a record, and preparedJobInput adds
 * the output, times and gain to it; fileJobInput takes a short way there with a known length. The
 * gain is measured separately and passed in by the caller. Nothing is shared between calls except
 * the process slot through which a measurement can be cancelled.
 */
#include "convert/FileJob.h"

#include "ffmpeg/MediaProbe.h"

namespace conversion {

double normalisationGain(double peakDb) {
    // Subtracting from 0.0 avoids the -0.0 that negating a peak of 0.0 would give. A peak above
    // full scale gives a negative gain: 2.0 becomes -1.9.
    return (0.0 - peakDb) * 0.95;
}

PeakLevel runVolumeDetect(const QString& ffmpegBin, const QString& inputFile, bool afterResample,
                          ProcessSlot* slot) {
    PeakLevel level;
    if (inputFile.size() < 5)
        return level;
    const MediaProbe::PeakRun run =
        MediaProbe::runPeakMeasurement(ffmpegBin, inputFile, afterResample, slot);
    // Set even when FFmpeg could not be started; `started` tells the two apart.
    level.ran = true;
    level.peakDb = run.peakDb;
    level.started = run.started;
    level.error = run.error;
    level.cancelled = run.cancelled;
    return level;
}

GainMeasurement measureNormalisationGain(const QString& ffmpegBin, const ProfileSnapshot& profile,
                                         const QString& infile, ProcessSlot* slot) {
    GainMeasurement result;
    if (profile.normalizeAudio != 1)
        return result;
    const PeakLevel level = runVolumeDetect(ffmpegBin, infile, /*afterResample=*/true, slot);
    result.measured = level.ran;
    result.started = level.started;
    result.error = level.error;
    result.cancelled = level.cancelled;
    // Without a measurement the peak is 0.0 and so is the gain. After a Cancel a value is still
    // filled in, so callers must look at `cancelled` first.
    result.gainDb = normalisationGain(level.peakDb);
    return result;
}

CurrentVideoRecord probedRecord(const ProfileSnapshot& profile, const QString& infile,
                                const MediaProbe::ProbeReport& report) {
    CurrentVideoRecord record;
    // Returns before infile is stored, so a rejected file's name does not get into the record.
    if (report.resetsRecord()) {
        resetVideoRecord(record, profile);
        return record;
    }
    record.inputFile = infile;
    if (report.setsDuration()) {
        record.durationString = report.durationString;
        record.durationSeconds = report.durationSeconds;
    }
    // Comes after the length is set, because the derived values are worked out from the record as
    // it stands.
    reloadVideoRecord(record, profile);
    return record;
}

// The record is taken by value, so the changes below leave the caller's own untouched.
JobInput preparedJobInput(const QString& ffmpegBin, const ProfileSnapshot& profile,
                          CurrentVideoRecord record, const QString& outfile, double accumTime,
                          double totalTime, double volumeAdjust) {
    reloadVideoRecord(record, profile);
    record.outputFile = outfile;
    record.volumeAdjust = volumeAdjust;
    record.accumTime = accumTime;
    record.totalTime = totalTime;
    return JobInput::fromRecord(ffmpegBin, profile, record, record.inputFile, record.outputFile,
                                record.inputVidFrameBytes, record.outputVidFrameBytes);
}

JobInput fileJobInput(const QString& ffmpegBin, const ProfileSnapshot& profile,
                      const QString& infile, const QString& outfile, double durationSeconds,
                      double volumeAdjust) {
    CurrentVideoRecord record;
    record.inputFile = infile;
    record.durationSeconds = durationSeconds;
    // With the length as total time and nothing before it, progress runs over this file alone: 30
    // s of 60 s is 50.0.
    return preparedJobInput(ffmpegBin, profile, record, outfile, 0.0, durationSeconds,
                            volumeAdjust);
}

}  // namespace conversion
