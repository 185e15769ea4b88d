// "Export Settings" and "Import Settings".
#include "app/VidletConverter.h"

void VidletConverter::onExportFormatSettings() {
}

void VidletConverter::onOpenFormatSettings() {
}
