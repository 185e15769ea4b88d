// The start-up record FFmpeg runs get on Windows: the show-window flag set and the show-window
// value left at 0 (hide), so the console window of the console program stays hidden. No other
// creation flags are given. The values are the Windows ones; they are kept here so the rule is
// one place and can be checked on every platform.
#pragma once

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
