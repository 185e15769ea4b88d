// Child processes on Windows: CreateProcess with inheritable pipe ends for the child only, and
// the hidden-console start-up record, so that FFmpeg's console window never shows.
#include "ffmpeg/ProcessPlatform.h"
#include "ffmpeg/ProcessStartup.h"

#include <windows.h>

namespace processplatform {
namespace {

// Wraps an argument in quotes only when it is empty or holds a space, tab or quote. Backslashes
// are special only in front of a quote, so the loop counts them and writes them out once the next
// character is known: a\b c stays as it is inside the quotes, while a quote gets twice the count
// plus one.
QString quoteArgument(const QString& arg) {
    // The rules the C runtime uses to split a command line back into arguments.
    if (!arg.isEmpty() && !arg.contains(QLatin1Char(' ')) && !arg.contains(QLatin1Char('\t')) &&
        !arg.contains(QLatin1Char('"')))
        return arg;
    QString out = QStringLiteral("\"");
    int backslashes = 0;
    for (QChar c : arg) {
        if (c == QLatin1Char('\\')) {
            ++backslashes;
            continue;
        }
        if (c == QLatin1Char('"'))
            out += QString(backslashes * 2 + 1, QLatin1Char('\\'));
        else
            out += QString(backslashes, QLatin1Char('\\'));
        backslashes = 0;
        out += c;
    }
    out += QString(backslashes * 2, QLatin1Char('\\'));
    out += QLatin1Char('"');
    return out;
}

// The handle is inheritable because the child uses it as a standard stream; the parent closes its
// copy after the start.
HANDLE openNul(bool write) {
    SECURITY_ATTRIBUTES sa{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return CreateFileW(L"NUL", write ? GENERIC_WRITE : GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr);
}

}  // namespace

// On success the caller owns the process handle in pid and both pipe ends: reap releases the
// first, closeHandle the others.
Spawned spawn(const QStringList& args, const StreamSetup& setup) {
    Spawned result;
    if (args.isEmpty()) {
        result.error = QStringLiteral("no program given");
        return result;
    }
    SECURITY_ATTRIBUTES sa{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE inRead = nullptr, inWrite = nullptr, outRead = nullptr, outWrite = nullptr;
    const bool readStdout = setup.out == StdoutMode::Pipe;
    const bool readStderr = !readStdout && setup.err == StderrMode::Pipe;
    if (setup.in == StdinMode::Pipe) {
        CreatePipe(&inRead, &inWrite, &sa, 0);
        // The parent's end must not be inherited: a child holding a write end of its own input
        // pipe would never see that input end.
        SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
    }
    if (readStdout || readStderr) {
        // The buffer size is a request made at creation, with negative values raised to 0, the
        // system default.
        CreatePipe(&outRead, &outWrite, &sa, DWORD(qMax<qint64>(setup.readBuffer, 0)));
        SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    }

    const ConsoleStartupRecord record = hiddenConsoleStartup();
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = record.flags | STARTF_USESTDHANDLES;
    si.wShowWindow = record.showWindow;
    si.hStdInput = setup.in == StdinMode::Pipe ? inRead : openNul(false);
    si.hStdOutput = readStdout ? outWrite : openNul(true);
    // The order decides: Merge follows wherever standard output goes, and with both streams set to
    // Pipe only standard output is read, so errors go to NUL.
    if (setup.err == StderrMode::Merge)
        si.hStdError = si.hStdOutput;
    else if (readStderr)
        si.hStdError = outWrite;
    else if (setup.err == StderrMode::Inherit)
        si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    else
        si.hStdError = openNul(true);

    QStringList quoted;
    for (const QString& a : args)
        quoted << quoteArgument(a);
    std::wstring commandLine = quoted.join(QLatin1Char(' ')).toStdWString();

    PROCESS_INFORMATION pi{};
    // CreateProcessW may write into the command line, hence the mutable buffer. Without an
    // application name, the program is taken from the first argument.
    const BOOL ok = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                                   record.creationFlags, nullptr, nullptr, &si, &pi);
    // Saved at once, since the CloseHandle calls below may overwrite the last error.
    const DWORD err = GetLastError();
    if (si.hStdInput && si.hStdInput != inRead)
        CloseHandle(si.hStdInput);
    if (si.hStdOutput && si.hStdOutput != outWrite)
        CloseHandle(si.hStdOutput);
    // A merged handle was closed just above, and an inherited one still belongs to this process.
    if (si.hStdError && si.hStdError != outWrite && si.hStdError != si.hStdOutput &&
        setup.err != StderrMode::Inherit)
        CloseHandle(si.hStdError);
    if (inRead)
        CloseHandle(inRead);
    // While the parent holds this write end, readSome would never see the pipe break and would
    // block after the child's exit.
    if (outWrite)
        CloseHandle(outWrite);
    if (!ok) {
        if (inWrite)
            CloseHandle(inWrite);
        if (outRead)
            CloseHandle(outRead);
        result.error = QStringLiteral("%1: error %2").arg(args.first()).arg(err);
        return result;
    }
    CloseHandle(pi.hThread);
    result.pid = qint64(reinterpret_cast<qintptr>(pi.hProcess));
    result.readFd = outRead ? reinterpret_cast<qintptr>(outRead) : -1;
    result.stdinFd = inWrite ? reinterpret_cast<qintptr>(inWrite) : -1;
    return result;
}

// A broken pipe means that all write ends are closed, which is the normal end of the stream.
qint64 readSome(qintptr fd, char* buf, qint64 n) {
    DWORD got = 0;
    if (!ReadFile(reinterpret_cast<HANDLE>(fd), buf, DWORD(n), &got, nullptr))
        return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
    return qint64(got);
}

void closeHandle(qintptr fd) {
    if (fd != -1)
        CloseHandle(reinterpret_cast<HANDLE>(fd));
}

// Nothing to do: spawn passes the size to CreatePipe.
void hintPipeSize(qintptr, qint64) {
}

bool hasExited(qint64 pid) {
    return WaitForSingleObject(reinterpret_cast<HANDLE>(qintptr(pid)), 0) == WAIT_OBJECT_0;
}

// Closes the handle, so pid must not be used in any call after this one.
int reap(qint64 pid) {
    HANDLE h = reinterpret_cast<HANDLE>(qintptr(pid));
    WaitForSingleObject(h, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(h, &code);
    CloseHandle(h);
    return int(code);
}

// Ends the process at once with exit code 1, which reap then returns.
void sendTerminate(qint64 pid) {
    TerminateProcess(reinterpret_cast<HANDLE>(qintptr(pid)), 1);
}

void sendKill(qint64 pid) {
    sendTerminate(pid);
}

}  // namespace processplatform
