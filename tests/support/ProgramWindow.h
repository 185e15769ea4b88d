// The window as main() builds it, for a child process that runs it until it quits: the root
// with its fixed size, the window inside it with scripted prompts, a fake appearance and a fake
// port list, and the quit signals wired to the window's quit handler as main() wires them. The
// quit handler leaves the event loop as the program's does, so main() returns and the whole
// teardown runs.
#pragma once

#include "app/QuitSignals.h"
#include "app/VidletConverter.h"
#include "support/FakePorts.h"
#include "support/ScriptedPrompts.h"

#include <QMainWindow>

struct ProgramWindow {
    // `ports`: what the port list lists from the start.
    explicit ProgramWindow(QList<PortRecord> ports = {});
    ProgramWindow(const ProgramWindow&) = delete;
    ProgramWindow& operator=(const ProgramWindow&) = delete;

    ScriptedPrompts* prompts = nullptr;
    FakePorts* ports = nullptr;
    QMainWindow root;
    VidletConverter* window;  // owned by root
    // After the window, as in main(): it goes first.
    QuitSignals quitSignals;
};
