// The desktop on Windows: the version in the title, the resource folder's icon, and the shell's
// opening of a document as a double-click does it, which hands it to the associated program and
// returns.
#include "app/Desktop.h"

#include "common/Diagnostics.h"
#include "common/Resources.h"

#include <QDir>

#include <windows.h>
// After windows.h: the shell's functions need its types.
#include <shellapi.h>

namespace desktop {

QString windowTitle() {
    return windowTitleText(true);
}

QIcon windowIcon() {
    return QIcon(resource_path(QStringLiteral("icon.ico")));
}

void openDocument(const QString& path) {
    const std::wstring file = QDir::toNativeSeparators(path).toStdWString();
    // The type's default verb, as a double-click takes it: a viewer may register its own
    // ("read") and no "open" at all. No process handle is asked for, so nothing is there to
    // wait on. A result above 32 is success.
    const HINSTANCE result =
        ShellExecuteW(nullptr, nullptr, file.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    if (reinterpret_cast<INT_PTR>(result) <= 32)
        diag(QStringLiteral("Could not open %1: error %2")
                 .arg(path)
                 .arg(qint64(reinterpret_cast<INT_PTR>(result))));
}

}  // namespace desktop
