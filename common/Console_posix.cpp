// The terminal on POSIX systems shows what it is sent, in the locale's encoding.
#include "common/Console.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace console {

void prepare() {
}

void attachToParent() {
    // Every program has the standard streams it was started with.
}

bool isTerminal(std::FILE* stream) {
    return ::isatty(::fileno(stream));
}

std::optional<QSize> terminalSize(std::FILE* stream) {
    winsize size{};
    if (::ioctl(::fileno(stream), TIOCGWINSZ, &size) != 0)
        return std::nullopt;
    return QSize(size.ws_col, size.ws_row);
}

QByteArray encode(const QString& text) {
    return text.toLocal8Bit();
}

}  // namespace console
