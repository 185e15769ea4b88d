/*
 * Locates the resource folder and derives the FFmpeg path from it. setApplicationFolder() must
 * come before fixFfmpegBin(), which stores the result: a folder set later does not change
 * FFMPEG_BIN.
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
        // For /opt/app/bin this tests /opt/app/bin/../share/vidlet-converter; cleanPath() then
        // removes the "bin/.." from the result.
        const QString installed =
            QDir(appFolder).absoluteFilePath(QStringLiteral("../share/vidlet-converter"));
        if (QFileInfo(installed).isDir())
            return QDir::cleanPath(installed);
    }
    return QDir::currentPath();
}

QString resource_path(const QString& relative_path) {
    // An absolute relative_path comes back unchanged, without the folder.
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

std::optional<QString> ffmpegStartProblem(const QString& bin) {
    const QFileInfo file(bin);
    if (!file.exists())
        return QStringLiteral("%1 is missing").arg(bin);
    // Tested before the execute permission, which folders on POSIX systems usually have as well.
    if (file.isDir())
        return QStringLiteral("%1 is a folder").arg(bin);
    if (!file.isExecutable())
        return QStringLiteral("%1 is not executable").arg(bin);
    return std::nullopt;
}
