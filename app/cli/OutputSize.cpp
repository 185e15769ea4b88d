/*
 * Multiplies record count by record bytes for RVF, and for other formats takes the estimate
 * reloadVideoRecord leaves in a local record.
 */
#include "app/cli/OutputSize.h"

#include <cmath>

namespace conversion {

qint64 rvfRecordCount(const ProfileSnapshot& profile, double seconds) {
    // Negated so that a NaN length, which fails every comparison, also gives 0.
    if (!(seconds > 0.0))
        return 0;
    // Halves round up: 2.5 s at 15 frames per second is 37.5, so 38 records.
    return qint64(std::llround(seconds * profile.outputFrameRate.value));
}

qint64 rvfRecordBytes(const ProfileSnapshot& profile) {
    CurrentVideoRecord record;
    reloadVideoRecord(record, profile);
    return record.outputVidFrameBytes + (profile.audioEnable == 1 ? record.audioFrameBytes : 0);
}

qint64 plannedOutputBytes(const ProfileSnapshot& profile, double seconds) {
    if (profile.outputFormat == OutputFormat::RVF)
        return rvfRecordCount(profile, seconds) * rvfRecordBytes(profile);
    // The window's estimate, as reloadVideoSettings computes it.
    CurrentVideoRecord record;
    // Set before the reload, because outputSize is read right after it.
    record.durationSeconds = seconds;
    reloadVideoRecord(record, profile);
    return qint64(std::llround(record.outputSize));
}

}  // namespace conversion
