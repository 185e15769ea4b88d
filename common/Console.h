// The console the programs print to. On Windows a console shows UTF-8 text and ANSI sequences
// only when asked to, a program of the window subsystem has no console unless it attaches to
// the one it was started from, and Ctrl+C or a closed console reach the program as console
// events rather than signals. Elsewhere the terminal needs none of this.
#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>

#include <cstdio>
#include <optional>

namespace console {

// Windows' console events (the values its documentation gives).
enum Event : unsigned long {
    CtrlC = 0,
    CtrlBreak = 1,
    Close = 2,
    Logoff = 5,
    Shutdown = 6,
};

// The POSIX signal a console event stands for, so that the programs end their runs and report
// them (128 + the number) as they do on Linux: Ctrl+C and Ctrl+Break SIGINT (2), a closed
// console SIGHUP (1), a log-off or shutdown SIGTERM (15). 0 for any other value.
int signalOfEvent(unsigned long event);

// Prepares this process's console where it has one: ANSI sequences on and UTF-8 output
// (Windows). A redirected output is left as it is.
void prepare();

// For a program without a console of its own (the window on Windows): its standard output and
// error go to the console of the program that started it, unless they are redirected already.
void attachToParent();

// True when `stream` is a terminal (a console on Windows) rather than a file or a pipe.
bool isTerminal(std::FILE* stream);

// The size of the terminal `stream` shows on, in characters (0 for what the terminal does not
// say); nothing when it is none.
std::optional<QSize> terminalSize(std::FILE* stream);

// The bytes that show `text` on this program's console and in a file its output goes to.
QByteArray encode(const QString& text);

}  // namespace console
