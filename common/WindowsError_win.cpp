#include "common/WindowsError.h"

#include <windows.h>

QString windowsErrorText(unsigned long code) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, DWORD(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    QString message = length ? QString::fromWCharArray(text, int(length)).trimmed() : QString();
    if (text)
        LocalFree(text);
    // "%1 is not a valid Win32 application." keeps its insert when inserts are ignored; the
    // caller's message names the file already.
    message.replace(QStringLiteral("%1"), QStringLiteral("the file"));
    return message.isEmpty() ? QStringLiteral("error %1").arg(code) : message;
}
