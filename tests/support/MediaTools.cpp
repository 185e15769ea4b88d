/*
 * Makes, inspects and decodes media files by running FFmpeg and ffprobe as child processes, and
 * measures what jobs and scripts leave on disk. Clip making, probing and decoding all go through
 * run(), which blocks the caller until the program ends or its time is up. Failures come back as
 * values, such as an empty path, an empty object or exit code -1, so callers have to check them.
 * Nothing is remembered between calls.
 */
#include "support/MediaTools.h"

#include "common/Resources.h"
#include "common/SafeFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>

namespace media {

QStringList temporaryOutputsOf(const QString& output) {
    const QFileInfo info(output);
    // The closing dot keeps longer names apart: for "a.mp4" the prefix is ".a.mp4.", which
    // ".a.mp4x.1" does not match.
    const QString prefix = u'.' + info.fileName() + u'.';
    QStringList found;
    const QDir folder(info.absolutePath());
    // QDir::Hidden is needed because names that start with a dot are hidden on Unix and would be
    // left out.
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
        if (name.startsWith(prefix) && safefiles::isTemporaryOutputName(name))
            found << folder.filePath(name);
    }
    return found;
}

qint64 writtenSoFar(const QString& output) {
    qint64 most = 0;
    for (const QString& path : temporaryOutputsOf(output))
        most = std::max(most, QFileInfo(path).size());
    return most;
}

QString ffmpeg() {
    // Depends on the current directory, so a test that changes it gets the FFmpeg on the PATH, or
    // an empty text if there is none.
    const QString shipped = QDir::current().absoluteFilePath(ffmpegExecutableName());
    if (QFileInfo::exists(shipped))
        return shipped;
    return QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
}

QStringList fileLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // "a\nb\n" splits into "a", "b" and an empty text, which is dropped. Only one is dropped, so a
    // blank line before the end stays; an empty file gives no lines.
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    return lines;
}

QString ffprobe() {
    return QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
}

RunResult run(const QString& program, const QStringList& args, int timeoutMs,
              const QProcessEnvironment& environment, const QString& workingDirectory) {
    RunResult r;
    QProcess p;
    if (!workingDirectory.isEmpty())
        p.setWorkingDirectory(workingDirectory);
    p.setProcessEnvironment(environment);
    p.start(program, args);
    if (!p.waitForStarted(10000))
        return r;
    // A program that reads standard input sees its end here instead of waiting until the timeout.
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs)) {
        // After a timeout the output is discarded and the exit code stays -1. The second wait lets
        // the killed process end before its QProcess is destroyed.
        p.kill();
        p.waitForFinished();
        return r;
    }
    // After a crash exitCode() means nothing, so -1 stands in for it.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

QString makeClip(const QString& path, const ClipSpec& spec) {
    QStringList args{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                     QStringLiteral("error"), QStringLiteral("-y")};
    if (spec.video)
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
             << QStringLiteral("%1=size=%2x%3:rate=%4:duration=%5")
                    .arg(spec.picture)
                    .arg(spec.width)
                    .arg(spec.height)
                    .arg(spec.fps)
                    .arg(spec.seconds);
    if (spec.audio) {
        const double aSec = spec.audioSeconds < 0 ? spec.seconds : spec.audioSeconds;
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
             << QStringLiteral("sine=frequency=440:sample_rate=%1:duration=%2")
                    .arg(spec.sampleRate)
                    .arg(aSec);
    }
    // FFmpeg applies options to the next file named, so the encoder options must follow every
    // input; before an "-i" they would select a decoder.
    if (spec.video)
        args << QStringLiteral("-c:v") << spec.videoCodec << QStringLiteral("-pix_fmt")
             << QStringLiteral("yuv420p");
    if (spec.audio)
        args << QStringLiteral("-c:a") << spec.audioCodec;
    args << spec.extraArgs << path;
    const RunResult r = run(ffmpeg(), args);
    if (r.exitCode != 0 || !QFileInfo::exists(path)) {
        qWarning("makeClip failed: %s", r.err.constData());
        return QString();
    }
    return path;
}

QString makeClipThatEndsEarly(const QString& path, const ClipSpec& spec) {
    ClipSpec faststart = spec;
    // An MP4 index normally comes last and would be lost in the cut; this moves it to the front.
    faststart.extraArgs << QStringLiteral("-movflags") << QStringLiteral("+faststart");
    const QFileInfo info(path);
    const QString whole = makeClip(
        info.dir().filePath(info.completeBaseName() + QStringLiteral(".whole.") + info.suffix()),
        faststart);
    if (whole.isEmpty())
        return QString();
    QFile in(whole);
    QFile out(path);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return QString();
    const QByteArray half = in.read(in.size() / 2);
    // Flushing brings a failed buffered write to light here, while it can still be reported.
    if (out.write(half) != half.size() || !out.flush())
        return QString();
    return path;
}

QJsonObject probe(const QString& path) {
    const RunResult r =
        run(ffprobe(), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-of"),
                        QStringLiteral("json"), QStringLiteral("-show_streams"),
                        QStringLiteral("-show_format"), path});
    return QJsonDocument::fromJson(r.out).object();
}

QJsonObject stream(const QJsonObject& probeResult, const QString& type) {
    const QJsonArray streams = probeResult.value(QStringLiteral("streams")).toArray();
    for (const QJsonValue& s : streams) {
        if (s.toObject().value(QStringLiteral("codec_type")).toString() == type)
            return s.toObject();
    }
    return {};
}

QByteArray decodeRaw(const QString& input, const QStringList& outputArgs) {
    QStringList args{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                     QStringLiteral("error"), QStringLiteral("-i"), input};
    // Standard output has no file extension to tell the format, so outputArgs has to name one with
    // "-f".
    args << outputArgs << QStringLiteral("-");
    return run(ffmpeg(), args).out;
}

QString writeScript(const QString& path, const QString& text) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text.toUtf8()) < 0 || !f.flush())
        return QString();
    // Linux refuses to execute a file that is still open for writing.
    f.close();
    if (!f.setPermissions(f.permissions() | QFileDevice::ExeOwner))
        return QString();
    return path;
}

int runsOf(const QString& standIn) {
    QFile f(standIn + QStringLiteral(".runs"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // Counts line feeds, so a last line without one is not counted as a run.
    return int(f.readAll().count('\n'));
}

}  // namespace media
