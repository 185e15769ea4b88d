// The FFmpeg stand-in on Windows, which cannot start a shell script: a copy of this program is
// placed where a test points FFMPEG_BIN, and it reads what to do from the rules file its
// FfmpegStandIn object writes (the folder "<name>-runs" beside it, file "rules"). It notes its
// argument list, then answers, hangs, waits or becomes the real FFmpeg as the rules say.
//
// Windows has no exec: the real FFmpeg runs as a child on this program's own standard streams,
// and its exit code is this program's. The child is put into a kill-on-close job object whose
// only handle this program holds, so whatever ends this program (the TerminateProcess of a
// cancel) ends the real run with it, as ending the exec'd FFmpeg does on POSIX.
//
// Rules, one a line, fields separated by tabs, the texts hex-encoded UTF-8 (so that tabs,
// newlines and any character pass), the exit code and the kind of <runs> as they are:
//   real <path>                   the real FFmpeg (none: a run no rule takes ends with 0)
//   release <event name>          the event that ends hanging and stuck runs
//   pause <seconds>               every run waits first, noting "start ..." and "end"
//   answer <runs> <code> <out> <err>
//   hang <runs>
//   stuck <marker>
//   slow <marker> <rate>
// where <runs> is "with <marker>", "length <count>" or "all" (two fields, the second maybe
// empty).
#include <windows.h>

#include <shellapi.h>

#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string readWholeFile(const std::wstring& path) {
    std::string text;
    const HANDLE h = CreateFileW(path.c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return text;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0)
        text.append(buffer, got);
    CloseHandle(h);
    return text;
}

std::wstring fromUtf8(const std::string& text) {
    if (text.empty())
        return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring wide(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(), n);
    return wide;
}

std::string toUtf8(const std::wstring& text) {
    if (text.empty())
        return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string narrow(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), narrow.data(), n, nullptr,
                        nullptr);
    return narrow;
}

std::string fromHex(const std::string& hex) {
    const auto digit = [](char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return 0;
    };
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(char(digit(hex[i]) * 16 + digit(hex[i + 1])));
    return out;
}

std::vector<std::string> split(const std::string& text, char at) {
    std::vector<std::string> parts;
    size_t from = 0;
    for (;;) {
        const size_t to = text.find(at, from);
        parts.push_back(text.substr(from, to == std::string::npos ? std::string::npos : to - from));
        if (to == std::string::npos)
            return parts;
        from = to + 1;
    }
}

void writeAll(HANDLE h, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD wrote = 0;
        if (!WriteFile(h, bytes.data() + done, DWORD(bytes.size() - done), &wrote, nullptr) ||
            wrote == 0)
            return;
        done += wrote;
    }
}

// Appends in one write, so that lines of runs at once do not mix.
void appendLine(const std::wstring& path, const std::string& line) {
    const HANDLE h = CreateFileW(path.c_str(), FILE_APPEND_DATA,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return;
    writeAll(h, line + "\n");
    CloseHandle(h);
}

// The command line after the program's own name, as the caller wrote it: handed on unchanged,
// its quoting is the caller's. The first word ends at the next quote if it starts with one,
// else at the first blank (the rule Windows itself applies to the program name).
std::wstring argumentsAsWritten() {
    const wchar_t* line = GetCommandLineW();
    if (*line == L'"') {
        ++line;
        while (*line && *line != L'"')
            ++line;
        if (*line)
            ++line;
    } else {
        while (*line && *line != L' ' && *line != L'\t')
            ++line;
    }
    while (*line == L' ' || *line == L'\t')
        ++line;
    return line;
}

struct Rule {
    std::string action;
    std::string kind;
    std::wstring value;
    std::vector<std::string> rest;
};

bool takes(const Rule& rule, const std::vector<std::wstring>& args, const std::wstring& joined) {
    if (rule.kind == "all")
        return true;
    if (rule.kind == "length")
        return std::to_wstring(args.size()) == rule.value;
    return joined.find(rule.value) != std::wstring::npos;
}

// Waits `milliseconds` (INFINITE: until released), or until the release event is set.
void waitOrRelease(const std::wstring& releaseName, DWORD milliseconds) {
    HANDLE release =
        releaseName.empty() ? nullptr : CreateEventW(nullptr, TRUE, FALSE, releaseName.c_str());
    if (release) {
        WaitForSingleObject(release, milliseconds);
        CloseHandle(release);
    } else {
        Sleep(milliseconds);
    }
}

int runReal(const std::wstring& real, const std::wstring& extra) {
    std::wstring command = L"\"" + real + L"\"";
    if (!extra.empty())
        command += L" " + extra;
    const std::wstring rest = argumentsAsWritten();
    if (!rest.empty())
        command += L" " + rest;

    // The job's one handle is this program's: it closes when this program ends, however it
    // ends, and the real run ends with it. This program joins the job before it starts the run,
    // so the run is in the job from its first instruction: a run started suspended and put into
    // the job afterwards stayed behind, suspended and holding the caller's pipe, whenever this
    // program was ended between the two steps (a superseded grab), and the caller never saw
    // its output end.
    const HANDLE job = CreateJobObjectW(nullptr, nullptr);
    bool inJob = false;
    if (job) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        inJob = SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits,
                                        sizeof limits) &&
                AssignProcessToJobObject(job, GetCurrentProcess());
    }
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    if (!inJob) {
        writeAll(si.hStdError, "ffmpeg stand-in: cannot join a job object\n");
        return 126;
    }
    for (const HANDLE h : {si.hStdInput, si.hStdOutput, si.hStdError}) {
        if (h && h != INVALID_HANDLE_VALUE)
            SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    }
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(real.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &si, &pi)) {
        writeAll(si.hStdError, "ffmpeg stand-in: cannot start " + toUtf8(real) + "\n");
        return 127;
    }
    CloseHandle(pi.hThread);
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    return int(code);
}

}  // namespace

