#include "benchlib/Picotool.h"

#include "benchlib/BenchBase.h"
#include "common/Diagnostics.h"
#include "common/FfmpegProcess.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStringDecoder>

#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace {

constexpr const char* kTool200 = "picotool-2.0.0";
constexpr const char* kTool211 = "picotool-2.1.1";
constexpr const char* kDeviceMarker = "Program Information";
constexpr const char* kProgressMarker = "Loading into Flash";
// Cursor one line up, then erase that whole line: the next progress line takes its place.
constexpr const char* kRedrawLine = "\x1b[1A\x1b[2K";

constexpr int kInfoRetryMs = 125;
constexpr int kAfterRebootMs = 250;
// A flash or erase may take long; the runner kills a process only after this long.
constexpr int kNoKillMs = 1 << 30;

QString toolPath(const QString& folder, const char* file) {
    return folder + QLatin1Char('/') + QLatin1String(file);
}

std::runtime_error toolError(const QString& text) {
    return std::runtime_error(text.toStdString());
}

// Standard output piped, standard error this program's.
std::unique_ptr<FfmpegProcess> startTool(const QString& tool, const QStringList& arguments) {
    auto process = std::make_unique<FfmpegProcess>();
    if (!process->start(QStringList{tool} + arguments,
                        StreamSetup{StdinMode::Null, StdoutMode::Pipe, StderrMode::Inherit, 0}))
        throw toolError(process->errorString());
    return process;
}

// The whole output of "info", decoded as strict UTF-8.
QString runInfo(const QString& tool) {
    const std::unique_ptr<FfmpegProcess> info = startTool(tool, {QStringLiteral("info")});
    const QByteArray output = info->readAll();
    info->waitForExit(kNoKillMs);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(output);
    if (decoder.hasError())
        throw toolError(tool + QStringLiteral(" info: the output is not valid UTF-8"));
    return text;
}

// Hands each line of the tool's output on as it arrives, ending in one line feed. With
// `redrawProgress` the progress lines overwrite the line above them.
void copyLines(FfmpegProcess& process, bool redrawProgress) {
    while (const std::optional<QByteArray> bytes = process.readLine()) {
        const QString line = QString::fromLocal8Bit(*bytes);
        if (redrawProgress && line.contains(QLatin1String(kProgressMarker)))
            diagRaw(QLatin1String(kRedrawLine) + line.trimmed() + QLatin1Char('\n'));
        else
            diagRaw(line + QLatin1Char('\n'));
    }
}

// Runs a sub-command to its end, copying its lines.
void runToEnd(const QString& tool, const QStringList& arguments, bool redrawProgress) {
    const std::unique_ptr<FfmpegProcess> process = startTool(tool, arguments);
    copyLines(*process, redrawProgress);
    process->waitForExit(kNoKillMs);
}

// The device reboots on its own time; nobody waits for the tool or reads what it says, so its
// standard output goes nowhere rather than into a pipe that may fill up.
void startReboot(const QString& tool) {
    QProcess reboot;
    reboot.setProgram(tool);
    reboot.setArguments({QStringLiteral("reboot")});
    reboot.setStandardInputFile(QProcess::nullDevice());
    reboot.setStandardOutputFile(QProcess::nullDevice());
    if (!reboot.startDetached())
        throw toolError(tool + QStringLiteral(" reboot: ") + reboot.errorString());
}

[[noreturn]] void stopScript(const QString& message) {
    diag(message);
    std::exit(kStopScriptExitStatus);
}

std::optional<QString> firstFileInTree(const QDir& dir) {
    const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::Unsorted);
    if (!files.isEmpty())
        return QDir::toNativeSeparators(files.first().absoluteFilePath());
    const QFileInfoList subfolders =
        dir.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo& sub : subfolders) {
        if (sub.isSymLink())
            continue;
        if (std::optional<QString> found = firstFileInTree(QDir(sub.absoluteFilePath())))
            return found;
    }
    return std::nullopt;
}

}  // namespace

std::optional<QString> firmwareFileIn(const QString& firmware_folder_path) {
    if (!QFileInfo(firmware_folder_path).isDir())
        return std::nullopt;
    return firstFileInTree(QDir(QDir(firmware_folder_path).absolutePath()));
}

bool doesPicoBootDeviceExist(const QString& path_to_common) {
    try {
        return runInfo(toolPath(path_to_common, kTool200)).contains(QLatin1String(kDeviceMarker));
    } catch (const std::exception& e) {
        diag(QStringLiteral("exception:"));
        diag(QString::fromStdString(e.what()));
        return false;
    }
}

void PicoErase(const QString& path_to_common) {
    const QString tool = toolPath(path_to_common, kTool211);
    for (;;) {
        const QString info = runInfo(tool);
        if (info.contains(QLatin1String(kDeviceMarker))) {
            diag(QStringLiteral("Found device, erasing..."));
            runToEnd(tool, {QStringLiteral("erase")}, false);
            startReboot(tool);
            benchPause(kAfterRebootMs);
            return;
        }
        diag(info);
        benchPause(kInfoRetryMs);
    }
}

void WaitLoadFirmware(const QString& path_to_common, const QString& firmware_folder_path) {
    if (!QFileInfo(firmware_folder_path).isDir())
        stopScript(QStringLiteral("Folder '") + firmware_folder_path +
                   QStringLiteral("' doesn't exist! Stopping script!"));
    const std::optional<QString> firmware = firmwareFileIn(firmware_folder_path);
    if (!firmware)
        stopScript(QStringLiteral("No firmware file in folder '") + firmware_folder_path +
                   QStringLiteral("'! Stopping script!"));

    const QString tool = toolPath(path_to_common, kTool200);
    for (;;) {
        const QString info = runInfo(tool);
        if (info.contains(QLatin1String(kDeviceMarker))) {
            diag(QStringLiteral("Found device, loading firmware ") + *firmware +
                 QStringLiteral("..."));
            runToEnd(tool, {QStringLiteral("load"), *firmware}, true);
            startReboot(tool);
            benchPause(kAfterRebootMs);
            return;
        }
        diag(info);
        benchPause(kInfoRetryMs);
    }
}
