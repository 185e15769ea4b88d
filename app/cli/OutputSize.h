// The size a conversion will give, known before it runs: what a plan of many files adds up.
// For RVF the writer's own size, since it writes every byte itself: one record per frame at the
// profile's rate, each the frame at the pixel depth plus, with audio on, a block of 2048 bytes.
// For AVI and MP4, where FFmpeg's encoders decide, the window's estimate: the length times the
// profile's bytes per second.
#pragma once

#include "profile/VideoOutputSettings.h"

namespace conversion {

// The records an RVF conversion of `seconds` of video writes: the frames FFmpeg gives at the
// profile's rate, the length times the rate rounded to the nearest whole frame.
qint64 rvfRecordCount(const ProfileSnapshot& profile, double seconds);
// The bytes of one RVF record of the profile.
qint64 rvfRecordBytes(const ProfileSnapshot& profile);

// The planned output size in bytes: the RVF writer's exact size for output format 2, the
// window's estimate (rounded to whole bytes) for every other format.
qint64 plannedOutputBytes(const ProfileSnapshot& profile, double seconds);

}  // namespace conversion