int main() {
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::vector<std::wstring> args;
    for (int i = 1; argv && i < argc; ++i)
        args.emplace_back(argv[i]);
    std::wstring joined;
    for (const std::wstring& a : args)
        joined += (joined.empty() ? L"" : L" ") + a;

    wchar_t self[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameW(nullptr, self, DWORD(std::size(self)));
    std::wstring base(self, length);
    if (base.size() > 4 && _wcsicmp(base.c_str() + base.size() - 4, L".exe") == 0)
        base.resize(base.size() - 4);
    const std::wstring logFolder = base + L"-runs";

    // One file per run, named by the start time and the process id, so that runs started at
    // once (an RVF job's two) do not write into each other.
    FILETIME now{};
    GetSystemTimePreciseAsFileTime(&now);
    const std::uint64_t ticks = (std::uint64_t(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    std::string listed;
    for (const std::wstring& a : args)
        listed += toUtf8(a) + "\n";
    const std::wstring argsFile = logFolder + L"\\" + std::to_wstring(ticks * 100) + L"-" +
                                  std::to_wstring(GetCurrentProcessId()) + L".args";
    const HANDLE log = CreateFileW(argsFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                   CREATE_NEW, 0, nullptr);
    if (log != INVALID_HANDLE_VALUE) {
        writeAll(log, listed);
        CloseHandle(log);
    }

    std::wstring real;
    std::wstring release;
    double pause = 0.0;
    std::vector<Rule> rules;  // the answers and hangs, in their order
    std::wstring stuck;
    std::wstring slowed;
    std::wstring rate;
    for (const std::string& line : split(readWholeFile(logFolder + L"\\rules"), '\n')) {
        const std::vector<std::string> fields = split(line, '\t');
        if (fields.size() < 2)
            continue;
        const std::string& action = fields[0];
        const std::wstring first = fromUtf8(fromHex(fields[1]));
        if (action == "real") {
            real = first;
        } else if (action == "release") {
            release = first;
        } else if (action == "pause") {
            pause = std::wcstod(first.c_str(), nullptr);
        } else if (action == "stuck") {
            stuck = first;
        } else if (action == "slow" && fields.size() >= 3) {
            slowed = first;
            rate = fromUtf8(fromHex(fields[2]));
        } else if ((action == "answer" && fields.size() >= 6) ||
                   (action == "hang" && fields.size() >= 3)) {
            rules.push_back({action, fields[1], fromUtf8(fromHex(fields[2])),
                             std::vector<std::string>(fields.begin() + 3, fields.end())});
        }
    }

    if (pause > 0.0) {
        // TerminateProcess cannot be caught: a run ended during its wait notes no end.
        const std::wstring timeline = logFolder + L"\\timeline";
        appendLine(timeline, "start " + toUtf8(joined));
        Sleep(DWORD(pause * 1000.0));
        appendLine(timeline, "end");
    }
    for (const Rule& rule : rules) {
        if (!takes(rule, args, joined))
            continue;
        if (rule.action == "hang") {
            waitOrRelease(release, INFINITE);
            return 1;
        }
        writeAll(GetStdHandle(STD_OUTPUT_HANDLE), fromHex(rule.rest[1]));
        writeAll(GetStdHandle(STD_ERROR_HANDLE), fromHex(rule.rest[2]));
        return std::atoi(rule.rest[0].c_str());
    }
    // Stuck: writes nothing and waits (only its end by the caller, which Windows cannot refuse,
    // or the release ends it).
    if (!stuck.empty() && joined.find(stuck) != std::wstring::npos) {
        waitOrRelease(release, 20000);
        return 1;
    }
    if (!slowed.empty() && joined.find(slowed) != std::wstring::npos)
        return runReal(real, L"-readrate " + rate);
    if (real.empty())
        return 0;
    return runReal(real, std::wstring());
}
