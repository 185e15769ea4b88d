/*
 * Resolves the FFmpeg executable by trying candidate folders in order and stopping at the first
 * one that holds a runnable regular file. The search itself takes its surroundings as parameters,
 * and a shorter overload fills them in from the compiled-in folder and the process environment.
 * useToolFfmpeg runs that search and stores the hit in the global FFMPEG_BIN. On failure it leaves
 * FFMPEG_BIN as it was, so callers must check the result before reading it.
 */
#include "app/cli/FfmpegLookup.h"

#include "app/cli/Commands.h"

#include "common/Resources.h"

#include <QDir>
#include <QFileInfo>

#ifndef VIDLET_CLI_BUILD_RESOURCES
#define VIDLET_CLI_BUILD_RESOURCES ""
#endif

namespace {

// cleanPath folds the ".." as text, so /opt/x/bin gives /opt/x/share/vidlet-converter.
QString installedFolder(const QString& applicationFolder) {
    return QDir::cleanPath(
        QDir(applicationFolder).filePath(QStringLiteral("../share/vidlet-converter")));
}

// A link to an executable file passes the test, but a folder named like the program does not.
QString executableIn(const QString& folder, const QString& name) {
    const QFileInfo info(QDir(folder).filePath(name));
    return info.isFile() && info.isExecutable() ? QDir::cleanPath(info.absoluteFilePath())
                                                : QString();
}

QString buildTreeRelative() {
    return QStringLiteral(VIDLET_CLI_BUILD_RESOURCES);
}

}  // namespace

QString findToolFfmpeg(const QString& applicationFolder, const QString& buildResources,
                       const QString& pathVariable) {
    // QDir would resolve a relative folder against the current directory, so such a folder skips
    // both lookups here and leaves only PATH.
    if (!applicationFolder.isEmpty() && QDir::isAbsolutePath(applicationFolder)) {
        const QString installed =
            executableIn(installedFolder(applicationFolder), ffmpegExecutableName());
        if (!installed.isEmpty())
            return installed;
        if (!buildResources.isEmpty()) {
            const QString built =
                executableIn(QDir::cleanPath(QDir(applicationFolder).filePath(buildResources)),
                             ffmpegExecutableName());
            if (!built.isEmpty())
                return built;
        }
    }
#ifdef Q_OS_WIN
    const QChar listSeparator = u';';
    const QString plainName = QStringLiteral("ffmpeg.exe");
#else
    const QChar listSeparator = u':';
    const QString plainName = QStringLiteral("ffmpeg");
#endif
    // split keeps empty parts: "/a::/b" gives "/a", "" and "/b", and the middle one is dropped
    // below.
    for (const QString& folder : pathVariable.split(listSeparator)) {
        if (folder.isEmpty() || !QDir::isAbsolutePath(folder))
            continue;
        const QString found = executableIn(folder, plainName);
        if (!found.isEmpty())
            return found;
    }
    return QString();
}

QString findToolFfmpeg(const QString& applicationFolder) {
    return findToolFfmpeg(applicationFolder, buildTreeRelative(), qEnvironmentVariable("PATH"));
}

// Keep these entries and their order in step with findToolFfmpeg, or the error message misleads.
QString toolFfmpegPlaces(const QString& applicationFolder) {
    QStringList places{QDir(installedFolder(applicationFolder)).filePath(ffmpegExecutableName())};
    if (!buildTreeRelative().isEmpty())
        places << QDir::cleanPath(QDir(applicationFolder).filePath(buildTreeRelative())) +
                      QLatin1Char('/') + ffmpegExecutableName();
    places << QStringLiteral("ffmpeg on PATH");
    return places.join(QStringLiteral(", "));
}

bool useToolFfmpeg(const QString& applicationFolder) {
    const QString ffmpeg = findToolFfmpeg(applicationFolder);
    if (ffmpeg.isEmpty()) {
        printError(QStringLiteral("FFmpeg not found; looked for %1")
                       .arg(toolFfmpegPlaces(applicationFolder)));
        return false;
    }
    FFMPEG_BIN = ffmpeg;
    return true;
}
