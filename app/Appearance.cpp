#include "app/Appearance.h"

struct SystemAppearance::Impl {};

SystemAppearance::SystemAppearance() : d(new Impl) {
}
SystemAppearance::~SystemAppearance() {
    delete d;
}

QString SystemAppearance::read() {
    return QStringLiteral("Light");
}
