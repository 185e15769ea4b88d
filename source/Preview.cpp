// The video info refresh and the preview frame.
#include "app/VidletConverter.h"

void VidletConverter::displayVidData() {
    VideoOutputSettings.calculateVideoData();
}
void VidletConverter::displayPreviewFrame() {
}
