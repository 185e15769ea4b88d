// The console's events on Windows. The system calls the handler on a thread of its own: it
// notes the event's signal and wakes the main loop. After a closed console, a log-off or a
// shutdown the system ends the process as soon as the handler returns, so the handler holds
// the process until the main loop has ended its runs and let the watch go (or the system's own
// few seconds are up; the job object then ends what is left).
#include "app/cli/SignalWatch.h"

#include "common/Console.h"

#include <windows.h>

#include <atomic>

namespace {

std::atomic<int> g_received{0};
HANDLE g_arrived = nullptr;   // set by the handler
HANDLE g_released = nullptr;  // set when the watch goes

BOOL WINAPI onConsoleEvent(DWORD event) {
    const int signo = console::signalOfEvent(event);
    if (signo == 0)
        return FALSE;
    g_received.store(signo);
    SetEvent(g_arrived);
    if (event != console::CtrlC && event != console::CtrlBreak)
        WaitForSingleObject(g_released, 4500);
    return TRUE;
}

}  // namespace

struct SignalWatch::Impl {};

SignalWatch::SignalWatch() : d(std::make_unique<Impl>()) {
    // Made once and never closed: a handler of an earlier watch may still be waiting on them.
    if (!g_arrived)
        g_arrived = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!g_released)
        g_released = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    g_received.store(0);
    ResetEvent(g_released);
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

SignalWatch::~SignalWatch() {
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    SetEvent(g_released);
    // The handler of a closing console may still be about to wait: the process ends with it.
}

int SignalWatch::wait(int milliseconds) {
    if (const int signo = g_received.exchange(0))
        return signo;
    WaitForSingleObject(g_arrived, DWORD(milliseconds < 0 ? 0 : milliseconds));
    return g_received.exchange(0);
}
