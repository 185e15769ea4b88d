/*
 * Works out whether the desktop is light or dark and answers with one of two fixed strings. Each
 * read asks Qt's colour-scheme hint first where the Qt version has one, then falls back to the
 * platform's source: a registry value, a global preference, or the portal with GTK settings behind
 * it. The portal is contacted once during construction, and that result decides for the object's
 * lifetime whether later reads use the portal's stored value or the GTK path. GTK file results are
 * cached between reads.
 */
#include "app/Appearance.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QStandardPaths>
#include <QtGlobal>

#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
#include <QGuiApplication>
#include <QStyleHints>
#endif

#if defined(Q_OS_WIN)
#include <QSettings>
#elif defined(Q_OS_MACOS)
#include <CoreFoundation/CoreFoundation.h>
#else
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#endif

namespace {
const QString kLight = QStringLiteral("Light");
const QString kDark = QStringLiteral("Dark");
}  // namespace

QString appearanceFromGtk(const QString& gtkThemeEnv, const QString& settingsIni) {
    // A non-empty variable decides alone: "Adwaita" gives Light even if the ini text asks for
    // dark.
    if (!gtkThemeEnv.isEmpty())
        return gtkThemeEnv.contains(QLatin1String("dark"), Qt::CaseInsensitive) ? kDark : kLight;
    bool dark = false;
    const QStringList lines = settingsIni.split(QLatin1Char('\n'));
    // The two keys are combined with "or", so their order is irrelevant and a later line can't
    // undo an earlier one: "gtk-theme-name=Adwaita-dark" followed by
    // "gtk-application-prefer-dark-theme=0" still gives Dark. Trimming also drops the "\r" of
    // Windows line ends.
    for (QString line : lines) {
        line = line.trimmed();
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Section headers and blank lines have no "=" and are skipped; a "#" line that has one
        // yields a key starting with "#", which matches neither name.
        if (eq < 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == QLatin1String("gtk-application-prefer-dark-theme"))
            dark = dark || value == QLatin1String("1") ||
                   value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
        else if (key == QLatin1String("gtk-theme-name"))
            dark = dark || value.contains(QLatin1String("dark"), Qt::CaseInsensitive);
    }
    return dark ? kDark : kLight;
}

#if !defined(Q_OS_WIN) && !defined(Q_OS_MACOS)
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
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return false;
        // The initial value must come from this reply, since the signal connected below reports
        // changes and not the current state.
        m_scheme = schemeOf(reply.arguments().constFirst());
        // The slot is named by string, so its name and parameter types must match onSettingChanged
        // exactly; the compiler won't notice a mismatch.
        m_bus.connect(QStringLiteral("org.freedesktop.portal.Desktop"),
                      QStringLiteral("/org/freedesktop/portal/desktop"),
                      QStringLiteral("org.freedesktop.portal.Settings"),
                      QStringLiteral("SettingChanged"), this,
                      SLOT(onSettingChanged(QString, QString, QDBusVariant)));
        return true;
    }

    uint scheme() const { return m_scheme; }

private Q_SLOTS:
    void onSettingChanged(const QString& ns, const QString& key, const QDBusVariant& value) {
        if (ns == QLatin1String("org.freedesktop.appearance") &&
            key == QLatin1String("color-scheme"))
            m_scheme = schemeOf(value.variant());
    }

private:
    // The value comes wrapped in one or two variants.
    static uint schemeOf(QVariant v) {
        // Unwraps while the value is exactly a QDBusVariant, at most three times. A reply holding
        // variant(variant(1)) takes two passes and leaves the number 1.
        for (int i = 0; i < 3 && v.canConvert<QDBusVariant>() &&
                        v.metaType() == QMetaType::fromType<QDBusVariant>();
             ++i)
            v = v.value<QDBusVariant>().variant();
        bool ok = false;
        const uint scheme = v.toUInt(&ok);
        // A value that isn't a number becomes 0, which read() treats as light.
        return ok ? scheme : 0;
    }

    QDBusConnection m_bus;
    uint m_scheme = 0;
};

}  // namespace
#endif

