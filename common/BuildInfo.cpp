/*
 * Wraps two string macros from the generated configuration header as functions.
 */
#include "common/BuildInfo.h"

#include "vidlet_build_config.h"

QString programVersion() {
    return QStringLiteral(VIDLET_VERSION);
}

QString firmwareUpdateUrl() {
    return QStringLiteral(VIDLET_FIRMWARE_UPDATE_URL);
}
