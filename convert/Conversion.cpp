// The conversion jobs, their progress, and the convert and cancel actions.
#include "app/VidletConverter.h"

void VidletConverter::convertAVI(const QString&, const QString&, qint64, qint64) {
}
void VidletConverter::convertMP4(const QString&, const QString&, qint64, qint64) {
}
void VidletConverter::convertRVF(const QString&, const QString&, qint64, qint64) {
}
void VidletConverter::updateProgressBarTime(const QString&) {
}
void VidletConverter::onConvert() {
}
void VidletConverter::onCancelConvert() {
}
bool VidletConverter::conversionRunning() const {
    return !vidPipe.isEmpty();
}
