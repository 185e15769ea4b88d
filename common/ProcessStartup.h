// How a run is handed to Windows: the start-up record (the show-window flag set and the
// show-window value left at 0, hide, so the console window of the console program FFmpeg stays
// hidden; no other creation flags) and the one command line that carries the argument list.
// The values are the Windows ones; they are kept here, free of Windows headers, so the rules
// are in one place and can be checked on every platform.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

struct ConsoleStartupRecord {
    static constexpr std::uint32_t UseShowWindow = 0x00000001;  // STARTF_USESHOWWINDOW
    static constexpr std::uint16_t Hide = 0;                    // SW_HIDE

    std::uint32_t flags = 0;
    std::uint16_t showWindow = 0;
    std::uint32_t creationFlags = 0;
};

constexpr ConsoleStartupRecord hiddenConsoleStartup() {
    ConsoleStartupRecord r;
    r.flags = ConsoleStartupRecord::UseShowWindow;
    r.showWindow = ConsoleStartupRecord::Hide;
    r.creationFlags = 0;
    return r;
}

// The command line from which the C runtime of the started program splits exactly `args` back
// out, each element one argument whatever it contains (blanks, quotes, backslashes, "$", ";").
QString windowsCommandLine(const QStringList& args);
