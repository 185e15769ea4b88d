// One file's conversion as the window prepares it, for callers without a window: the gain of the
// audio normalisation, and the job input built from a current-video record that went through the
// same steps as the window's (the probe's length, reloadVideoSettings, the gain, the times of a
// single-file conversion) and then through the same JobInput::fromRecord the window's
// conversionJobInput calls. Fed to the same job functions, it gives byte-identical output.
#pragma once

#include "convert/ConversionJob.h"

class ProcessSlot;

namespace conversion {

// The normalisation gain in dB for a peak level in dB: (0 - peak) x 0.95. A peak of -6.0 dB
// gives 5.7 dB; a full-scale peak, or no audio (0.0), gives 0.0.
double normalisationGain(double peakDb);

struct GainMeasurement {
    double gainDb = 0.0;
    bool started = true;  // false: FFmpeg could not be started (the gain is then 0.0)
    QString error;
};

// The gain the window sets before a job: 0.0 when normalizeAudio is not 1, otherwise the gain of
// the peak measured after the resampling prefix (afterResample true). The measurement's process
// is kept in `slot` while it runs (see MediaProbe::runPeakMeasurement).
GainMeasurement measureNormalisationGain(const QString& ffmpegBin, const ProfileSnapshot& profile,
                                         const QString& infile, ProcessSlot* slot = nullptr);

// The job input of a single-file conversion of `infile` to `outfile` with the profile: the
// record's length from the probe, its derived values (frame and block byte counts, frame total)
// recomputed for the profile, the gain, accumTime 0 and totalTime the length.
JobInput fileJobInput(const QString& ffmpegBin, const ProfileSnapshot& profile,
                      const QString& infile, const QString& outfile, double durationSeconds,
                      double volumeAdjust);

}  // namespace conversion
