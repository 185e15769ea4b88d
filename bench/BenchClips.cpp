/*
 * Runs FFmpeg once, blocking until it ends, and gives the file its final name only after a clean
 * exit. FFmpeg's error lines pass through to the caller's standard error.
 */
#include "BenchClips.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

bool makeBenchClip(const QString& ffmpeg, const QString& path, int seconds, int width, int height,
                   int toneHz) {
    // Only the name is checked: a kept clip is reused even when the length, size or tone asked for
    // differs.
    if (QFileInfo::exists(path))
        return true;
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // FFmpeg picks the container from the extension, so clip0.mp4 becomes clip0.mp4.part.mp4; -y
    // overwrites one left by a cut-off run.
    const QString tmp = path + QStringLiteral(".part.mp4");
    p.start(
        ffmpeg,
        {QStringLiteral("-hide_banner"),
         QStringLiteral("-loglevel"),
         QStringLiteral("error"),
         QStringLiteral("-y"),
         QStringLiteral("-f"),
         QStringLiteral("lavfi"),
         QStringLiteral("-i"),
         QStringLiteral("testsrc2=size=%1x%2:rate=30:duration=%3")
             .arg(width)
             .arg(height)
             .arg(seconds),
         QStringLiteral("-f"),
         QStringLiteral("lavfi"),
         QStringLiteral("-i"),
         QStringLiteral("sine=frequency=%1:sample_rate=48000:duration=%2").arg(toneHz).arg(seconds),
         QStringLiteral("-c:v"),
         QStringLiteral("libx264"),
         QStringLiteral("-preset"),
         QStringLiteral("veryfast"),
         QStringLiteral("-pix_fmt"),
         QStringLiteral("yuv420p"),
         QStringLiteral("-c:a"),
         QStringLiteral("aac"),
         tmp});
    // -1 means no time limit; an FFmpeg that cannot be started also ends here.
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return false;
    return QFile::rename(tmp, path);
}
