// Flashing and erasing a board in its USB boot-loader mode with picotool. The tools live in a
// folder the caller names, as "picotool-2.0.0" and "picotool-2.1.1"; they run as child
// processes with argument lists, their standard error going to this program's.
#pragma once

#include <QString>

#include <optional>

// The process exit status of a bench script that WaitLoadFirmware stops.
inline constexpr int kStopScriptExitStatus = 1;

// True when "picotool-2.0.0 info" reports a device ("Program Information" in its output).
// A tool that cannot be run, or output that is not UTF-8, prints "exception:" and the error on
// the next line, and gives false.
bool doesPicoBootDeviceExist(const QString& path_to_common);

// Waits, without a time-out, until "picotool-2.1.1 info" reports a device, then erases it
// (copying the tool's lines as they come) and tells it to reboot. A tool that cannot be run
// throws std::runtime_error.
void PicoErase(const QString& path_to_common);

// Loads the firmware into a device: waits, without a time-out, until "picotool-2.0.0 info"
// reports one, loads the firmware file with the tool's progress line redrawn in place, and tells
// the device to reboot. The firmware file is the one firmwareFileIn() chooses.
//
// Ends the process with kStopScriptExitStatus, after a message, when the folder does not exist
// or holds no file at all (in any subfolder), so that whatever runs the bench script sees the
// failed flash. A tool that cannot be run throws std::runtime_error.
void WaitLoadFirmware(const QString& path_to_common, const QString& firmware_folder_path);

// The firmware file under a folder: the folder is walked from the top down (the folder itself,
// then each subfolder followed by its own subfolders, in the order the file system lists them,
// without following links to folders), and the first file of the first folder that holds any
// file is chosen. Its absolute path; no value when the tree holds no file.
std::optional<QString> firmwareFileIn(const QString& firmware_folder_path);
