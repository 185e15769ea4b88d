// The appearance on Linux and the other freedesktop systems: the desktop portal, and the GTK
// theme where no portal answers.
#include "app/Appearance.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QStandardPaths>

namespace {

// Keeps the portal's colour scheme, updated from its change signal.
class PortalWatcher : public QObject {
    Q_OBJECT

public:
    explicit PortalWatcher(QDBusConnection bus) : m_bus(bus) {}

    // Reads the setting once; false when no portal answers.
    bool start() {
        if (!m_bus.isConnected())
            return false;
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.portal.Desktop"),
            QStringLiteral("/org/freedesktop/portal/desktop"),
            QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
        call << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
        // A short wait: a desktop without a portal answers at once, and a portal that is slow
        // to start must not hold up the window.
        const QDBusMessage reply = m_bus.call(call, QDBus::Block, 500);
        // An error reply, which a timeout also produces, or a reply without a value ends here
        // before the signal is connected, so m_scheme stays 0.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return false;
        m_scheme = schemeOf(reply.arguments().constFirst());
        // From here on m_scheme follows the signal. The slot is named by a string, so a change to
        // the parameter types of onSettingChanged must be repeated here.
        m_bus.connect(QStringLiteral("org.freedesktop.portal.Desktop"),
                      QStringLiteral("/org/freedesktop/portal/desktop"),
                      QStringLiteral("org.freedesktop.portal.Settings"),
                      QStringLiteral("SettingChanged"), this,
                      SLOT(onSettingChanged(QString, QString, QDBusVariant)));
        return true;
    }

    uint scheme() const { return m_scheme; }

private Q_SLOTS:
    // The signal also reports other settings, so both namespace and key must match before m_scheme
    // is touched.
    void onSettingChanged(const QString& ns, const QString& key, const QDBusVariant& value) {
        if (ns == QLatin1String("org.freedesktop.appearance") &&
            key == QLatin1String("color-scheme"))
            m_scheme = schemeOf(value.variant());
    }

private:
    // The value comes wrapped in one or two variants.
    static uint schemeOf(QVariant v) {
        // Each pass peels off one QDBusVariant, three at most: 1 wrapped twice takes two passes.
        // The exact type test ends the loop at the plain value.
        for (int i = 0; i < 3 && v.canConvert<QDBusVariant>() &&
                        v.metaType() == QMetaType::fromType<QDBusVariant>();
             ++i)
            v = v.value<QDBusVariant>().variant();
        bool ok = false;
        const uint scheme = v.toUInt(&ok);
        // A value that is not a number counts as 0, which read() reports as Light.
        return ok ? scheme : 0;
    }

    QDBusConnection m_bus;
    uint m_scheme = 0;
};

}  // namespace
struct SystemAppearance::Impl {
    std::unique_ptr<PortalWatcher> portal;
    bool portalAnswered = false;
    QString gtkFolder;
    QString gtkFile;  // the settings file in use, or empty
    QDateTime gtkStamp;
    QString gtkAppearance = QStringLiteral("Light");
    bool gtkRead = false;

    QString fromGtk() {
        QString file;
        // The first file that exists wins and the two are not merged: with a GTK 4 file present,
        // the GTK 3 one is ignored.
        for (const char* version : {"gtk-4.0", "gtk-3.0"}) {
            const QString candidate = QDir(gtkFolder).filePath(QString::fromLatin1(version) +
                                                               QStringLiteral("/settings.ini"));
            if (QFileInfo::exists(candidate)) {
                file = candidate;
                break;
            }
        }
        // With no file the stamp stays null, and two null stamps compare equal, so a missing file
        // is not handled afresh at each call.
        const QDateTime stamp = file.isEmpty() ? QDateTime() : QFileInfo(file).lastModified();
        const QString env = qEnvironmentVariable("GTK_THEME");
        // Path and time stamp together decide whether the cached answer still holds;
        // setGtkConfigFolder() clears gtkRead to force a new parse.
        if (!gtkRead || file != gtkFile || stamp != gtkStamp) {
            QString ini;
            QFile f(file);
            if (!file.isEmpty() && f.open(QIODevice::ReadOnly))
                ini = QString::fromUtf8(f.readAll());
            // The variable is left out here so that the cache holds the file's answer alone. An
            // empty ini gives Light.
            gtkAppearance = appearanceFromGtk(QString(), ini);
            gtkFile = file;
            gtkStamp = stamp;
            gtkRead = true;
        }
        // GTK_THEME is looked up at each call and overrides the file: "Adwaita" gives Light even
        // where settings.ini asks for dark.
        return env.isEmpty() ? gtkAppearance : appearanceFromGtk(env, QString());
    }
};

SystemAppearance::SystemAppearance() : d(std::make_unique<Impl>()) {
    d->gtkFolder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    d->portal = std::make_unique<PortalWatcher>(QDBusConnection::sessionBus());
    // Decided once, at construction: when start() fails, read() uses GTK for the life of this
    // object.
    d->portalAnswered = d->portal->start();
}

SystemAppearance::~SystemAppearance() = default;

void SystemAppearance::setPersonalizeKey(const QString&) {
}

void SystemAppearance::setGtkConfigFolder(const QString& folder) {
    d->gtkFolder = folder;
    d->gtkRead = false;
}

// Qt's hint comes first, then the portal, then GTK. The portal branch only reads a stored number,
// so frequent calls cost no D-Bus traffic.
QString SystemAppearance::read() {
    if (const std::optional<QString> fromQt = appearanceFromQt())
        return *fromQt;
    if (d->portalAnswered)
        return d->portal->scheme() == 1 ? QStringLiteral("Dark") : QStringLiteral("Light");
    return d->fromGtk();
}

#include "Appearance_linux.moc"
