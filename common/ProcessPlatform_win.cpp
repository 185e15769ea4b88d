// Child processes on Windows: CreateProcess with the hidden-console start-up record, so that
// FFmpeg's console window never shows, and inheritable pipe ends for the child only. The runs
// are ended with this program by the job object it puts itself into at start, which every
// child inherits: no run is started suspended to be put there afterwards.
//
// CreateProcess with inheritance on hands every inheritable handle of this process to the
// child. The child's pipe ends are therefore created non-inheritable and made inheritable only
// inside one lock around CreateProcess, so a run started at the same time on another thread
// never receives them (which would keep the pipe open after its own process has ended).
#include "common/ProcessPlatform.h"
#include "common/ProcessStartup.h"
#include "common/WindowsError.h"

#include <QDir>
#include <QMutex>

#include <windows.h>

#include <algorithm>
#include <string>

static_assert(ConsoleStartupRecord::UseShowWindow == STARTF_USESHOWWINDOW);
static_assert(ConsoleStartupRecord::Hide == SW_HIDE);
static_assert(JobLimits::KillOnJobClose == JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE);
static_assert(WindowsEnd::ControlC == DWORD(STATUS_CONTROL_C_EXIT));

namespace processplatform {
namespace {

QMutex& spawnMutex() {
    static QMutex m;
    return m;
}

HANDLE openNul(bool write) {
    SECURITY_ATTRIBUTES sa{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
    const HANDLE h =
        CreateFileW(L"NUL", write ? GENERIC_WRITE : GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr);
    return h == INVALID_HANDLE_VALUE ? nullptr : h;
}

void closeIfOpen(HANDLE& h) {
    if (h)
        CloseHandle(h);
    h = nullptr;
}

}  // namespace

Spawned spawn(const QStringList& args, const StreamSetup& setup) {
    Spawned result;
    if (args.isEmpty() || args.first().isEmpty()) {
        result.error = QStringLiteral("no program given");
        return result;
    }
    const bool readStdout = setup.out == StdoutMode::Pipe;
    const bool readStderr = !readStdout && setup.err == StderrMode::Pipe;

    // Every handle is created non-inheritable; see the lock below.
    SECURITY_ATTRIBUTES sa{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
    HANDLE inRead = nullptr, inWrite = nullptr, outRead = nullptr, outWrite = nullptr;
    if (setup.in == StdinMode::Pipe && !CreatePipe(&inRead, &inWrite, &sa, 0)) {
        result.error = QStringLiteral("%1: %2").arg(args.first(), windowsErrorText(GetLastError()));
        return result;
    }
    if ((readStdout || readStderr) &&
        !CreatePipe(&outRead, &outWrite, &sa,
                    DWORD(std::clamp<qint64>(setup.readBuffer, 0, qint64(1) << 30)))) {
        result.error = QStringLiteral("%1: %2").arg(args.first(), windowsErrorText(GetLastError()));
        closeIfOpen(inRead);
        closeIfOpen(inWrite);
        return result;
    }

    HANDLE childIn = setup.in == StdinMode::Pipe ? inRead : openNul(false);
    HANDLE childOut = readStdout ? outWrite : openNul(true);
    HANDLE childErr = nullptr;
    bool ownErr = false;  // childErr is a handle of its own that must be closed here
    if (setup.err == StderrMode::Merge) {
        childErr = childOut;
    } else if (readStderr) {
        childErr = outWrite;
    } else if (setup.err == StderrMode::Inherit) {
        childErr = GetStdHandle(STD_ERROR_HANDLE);
    } else {
        childErr = openNul(true);
        ownErr = true;
    }

    const ConsoleStartupRecord record = hiddenConsoleStartup();
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = record.flags | STARTF_USESTDHANDLES;
    si.wShowWindow = record.showWindow;
    si.hStdInput = childIn;
    si.hStdOutput = childOut;
    si.hStdError = childErr;

    std::wstring commandLine = windowsCommandLine(args).toStdWString();
    // A full path is started as it is, without the search that a bare name gets.
    const bool fullPath = QDir::isAbsolutePath(args.first());
    const std::wstring application = QDir::toNativeSeparators(args.first()).toStdWString();

    PROCESS_INFORMATION pi{};
    BOOL ok = FALSE;
    DWORD err = 0;
    {
        QMutexLocker lock(&spawnMutex());
        const HANDLE childHandles[] = {childIn, childOut, childErr};
        DWORD before[3] = {0, 0, 0};
        for (int i = 0; i < 3; ++i) {
            const HANDLE h = childHandles[i];
            if (h && h != INVALID_HANDLE_VALUE && GetHandleInformation(h, &before[i]))
                SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
        }
        // A Ctrl+C at the console reaches every program attached to it. As on Linux, where a run
        // has a process group of its own, this program alone is to hear it and end its runs
        // itself: a run starts with Ctrl+C ignored, which it inherits (its own handler is then
        // not called for it either), and this program takes it again at once.
        SetConsoleCtrlHandler(nullptr, TRUE);
        ok = CreateProcessW(fullPath ? application.c_str() : nullptr, commandLine.data(), nullptr,
                            nullptr, TRUE, record.creationFlags, nullptr, nullptr, &si, &pi);
        err = GetLastError();
        SetConsoleCtrlHandler(nullptr, FALSE);
        for (int i = 0; i < 3; ++i) {
            const HANDLE h = childHandles[i];
            if (h && h != INVALID_HANDLE_VALUE)
                SetHandleInformation(h, HANDLE_FLAG_INHERIT, before[i] & HANDLE_FLAG_INHERIT);
        }
    }

    // The child's ends belong to the child now, and the standard input is never written.
    if (childIn != inRead)
        closeIfOpen(childIn);
    if (childOut != outWrite)
        closeIfOpen(childOut);
    if (ownErr)
        closeIfOpen(childErr);
    closeIfOpen(inRead);
    closeIfOpen(inWrite);
    closeIfOpen(outWrite);
    // Wine starts a file that is no Windows program (a script, say) as a program of its own
    // system, and hands back success without a process: this program could neither wait for
    // nor end such a run, and Windows itself would refuse the file.
    if (ok && !pi.hProcess) {
        if (pi.hThread)
            CloseHandle(pi.hThread);
        ok = FALSE;
        err = ERROR_BAD_EXE_FORMAT;
    }
    if (!ok) {
        closeIfOpen(outRead);
        result.error = QStringLiteral("%1: %2").arg(args.first(), windowsErrorText(err));
        return result;
    }
    CloseHandle(pi.hThread);
    result.pid = qint64(reinterpret_cast<qintptr>(pi.hProcess));
    result.readFd = outRead ? reinterpret_cast<qintptr>(outRead) : -1;
    return result;
}

qint64 readSome(qintptr fd, char* buf, qint64 n) {
    if (fd == -1)
        return 0;
    DWORD got = 0;
    const DWORD want = DWORD(std::min<qint64>(n, qint64(1) << 30));
    if (!ReadFile(reinterpret_cast<HANDLE>(fd), buf, want, &got, nullptr))
        return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
    return qint64(got);
}

void closeHandle(qintptr fd) {
    if (fd != -1)
        CloseHandle(reinterpret_cast<HANDLE>(fd));
}

void hintPipeSize(qintptr, qint64) {
    // The size was given to CreatePipe.
}

std::optional<Ended> tryReap(qint64 pid) {
    const HANDLE h = reinterpret_cast<HANDLE>(qintptr(pid));
    const DWORD state = WaitForSingleObject(h, 0);
    if (state == WAIT_TIMEOUT)
        return std::nullopt;
    DWORD code = DWORD(-1);
    if (state != WAIT_OBJECT_0 || !GetExitCodeProcess(h, &code))
        code = DWORD(-1);
    CloseHandle(h);
    Ended ended;
    // A run this program ended is told as the signal would tell it on POSIX, so that its own
    // terminate is not taken for a failure of the run.
    ended.signal = signalOfWindowsExit(code);
    ended.exitCode = ended.signal != 0 ? -1 : int(code);
    return ended;
}

void sendTerminate(qint64 pid) {
    // A console program has no gentler request that reaches it without a console of its own.
    TerminateProcess(reinterpret_cast<HANDLE>(qintptr(pid)), WindowsEnd::Terminated);
}

void sendKill(qint64 pid) {
    TerminateProcess(reinterpret_cast<HANDLE>(qintptr(pid)), WindowsEnd::Killed);
}

}  // namespace processplatform

QString tieRunsToThisProcess() {
    static QString outcome = [] {
        const HANDLE job = CreateJobObjectW(nullptr, nullptr);
        if (!job)
            return QStringLiteral("no job object: error %1").arg(GetLastError());
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = killOnCloseJob().limitFlags;
        // Nested jobs (since Windows 8) let a program that runs in a job of its own, a test
        // runner's say, join this one too.
        if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits,
                                     sizeof limits) ||
            !AssignProcessToJobObject(job, GetCurrentProcess())) {
            const DWORD err = GetLastError();
            CloseHandle(job);
            return QStringLiteral("cannot join a job object: error %1").arg(err);
        }
        // The handle stays open for the program's life: its closing at the end is what ends
        // the runs.
        return QString();
    }();
    return outcome;
}
