// The terminal on POSIX systems shows what it is sent, in the locale's encoding.
#include "common/Console.h"

namespace console {

void prepare() {
}

void attachToParent() {
    // Every program has the standard streams it was started with.
}

QByteArray encode(const QString& text) {
    return text.toLocal8Bit();
}

}  // namespace console
