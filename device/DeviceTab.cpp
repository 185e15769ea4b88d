// The "TV Settings" tab, the command sender and the option writers.
#include "app/VidletConverter.h"
#include "common/SerIO.h"

#include <QTimer>

void VidletConverter::buildDeviceTab() {
}
void VidletConverter::serialWrite(const QString&) {
}
void VidletConverter::writeLoopVideoSetting() {
}
void VidletConverter::writeLiveVideoSetting() {
}
void VidletConverter::writeAlphabetizePlaybackSetting() {
}
void VidletConverter::writeShowStaticSetting() {
}
void VidletConverter::writeShowChannelNumberSetting() {
}
void VidletConverter::writeShowVolumeSetting() {
}
void VidletConverter::writeRandomStartTimeSetting() {
}
void VidletConverter::writeRandomStartChannelSetting() {
}
void VidletConverter::writeVolumeSetting() {
}
void VidletConverter::readDeviceSettings() {
}
void VidletConverter::selectVDL() {
}
void VidletConverter::on_ok() {
}
void VidletConverter::setDeviceControlsEnabled(const QString&) {
}

void VidletConverter::serialDisconnectPollLoop() {
    QTimer::singleShot(500, this, [this] { serialDisconnectPollLoop(); });
}
