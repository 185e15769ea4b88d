// One file's preparation for its conversion job, the same for the window and for the command-line
// tool: the current-video record that a probe report gives (its length, or the reset record when
// the probe rejected the file), the record's derived values for the profile, the peak level and
// the normalisation gain, and the job input with the conversion's times. The window's single-file
// conversion starts from the record of its load (nothing is probed again); a directory conversion
// and the tool start from the probe report. Fed to the same job functions, the same record gives
// byte-identical output.
#pragma once

#include "convert/ConversionJob.h"

class ProcessSlot;

namespace MediaProbe {
struct ProbeReport;
}

namespace conversion {

// The normalisation gain in dB for a peak level in dB: (0 - peak) x 0.95. A peak of -6.0 dB
// gives 5.7 dB; a full-scale peak, or no audio (0.0), gives 0.0 (and not -0.0).
double normalisationGain(double peakDb);

struct PeakLevel {
    double peakDb = 0.0;  // the last max_volume line's value; 0.0 without one or without a run
    bool ran = false;     // false for an input of fewer than 5 characters ("-" after a reset)
    bool started = true;  // false: FFmpeg could not be started
    QString error;
    bool cancelled = false;  // the run held in the slot was ended through it (Cancel, quit)
};

// The peak measurement (runVolumeDetect): the volume-detect list on `inputFile`, with the
// resampling prefix when `afterResample` is true. An input of fewer than 5 characters (the reset
// record's "-") is not measured and gives 0.0. The run is held in `slot` while it reads.
PeakLevel runVolumeDetect(const QString& ffmpegBin, const QString& inputFile, bool afterResample,
                          ProcessSlot* slot = nullptr);

struct GainMeasurement {
    double gainDb = 0.0;
    bool measured = false;  // normalisation was on and the input had a name to measure
    bool started = true;    // false: FFmpeg could not be started (the gain is then 0.0)
    QString error;
    bool cancelled = false;  // ended through the slot: the gain is not the file's
};

// The gain set before a job: 0.0 when normalizeAudio is not 1, otherwise the gain of the peak
// measured after the resampling prefix.
GainMeasurement measureNormalisationGain(const QString& ffmpegBin, const ProfileSnapshot& profile,
                                         const QString& infile, ProcessSlot* slot = nullptr);

// The record of `infile` after its probe, as the window's probe leaves it with its reset on:
// the probed (or placeholder) length with the derived values for the profile, or the reset
// record (input "-") when the probe rejected the file.
CurrentVideoRecord probedRecord(const ProfileSnapshot& profile, const QString& infile,
                                const MediaProbe::ProbeReport& report);

// The job input of a record: its derived values recomputed for the profile, the output, the
// times of the conversion (the earlier files' seconds and the whole conversion's) and the gain.
JobInput preparedJobInput(const QString& ffmpegBin, const ProfileSnapshot& profile,
                          CurrentVideoRecord record, const QString& outfile, double accumTime,
                          double totalTime, double volumeAdjust);

// The job input of a single-file conversion of `infile` to `outfile` with the profile, from the
// probe's length: accumTime 0 and totalTime the length.
JobInput fileJobInput(const QString& ffmpegBin, const ProfileSnapshot& profile,
                      const QString& infile, const QString& outfile, double durationSeconds,
                      double volumeAdjust);

}  // namespace conversion
