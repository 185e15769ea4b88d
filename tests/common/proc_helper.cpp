// A stand-in child for the process runner's tests: writes known bytes, echoes its arguments,
// reads its standard input, sleeps, ignores the polite end signal. Plain C++, no Qt, so what
// it does is exactly what the test asked for.
//
//   proc_helper pattern <bytes> <chunk>   <bytes> bytes of patternByte(i), written <chunk> at a
//   time proc_helper write <text>              the text with \r \n \\ escapes, on standard output
//   proc_helper both                      "out\n" on standard output, "err\n" on standard error
//   proc_helper args ...                  every argument followed by a NUL byte
//   proc_helper stdin                     "stdin-bytes=N\n" once standard input has ended
//   proc_helper sleep <ms>                "ready\n", then sleeps and exits with 0
//   proc_helper ignoreterm <ms>           ignores the end signal, "ready\n", sleeps, exits 0
//   proc_helper exit <code>               exits with the code
//   proc_helper kill <signal>             "ready\n", then ends by that signal
//   proc_helper ids <ms>                  "<pid> <process group>\n", then sleeps and exits 0
//   proc_helper startup                   how Windows started it: "flags=<start-up flags, hex>
//                                         show=<show-window value> job=<1 in a job, else 0>\n";
//                                         "flags=0 show=0 job=0\n" elsewhere
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h: the shell's functions need its types.
#include <shellapi.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

unsigned char patternByte(unsigned long long i) {
    return static_cast<unsigned char>((i * 7 + i / 251) & 0xff);
}

void writeAll(std::FILE* f, const char* data, size_t n) {
    std::fwrite(data, 1, n, f);
    std::fflush(f);
}

void sleepMs(long ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace

#ifdef _WIN32
// The arguments as the system passed them, in UTF-8: argv holds only their copy in the ANSI code
// page.
std::vector<std::string> utf8Arguments() {
    std::vector<std::string> out;
    int count = 0;
    if (wchar_t** split = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 0; i < count; ++i) {
            const int n =
                WideCharToMultiByte(CP_UTF8, 0, split[i], -1, nullptr, 0, nullptr, nullptr);
            std::string a(size_t(n > 0 ? n - 1 : 0), '\0');
            if (n > 1)
                WideCharToMultiByte(CP_UTF8, 0, split[i], -1, a.data(), n, nullptr, nullptr);
            out.push_back(a);
        }
        LocalFree(split);
    }
    return out;
}
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
    // Bytes as they are: the C runtime's text mode would turn every LF into CR LF.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    const std::vector<std::string> wideArgs = utf8Arguments();
    std::vector<char*> utf8Argv;
    for (const std::string& a : wideArgs)
        utf8Argv.push_back(const_cast<char*>(a.c_str()));
    if (int(utf8Argv.size()) == argc)
        argv = utf8Argv.data();
#endif
    if (argc < 2)
        return 2;
    const std::string mode = argv[1];
    if (mode == "pattern" && argc >= 4) {
        const unsigned long long total = std::strtoull(argv[2], nullptr, 10);
        const size_t chunk = std::strtoull(argv[3], nullptr, 10);
        std::vector<char> buf(chunk);
        unsigned long long at = 0;
        while (at < total) {
            const size_t n = size_t(std::min<unsigned long long>(chunk, total - at));
            for (size_t k = 0; k < n; ++k)
                buf[k] = char(patternByte(at + k));
            writeAll(stdout, buf.data(), n);
            at += n;
        }
        return 0;
    }
    if (mode == "write" && argc >= 3) {
        std::string out;
        for (const char* p = argv[2]; *p; ++p) {
            if (*p == '\\' && p[1]) {
                ++p;
                out += *p == 'r' ? '\r' : *p == 'n' ? '\n' : *p;
            } else {
                out += *p;
            }
        }
        writeAll(stdout, out.data(), out.size());
        return 0;
    }
    if (mode == "both") {
        writeAll(stdout, "out\n", 4);
        writeAll(stderr, "err\n", 4);
        return 0;
    }
    if (mode == "args") {
        for (int i = 2; i < argc; ++i)
            writeAll(stdout, argv[i], std::strlen(argv[i]) + 1);
        return 0;
    }
    if (mode == "stdin") {
        char buf[4096];
        size_t total = 0;
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, stdin)) > 0)
            total += n;
        std::printf("stdin-bytes=%zu\n", total);
        return 0;
    }
    if ((mode == "sleep" || mode == "ignoreterm") && argc >= 3) {
        if (mode == "ignoreterm")
            std::signal(SIGTERM, SIG_IGN);
        writeAll(stdout, "ready\n", 6);
        sleepMs(std::strtol(argv[2], nullptr, 10));
        return 0;
    }
    if (mode == "exit" && argc >= 3)
        return std::atoi(argv[2]);
    if (mode == "kill" && argc >= 3) {
        writeAll(stdout, "ready\n", 6);
        const int signo = std::atoi(argv[2]);
        std::signal(signo, SIG_DFL);
        std::raise(signo);
        sleepMs(20000);
        return 0;
    }
    if (mode == "startup") {
        unsigned long flags = 0;
        unsigned show = 0;
        int job = 0;
#ifdef _WIN32
        STARTUPINFOW si{};
        si.cb = sizeof si;
        GetStartupInfoW(&si);
        flags = si.dwFlags;
        show = si.wShowWindow;
        BOOL inJob = FALSE;
        job = IsProcessInJob(GetCurrentProcess(), nullptr, &inJob) && inJob ? 1 : 0;
#endif
        std::printf("flags=%lx show=%u job=%d\n", flags, show, job);
        return 0;
    }
#ifndef _WIN32
    if (mode == "ids" && argc >= 3) {
        const std::string ids =
            std::to_string(::getpid()) + " " + std::to_string(::getpgrp()) + "\n";
        writeAll(stdout, ids.data(), ids.size());
        sleepMs(std::strtol(argv[2], nullptr, 10));
        return 0;
    }
#endif
    return 2;
}
