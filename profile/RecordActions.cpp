// The current-video record's reset and recomputation, and the profile refresh.
#include "common/Diagnostics.h"
#include "app/VidletConverter.h"

void VidletConverter::initVideoData() {
    const ProfileSnapshot profile = VideoOutputSettings.snapshot();
    // The callback changes the record and hands its lines out; they are printed once the update is
    // over.
    const QStringList lines =
        video.update([&](CurrentVideoRecord& r) { return resetVideoRecord(r, profile); });
    for (const QString& line : lines)
        diag(line);
}

void VidletConverter::reloadVideoSettings() {
    const ProfileSnapshot profile = VideoOutputSettings.snapshot();
    video.update([&](CurrentVideoRecord& r) { reloadVideoRecord(r, profile); });
}

void VidletConverter::refreshProfile() {
    // Must come first: the reload takes its snapshot of the sizes and rates set here.
    VideoOutputSettings.calculateVideoData();
    reloadVideoSettings();
    displayVidData();
}
