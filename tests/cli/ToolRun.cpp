#include "ToolRun.h"

#include "profile/SettingsFile.h"
#include "support/MediaTools.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#endif

namespace cli {

QString toolPath() {
    return QStringLiteral(VIDLET_CONVERT_BIN);
}

ToolRun runTool(const QStringList& args, const QString& workingDirectory,
                const QProcessEnvironment& environment, const QString& program, int timeoutMs) {
    const media::RunResult run = media::run(program.isEmpty() ? toolPath() : program, args,
                                            timeoutMs, environment, workingDirectory);
    ToolRun r;
    r.exitCode = run.exitCode;
    r.out = QString::fromLocal8Bit(run.out);
    r.err = QString::fromLocal8Bit(run.err);
#ifdef Q_OS_WIN
    // The C runtime ends the tool's text lines in CR LF on Windows; the tests read lines.
    r.out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    r.err.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
#endif
    return r;
}

ToolRun runToolWithBytes(const QList<QByteArray>& args, const QString& workingDirectory) {
    // Every byte as bash's $'\xHH', so the script itself is plain ASCII.
    QString script = QStringLiteral("exec \"$0\"");
    // An argument holding the byte 0xE9 is written as $'\xe9', which bash turns back into that
    // byte. The quotes keep each argument one word whatever it holds, and uchar keeps bytes above
    // 0x7F from being printed as negative numbers.
    for (const QByteArray& arg : args) {
        script += QStringLiteral(" $'");
        for (const char c : arg)
            script += QStringLiteral("\\x%1").arg(int(uchar(c)), 2, 16, QLatin1Char('0'));
        script += u'\'';
    }
    // After bash -c and the script, the next word becomes $0, which is how the tool's path reaches
    // exec. As exec replaces the shell, the exit code is the tool's own.
    return runTool({QStringLiteral("-c"), script, toolPath()}, workingDirectory,
                   QProcessEnvironment::systemEnvironment(), QStringLiteral("/bin/bash"));
}

ToolRun runToolOnTerminal(const QStringList& args, const QString& workingDirectory, int columns) {
    ToolRun r;
#ifndef Q_OS_WIN
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0)
        return r;
    winsize size{};
    size.ws_row = 24;
    size.ws_col = ushort(columns);
    // The tool's side of the terminal can be opened only after grantpt and unlockpt; the size is
    // set before the start so that the tool's first look at the width finds `columns`.
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0 ||
        ::ioctl(master, TIOCSWINSZ, &size) != 0) {
        ::close(master);
        return r;
    }
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    QProcess tool;
    tool.setStandardOutputFile(QString::fromLocal8Bit(::ptsname(master)));
    tool.setStandardInputFile(QProcess::nullDevice());
    tool.setWorkingDirectory(workingDirectory);
    QByteArray shown;
    // The master does not block, so an empty buffer makes read return -1 and ends the loop instead
    // of waiting for more.
    const auto drain = [&] {
        char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(master, buffer, sizeof buffer);
            if (got <= 0)
                return;
            shown.append(buffer, got);
        }
    };
    tool.start(toolPath(), args);
    if (tool.waitForStarted()) {
        QDeadlineTimer deadline(240000);
        // Read while it runs: a full terminal buffer would hold the tool up.
        while (!tool.waitForFinished(5) && !deadline.hasExpired())
            drain();
        // A run past the deadline is killed here and keeps the exit code -1, as does one that
        // crashed.
        if (tool.state() != QProcess::NotRunning) {
            tool.kill();
            tool.waitForFinished();
        } else if (tool.exitStatus() == QProcess::NormalExit) {
            r.exitCode = tool.exitCode();
        }
        // Fetches what the tool wrote between the last read and its exit.
        drain();
    }
    ::close(master);
    r.out = QString::fromLocal8Bit(shown);
    r.err = QString::fromLocal8Bit(tool.readAllStandardError());
#else
    Q_UNUSED(args);
    Q_UNUSED(workingDirectory);
    Q_UNUSED(columns);
#endif
    return r;
}

QByteArray settingsFor(int tvType, int format, int scaling, int normalize, int bitDepth,
                       int audioEnable) {
    ProfileSnapshot p;
    p.TVTypeOption = tvType;
    p.outputFormat = format;
    p.videoWindowOption = scaling;
    p.normalizeAudio = normalize;
    p.videoBitDepth = bitDepth;
    p.audioEnable = audioEnable;
    // Fields not set above keep the defaults of ProfileSnapshot.
    return settingsJsonText(calculatedVideoData(p)).toUtf8();
}

// From "Failed:\n  a.mp4: bad\nDone" and "Failed:" this gives "a.mp4: bad". The first line without
// the two-space indent ends the list, and a heading met again resumes it.
QStringList listed(const QString& err, const QString& heading) {
    QStringList out;
    bool in = false;
    for (const QString& line : err.split(u'\n')) {
        if (line == heading) {
            in = true;
        } else if (in && line.startsWith(QStringLiteral("  "))) {
            out << line.mid(2);
        } else {
            in = false;
        }
    }
    return out;
}

bool InstalledTool::install() {
    program = prefix.filePath(QStringLiteral("bin/vidlet-convert"));
    const QString share = prefix.filePath(QStringLiteral("share/vidlet-converter"));
    // QFile::copy makes no folders and does not replace a file, so both folders come first and a
    // second install into the same prefix returns false.
    if (!QDir().mkpath(QFileInfo(program).path()) || !QDir().mkpath(share) ||
        !QFile::copy(toolPath(), program))
        return false;
    ffmpeg = std::make_unique<FfmpegStandIn>(share, media::ffmpeg());
    return ffmpeg->isValid() && QFile::link(ffmpeg->path(), share + QStringLiteral("/ffmpeg.exe"));
}

}  // namespace cli
