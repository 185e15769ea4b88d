// The window's side of FFmpeg: the scale filter for the profile's scaling mode, the media probe
// and the peak measurement.
#include "app/VidletConverter.h"
#include "ffmpeg/FFMPEGCommands.h"

QString VidletConverter::getScaleCommand(int width, int height) const {
    return FFMPEGCommands::scaleFilter(VideoOutputSettings.videoWindowOption, width, height);
}

void VidletConverter::setVideoInfo(const QString&, bool) {
}

double VidletConverter::runVolumeDetect(bool) {
    return 0.0;
}
