// The console on Windows: UTF-8 output and virtual-terminal sequences switched on for this
// process's console, and the window program's --help and --version printed into the console it
// was started from.
#include "common/Console.h"

#include <windows.h>

#include <io.h>

#include <cstdio>

// Older MinGW headers lack the console mode of the virtual-terminal sequences.
#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

static_assert(console::CtrlC == CTRL_C_EVENT && console::CtrlBreak == CTRL_BREAK_EVENT &&
              console::Close == CTRL_CLOSE_EVENT && console::Logoff == CTRL_LOGOFF_EVENT &&
              console::Shutdown == CTRL_SHUTDOWN_EVENT);

namespace console {

namespace {

bool isConsole(HANDLE h) {
    DWORD mode = 0;
    return h && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode);
}

void enableSequences(DWORD stream) {
    const HANDLE h = GetStdHandle(stream);
    DWORD mode = 0;
    if (h && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode))
        SetConsoleMode(h, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

// A standard stream that goes nowhere: the window program's, started without redirection.
bool unset(DWORD stream) {
    const HANDLE h = GetStdHandle(stream);
    return !h || h == INVALID_HANDLE_VALUE || GetFileType(h) == FILE_TYPE_UNKNOWN;
}

}  // namespace

void prepare() {
    if (!isConsole(GetStdHandle(STD_OUTPUT_HANDLE)) && !isConsole(GetStdHandle(STD_ERROR_HANDLE)))
        return;
    // The console decodes what it is given in its output code page: UTF-8, as encode() writes.
    SetConsoleOutputCP(CP_UTF8);
    enableSequences(STD_OUTPUT_HANDLE);
    enableSequences(STD_ERROR_HANDLE);
}

void attachToParent() {
    const bool outUnset = unset(STD_OUTPUT_HANDLE);
    const bool errUnset = unset(STD_ERROR_HANDLE);
    if (!outUnset && !errUnset)
        return;  // redirected into a file or a pipe: that is where the text goes
    if (!AttachConsole(ATTACH_PARENT_PROCESS))
        return;  // started from the desktop: nobody would see it
    if (outUnset)
        std::freopen("CONOUT$", "w", stdout);
    if (errUnset)
        std::freopen("CONOUT$", "w", stderr);
    prepare();
}

bool isTerminal(std::FILE* stream) {
    // _isatty is true for any character device (NUL included); the console answers its mode.
    return isConsole(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))));
}

std::optional<QSize> terminalSize(std::FILE* stream) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))),
                                    &info))
        return std::nullopt;
    // The window onto the buffer is what shows.
    return QSize(info.srWindow.Right - info.srWindow.Left + 1,
                 info.srWindow.Bottom - info.srWindow.Top + 1);
}

QByteArray encode(const QString& text) {
    // The ANSI code page cannot hold every name; the console shows UTF-8 once prepare() ran,
    // and a redirected output is best kept in UTF-8 too.
    return text.toUtf8();
}

}  // namespace console
