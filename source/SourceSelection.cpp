// Choosing what to convert: the open dialog, drops, the directory scan and the video loader.
#include "app/VidletConverter.h"

void VidletConverter::onOpen() {
}
void VidletConverter::onDrop(const QString&) {
}
void VidletConverter::onOpenDirectory() {
}
void VidletConverter::setBatchDirectoryConvert() {
}
void VidletConverter::showBatchDirectoryList() {
}
void VidletConverter::showVideoThumbnail() {
}
void VidletConverter::loadVideoThumbnailThreadOpen() {
}
void VidletConverter::loadVideoThumbnailThreadDND() {
}
