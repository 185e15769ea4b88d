#include "support/ProgramWindow.h"

#include "support/WindowFixture.h"

#include <QLayout>

namespace {
VidletServices services(QList<PortRecord> portList, ScriptedPrompts*& prompts, FakePorts*& ports) {
    VidletServices services;
    auto p = std::make_unique<ScriptedPrompts>();
    prompts = p.get();
    services.prompts = std::move(p);
    services.appearance = std::make_unique<FakeAppearance>();
    auto fakePorts = std::make_unique<FakePorts>();
    fakePorts->setPorts(std::move(portList));
    ports = fakePorts.get();
    services.ports = std::move(fakePorts);
    return services;
}
}  // namespace

ProgramWindow::ProgramWindow(QList<PortRecord> portList)
    : window(new VidletConverter(&root, services(std::move(portList), prompts, ports))) {
    root.layout()->setSizeConstraint(QLayout::SetFixedSize);
    QObject::connect(&quitSignals, &QuitSignals::received, window,
                     [w = window](int signo) { w->onQuitSignal(QuitSignals::signalName(signo)); });
    // Not shown: the quit path paints nothing, and the painting threads inside Qt, which
    // Debian does not build for ThreadSanitizer, would stop that check's run of the tests.
}
