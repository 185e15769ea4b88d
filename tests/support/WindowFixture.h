// The real main window inside a root window, built with scripted prompts, a fake appearance and
// a fake port list. The quit handler's last step only counts.
#pragma once

#include "app/Appearance.h"
#include "app/VidletConverter.h"
#include "support/FakePorts.h"
#include "support/ScriptedPrompts.h"

#include <QMainWindow>

#include <atomic>
#include <memory>

class FakeAppearance : public AppearanceReader {
public:
    QString read() override {
        ++reads;
        return value;
    }
    QString value = QStringLiteral("Light");
    int reads = 0;
};

struct WindowFixture {
    explicit WindowFixture(const QString& appearance = QStringLiteral("Light"));
    ~WindowFixture();
    WindowFixture(const WindowFixture&) = delete;
    WindowFixture& operator=(const WindowFixture&) = delete;

    std::unique_ptr<QMainWindow> root;
    VidletConverter* window = nullptr;  // owned by root
    ScriptedPrompts* prompts = nullptr;
    FakeAppearance* appearance = nullptr;
    FakePorts* ports = nullptr;
    std::shared_ptr<std::atomic<int>> eventLoopLeft = std::make_shared<std::atomic<int>>(0);

    // A widget of the window by object name.
    template <class T>
    T* find(const QString& name) const {
        return root->findChild<T*>(name);
    }
};
