// How a run is handed to Windows: the start-up record (the show-window flag set and the
// show-window value left at 0, hide, so the console window of the console program FFmpeg stays
// hidden; no other creation flags), the one command line that carries the argument list, and
// the job object every run inherits from this program.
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

// The limits of the job object this program puts itself into at start: the system ends every
// process in the job when the job's last handle closes, which is this program's end however it
// comes (a kill included). Every run inherits the job without asking; none may leave it.
struct JobLimits {
    static constexpr std::uint32_t KillOnJobClose =
        0x00002000;  // JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE

    std::uint32_t limitFlags = 0;
};

constexpr JobLimits killOnCloseJob() {
    JobLimits j;
    j.limitFlags = JobLimits::KillOnJobClose;
    return j;
}

// How a run ended on Windows, which has no signals: the exit codes that this program's terminate
// and kill give TerminateProcess (the customer bit of Windows' status codes and the POSIX
// signal's number, beyond any exit code of FFmpeg's own), and the status of a console program
// ended by Ctrl+C.
struct WindowsEnd {
    static constexpr std::uint32_t Terminated = 0x2000000F;
    static constexpr std::uint32_t Killed = 0x20000009;
    static constexpr std::uint32_t ControlC = 0xC000013A;  // STATUS_CONTROL_C_EXIT
};

// The POSIX signal whose end a Windows exit code stands for: 15 and 9 for the two above, 2 for
// Ctrl+C; 0 for an exit code of the program's own.
int signalOfWindowsExit(std::uint32_t code);

// Ties every run this program starts from now on to its life, once, at the program's start. On
// Windows it puts the program into the job above; on Linux each run asks for it itself (see
// processplatform::spawn), and nothing is done here. Empty, or why it could not.
QString tieRunsToThisProcess();

// The command line from which the C runtime of the started program splits exactly `args` back
// out, each element one argument whatever it contains (blanks, quotes, backslashes, "$", ";").
QString windowsCommandLine(const QStringList& args);
