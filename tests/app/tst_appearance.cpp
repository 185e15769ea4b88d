// Reading the OS appearance on Linux: a desktop portal on a private D-Bus session bus (a fake
// portal served from a thread of the test), and the GTK theme fallback.
#include "app/Appearance.h"

#include <QDBusConnection>
#include <QDBusVariant>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

namespace {

// Served from another thread than the test's: a read that blocks the test thread until the D-Bus
// reply comes could not be answered by an object living in that same thread. The class info gives
// the exported slots and signal the portal's interface name; without it a call addressed to that
// interface would not match.
class FakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    // Atomic, because the test thread sets the scheme and reads the counter while Read runs in the
    // portal's thread.
    std::atomic<uint> scheme{0};
    std::atomic<int> reads{0};

public Q_SLOTS:
    // The counter goes up before the arguments are checked, so a call for another key counts too,
    // and a count of 1 means one D-Bus call in all. A key other than the colour scheme gets an
    // empty string, wrapped as deeply as the real value.
    QDBusVariant Read(const QString& ns, const QString& key) {
        ++reads;
        if (ns != QLatin1String("org.freedesktop.appearance") ||
            key != QLatin1String("color-scheme"))
            return QDBusVariant(QVariant::fromValue(QDBusVariant(QString())));
        // The portal wraps the value twice.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(uint(scheme))));
    }
    // Run in the portal's thread through invokeMethod. The scheme is stored before the signal goes
    // out, so a Read prompted by the signal finds the new value. The signal carries the value in
    // one variant, where Read returns it in two.
    void announce(uint value) {
        scheme = value;
        Q_EMIT SettingChanged(QStringLiteral("org.freedesktop.appearance"),
                              QStringLiteral("color-scheme"), QDBusVariant(value));
    }

Q_SIGNALS:
    void SettingChanged(const QString& ns, const QString& key, const QDBusVariant& value);
};

}  // namespace

class TestAppearance : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void gtkSettings_data();
    void gtkSettings();
    void windowsRegistryValue_data();
    void windowsRegistryValue();
    void withoutPortalTheGtkFileCounts();
    void portalSchemeAndItsChanges();

private:
    bool startPortal();

    QTemporaryDir m_dir;
    QProcess m_bus;
    QString m_address;
    QThread m_portalThread;
    // Null until startPortal has run, so a test must call that before it uses the pointer.
    FakePortal* m_portal = nullptr;
};

void TestAppearance::initTestCase() {
    QVERIFY(m_dir.isValid());
    // A private session bus, so the test never talks to a desktop's own portal.
    const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
    QFile conf(config);
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write(QStringLiteral("<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                              "<auth>EXTERNAL</auth><policy context=\"default\">"
                              "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                              "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>")
                   .arg(m_dir.path())
                   .toUtf8());
    conf.close();
    m_bus.start(QStringLiteral("dbus-daemon"),
                {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                 QStringLiteral("--print-address")});
    QVERIFY2(m_bus.waitForStarted(), "dbus-daemon is needed for this test");
    // Waits for a complete line: reading earlier could give an empty or cut address.
    QTRY_VERIFY(m_bus.canReadLine());
    m_address = QString::fromUtf8(m_bus.readLine()).trimmed();
    QVERIFY(!m_address.isEmpty());
    // Must be set before anything in the process asks Qt for the session bus, as Qt opens that
    // connection once and keeps it.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
    qunsetenv("GTK_THEME");
}

void TestAppearance::cleanupTestCase() {
    m_portalThread.quit();
    m_portalThread.wait();
    m_bus.terminate();
    m_bus.waitForFinished();
}

// The call into the portal's thread blocks until the lambda has ended. That keeps the reference to
// the local "ok" valid, and the name and the object are on the bus before a caller creates its
// reader. The connection has its own name, so the portal does not share the default session
// connection.
bool TestAppearance::startPortal() {
    m_portalThread.start();
    bool ok = false;
    auto* portal = new FakePortal;
    portal->moveToThread(&m_portalThread);
    const QString address = m_address;
    QMetaObject::invokeMethod(
        portal,
        [portal, address, &ok] {
            QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("portal"));
            ok = bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")) &&
                 bus.registerObject(
                     QStringLiteral("/org/freedesktop/portal/desktop"), portal,
                     QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals);
        },
        Qt::BlockingQueuedConnection);
    m_portal = portal;
    return ok;
}

