// The hover tooltips of both tabs.
#include "app/VidletConverter.h"

void VidletConverter::attachToolTips() {
}
