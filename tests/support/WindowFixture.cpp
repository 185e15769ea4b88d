#include "support/WindowFixture.h"

#include <QLayout>

WindowFixture::WindowFixture(const QString& appearanceText) {
    VidletServices services;
    auto p = std::make_unique<ScriptedPrompts>();
    prompts = p.get();
    services.prompts = std::move(p);
    auto a = std::make_unique<FakeAppearance>();
    a->value = appearanceText;
    appearance = a.get();
    services.appearance = std::move(a);
    auto ports_ = std::make_unique<FakePorts>();
    ports = ports_.get();
    services.ports = std::move(ports_);
    auto counter = eventLoopLeft;
    services.leaveEventLoop = [counter] { ++*counter; };

    root = std::make_unique<QMainWindow>();
    window = new VidletConverter(root.get(), std::move(services));
    root->layout()->setSizeConstraint(QLayout::SetFixedSize);
}

WindowFixture::~WindowFixture() {
    if (window)
        window->waitForLoader();
    root.reset();
}
