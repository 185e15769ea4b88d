/*
 * Finds resource files from a stored application folder or else the working directory.
 * setApplicationFolder has to run before fixFfmpegBin, which stores a path made from the folder
 * known at that moment.
 */
#include "common/Resources.h"

#include <QDir>
#include <QFileInfo>

QString FFMPEG_BIN;

namespace {
QString& applicationFolderRef() {
    static QString folder;
    return folder;
}
}  // namespace

void setApplicationFolder(const QString& folder) {
    applicationFolderRef() = folder;
}

QString resourceFolder() {
    const QString& appFolder = applicationFolderRef();
    if (!appFolder.isEmpty()) {
        // For "/opt/app/bin" this is "/opt/app/bin/../share/vidlet-converter", which cleanPath
        // shortens to "/opt/app/share/vidlet-converter".
        const QString installed =
            QDir(appFolder).absoluteFilePath(QStringLiteral("../share/vidlet-converter"));
        if (QFileInfo(installed).isDir())
            return QDir::cleanPath(installed);
    }
    return QDir::currentPath();
}

QString resource_path(const QString& relative_path) {
    return QDir(resourceFolder()).filePath(relative_path);
}

QString ffmpegExecutableName() {
#ifdef Q_OS_MACOS
    return QStringLiteral("ffmpeg");
#else
    return QStringLiteral("ffmpeg.exe");
#endif
}

void fixFfmpegBin() {
    FFMPEG_BIN = resource_path(ffmpegExecutableName());
}
