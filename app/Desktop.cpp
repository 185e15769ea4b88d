/*
 * Puts together the title text for each platform's windowTitle(), with or without
 * programVersion().
 */
#include "app/Desktop.h"

#include "common/BuildInfo.h"

namespace desktop {

QString windowTitleText(bool withVersion) {
    const QString name = QStringLiteral("Vidlet Converter");
    return withVersion ? QStringLiteral("%1 - %2").arg(name, programVersion()) : name;
}

}  // namespace desktop
