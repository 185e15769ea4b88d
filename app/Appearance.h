// Reading the operating system's light or dark appearance, behind a small interface so that
// tests can give an appearance of their own.
#pragma once

#include <QString>

class AppearanceReader {
public:
    virtual ~AppearanceReader() = default;
    // "Light" for the light appearance, "Dark" for the dark one. Must be cheap: the window
    // asks every 500 ms.
    virtual QString read() = 0;
};

// The platform's appearance.
class SystemAppearance : public AppearanceReader {
public:
    SystemAppearance();
    ~SystemAppearance() override;
    QString read() override;

private:
    struct Impl;
    Impl* d;
};