struct SystemAppearance::Impl {
#if !defined(Q_OS_WIN) && !defined(Q_OS_MACOS)
    std::unique_ptr<PortalWatcher> portal;
    bool portalAnswered = false;
#endif
    QString gtkFolder;
    QString gtkFile;  // the settings file in use, or empty
    QDateTime gtkStamp;
    QString gtkAppearance = kLight;
    bool gtkRead = false;

    QString fromGtk() {
        QString file;
        for (const char* version : {"gtk-4.0", "gtk-3.0"}) {
            const QString candidate = QDir(gtkFolder).filePath(QString::fromLatin1(version) +
                                                               QStringLiteral("/settings.ini"));
            if (QFileInfo::exists(candidate)) {
                file = candidate;
                break;
            }
        }
        // With no settings file the path is empty and the stamp null; both compare equal on the
        // next call, so the absence is cached too.
        const QDateTime stamp = file.isEmpty() ? QDateTime() : QFileInfo(file).lastModified();
        const QString env = qEnvironmentVariable("GTK_THEME");
        if (!gtkRead || file != gtkFile || stamp != gtkStamp) {
            QString ini;
            QFile f(file);
            if (!file.isEmpty() && f.open(QIODevice::ReadOnly))
                ini = QString::fromUtf8(f.readAll());
            // The variable is left out here so that the cached result depends on the file alone;
            // it is applied afresh on return.
            gtkAppearance = appearanceFromGtk(QString(), ini);
            gtkFile = file;
            gtkStamp = stamp;
            gtkRead = true;
        }
        return env.isEmpty() ? gtkAppearance : appearanceFromGtk(env, QString());
    }
};

SystemAppearance::SystemAppearance() : d(std::make_unique<Impl>()) {
    d->gtkFolder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
#if !defined(Q_OS_WIN) && !defined(Q_OS_MACOS)
    d->portal = std::make_unique<PortalWatcher>(QDBusConnection::sessionBus());
    d->portalAnswered = d->portal->start();
#endif
}

// Defined here because unique_ptr needs the complete Impl to delete it, and the header just
// declares that type.
SystemAppearance::~SystemAppearance() = default;

void SystemAppearance::setGtkConfigFolder(const QString& folder) {
    d->gtkFolder = folder;
    // Forces the next GTK lookup to parse again, whatever the cached path and stamp say.
    d->gtkRead = false;
}

QString SystemAppearance::read() {
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    // Style hints need a QGuiApplication; with no application object, or a plain QCoreApplication,
    // the cast gives null and the platform's source is used. An unknown scheme falls through
    // likewise.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        const Qt::ColorScheme scheme = QGuiApplication::styleHints()->colorScheme();
        if (scheme == Qt::ColorScheme::Dark)
            return kDark;
        if (scheme == Qt::ColorScheme::Light)
            return kLight;
    }
#endif
#if defined(Q_OS_WIN)
    // 0 means the apps use the dark theme; a missing value means light.
    const QSettings personalize(
        QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\"
                       "Personalize"),
        QSettings::NativeFormat);
    return personalize.value(QStringLiteral("AppsUseLightTheme"), 1).toInt() == 0 ? kDark : kLight;
#elif defined(Q_OS_MACOS)
    // The global interface style reads "Dark" in dark mode and is absent in light mode.
    QString style;
    if (CFPropertyListRef value =
            CFPreferencesCopyAppValue(CFSTR("AppleInterfaceStyle"), kCFPreferencesAnyApplication)) {
        // The preference can hold any property list type, so its type is checked before the cast.
        // The "Copy" call hands over ownership, hence the release below.
        if (CFGetTypeID(value) == CFStringGetTypeID())
            style = QString::fromCFString(static_cast<CFStringRef>(value));
        CFRelease(value);
    }
    return style.compare(QLatin1String("dark"), Qt::CaseInsensitive) == 0 ? kDark : kLight;
#else
    // An answering portal rules out GTK even when its scheme is 0, so a dark GTK theme doesn't
    // count then.
    if (d->portalAnswered)
        return d->portal->scheme() == 1 ? kDark : kLight;
    return d->fromGtk();
#endif
}

#if !defined(Q_OS_WIN) && !defined(Q_OS_MACOS)
#include "Appearance.moc"
#endif
