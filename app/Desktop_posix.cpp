// The desktop on Linux and macOS: the menu entry's icon from the icon theme, and the desktop's
// opener started detached (it may run the viewer in the foreground until it is closed).
#include "app/Desktop.h"

#include "common/BuildInfo.h"
#include "common/Diagnostics.h"
#include "common/Resources.h"

#include <QProcess>

namespace desktop {

QString windowTitle() {
    return windowTitleText(false);
}

QIcon windowIcon() {
    // The resource folder's where the icon theme has none (a build tree).
    return QIcon::fromTheme(programAppId(), QIcon(resource_path(QStringLiteral("icon.ico"))));
}

void openDocument(const QString& path) {
#ifdef __APPLE__
    const QString opener = QStringLiteral("open");
#else
    const QString opener = QStringLiteral("xdg-open");
#endif
    if (!QProcess::startDetached(opener, {path}))
        diag(QStringLiteral("Could not start %1 for %2").arg(opener, path));
}

}  // namespace desktop
