/*
 * Hands out the generated header's text macros as QStrings, one for each function.
 */
#include "common/BuildInfo.h"

#include "vidlet_build_config.h"

QString programVersion() {
    return QStringLiteral(VIDLET_VERSION);
}

QString programAppId() {
    return QStringLiteral(VIDLET_APP_ID);
}

QString firmwareUpdateUrl() {
    return QStringLiteral(VIDLET_FIRMWARE_UPDATE_URL);
}