void TestAppearance::gtkSettings_data() {
    QTest::addColumn<QString>("env");
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QString>("appearance");
    QTest::newRow("nothing") << ""
                             << ""
                             << "Light";
    QTest::newRow("dark theme name") << ""
                                     << "[Settings]\ngtk-theme-name=Adwaita-dark\n"
                                     << "Dark";
    QTest::newRow("light theme name") << ""
                                      << "[Settings]\ngtk-theme-name = Breeze\n"
                                      << "Light";
    QTest::newRow("prefer dark") << ""
                                 << "[Settings]\ngtk-application-prefer-dark-theme=1\n"
                                 << "Dark";
    QTest::newRow("prefer dark true") << ""
                                      << "[Settings]\ngtk-application-prefer-dark-theme = true\n"
                                      << "Dark";
    QTest::newRow("prefer dark off") << ""
                                     << "[Settings]\ngtk-application-prefer-dark-theme=0\n"
                                     << "Light";
    // In this row and the next the file names the opposite theme, so the expected result can come
    // from the environment's value alone.
    QTest::newRow("env wins") << "Adwaita:dark"
                              << "gtk-theme-name=Adwaita\n"
                              << "Dark";
    QTest::newRow("env light") << "Adwaita"
                               << "gtk-theme-name=Adwaita-dark\n"
                               << "Light";
}

void TestAppearance::gtkSettings() {
    QFETCH(QString, env);
    QFETCH(QString, ini);
    QTEST(appearanceFromGtk(env, ini), "appearance");
}

// Must stay declared before portalSchemeAndItsChanges: Qt Test runs the slots in declaration
// order, and once the portal owns its name on the bus this case can no longer be tested.
void TestAppearance::withoutPortalTheGtkFileCounts() {
    // The bus runs, but nobody owns the portal's name.
    QTemporaryDir config;
    QVERIFY(QDir(config.path()).mkpath(QStringLiteral("gtk-3.0")));
    const QString ini = config.filePath(QStringLiteral("gtk-3.0/settings.ini"));
    auto write = [&](const QByteArray& text, int secondsAhead) {
        QFile f(ini);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        f.close();
        // A new modification time, so the change is noticed without reading every time.
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(secondsAhead),
                              QFileDevice::FileModificationTime));
    };
    // One second ahead here and two below: the two modification times differ even when both writes
    // fall within one tick of the file system's clock.
    write("[Settings]\ngtk-theme-name=Adwaita\n", 1);
    SystemAppearance reader;
    reader.setGtkConfigFolder(config.path());
    QCOMPARE(reader.read(), QStringLiteral("Light"));
    write("[Settings]\ngtk-theme-name=Adwaita-dark\n", 2);
    QCOMPARE(reader.read(), QStringLiteral("Dark"));
    QCOMPARE(reader.read(), QStringLiteral("Dark"));
}

void TestAppearance::portalSchemeAndItsChanges() {
    QVERIFY(startPortal());
    // Set before the reader exists, so its first query already finds 1, dark.
    m_portal->scheme = 1;
    SystemAppearance reader;
    QCOMPARE(reader.read(), QStringLiteral("Dark"));
    const int readsAfterStart = m_portal->reads;
    QCOMPARE(readsAfterStart, 1);

    // Checks are answered from what the portal last said: no D-Bus call per check.
    for (int i = 0; i < 20; ++i)
        QCOMPARE(reader.read(), QStringLiteral("Dark"));
    QCOMPARE(m_portal->reads.load(), readsAfterStart);

    // The user switches to light (0, no preference) and to dark again.
    QMetaObject::invokeMethod(m_portal, [this] { m_portal->announce(0); });
    // Retried, because the signal crosses a thread and the bus first; the waiting also runs the
    // event loop that delivers it.
    QTRY_COMPARE(reader.read(), QStringLiteral("Light"));
    QMetaObject::invokeMethod(m_portal, [this] { m_portal->announce(1); });
    QTRY_COMPARE(reader.read(), QStringLiteral("Dark"));
    // 2 asks for light.
    QMetaObject::invokeMethod(m_portal, [this] { m_portal->announce(2); });
    QTRY_COMPARE(reader.read(), QStringLiteral("Light"));
}

void TestAppearance::windowsRegistryValue_data() {
    QTest::addColumn<std::optional<quint32>>("value");
    QTest::addColumn<QString>("appearance");
    QTest::newRow("0: dark") << std::optional<quint32>(0) << "Dark";
    QTest::newRow("1: light") << std::optional<quint32>(1) << "Light";
    QTest::newRow("missing: light") << std::optional<quint32>() << "Light";
    QTest::newRow("any other value: light") << std::optional<quint32>(2) << "Light";
    // Read as a signed number this would be -1; the row holds the rule that 0 alone means dark.
    QTest::newRow("all bits set: light") << std::optional<quint32>(0xffffffffu) << "Light";
}

void TestAppearance::windowsRegistryValue() {
    QFETCH(std::optional<quint32>, value);
    QFETCH(QString, appearance);
    QCOMPARE(appearanceFromAppsUseLightTheme(value), appearance);
}

QTEST_GUILESS_MAIN(TestAppearance)
#include "tst_appearance.moc"
