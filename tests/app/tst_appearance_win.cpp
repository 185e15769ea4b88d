// Reading the OS appearance on Windows: the "AppsUseLightTheme" value, written into a key of the
// test's own below HKEY_CURRENT_USER (the user's own setting is never touched), and read back as
// the window's 500 ms watch reads it, change by change.
#include "app/Appearance.h"

#include <QtTest>

#include <windows.h>

namespace {

const QString kParent = QStringLiteral("Software\\VidletConverterTest");

std::wstring wide(const QString& text) {
    return text.toStdWString();
}

bool setValue(const QString& key, DWORD type, const void* data, DWORD size) {
    return RegSetKeyValueW(HKEY_CURRENT_USER, wide(key).c_str(), L"AppsUseLightTheme", type, data,
                           size) == ERROR_SUCCESS;
}

bool setDword(const QString& key, DWORD value) {
    return setValue(key, REG_DWORD, &value, sizeof value);
}

}  // namespace

class TestAppearanceWin : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void registryValueAndItsChanges();
};

void TestAppearanceWin::cleanup() {
    RegDeleteTreeW(HKEY_CURRENT_USER, wide(kParent).c_str());
}

void TestAppearanceWin::registryValueAndItsChanges() {
    const QString key = kParent + QStringLiteral("\\Personalize");
    SystemAppearance appearance;
    appearance.setPersonalizeKey(key);
    // No key yet, as on a system from before the dark theme.
    QCOMPARE(appearance.read(), QStringLiteral("Light"));
    QVERIFY(setDword(key, 0));
    QCOMPARE(appearance.read(), QStringLiteral("Dark"));
    QVERIFY(setDword(key, 1));
    QCOMPARE(appearance.read(), QStringLiteral("Light"));
    QVERIFY(setDword(key, 0));
    QCOMPARE(appearance.read(), QStringLiteral("Dark"));
    // A value of another type is no setting of the theme.
    const wchar_t text[] = L"0";
    QVERIFY(setValue(key, REG_SZ, text, sizeof text));
    QCOMPARE(appearance.read(), QStringLiteral("Light"));
    QVERIFY(RegDeleteKeyValueW(HKEY_CURRENT_USER, wide(key).c_str(), L"AppsUseLightTheme") ==
            ERROR_SUCCESS);
    QCOMPARE(appearance.read(), QStringLiteral("Light"));
}

QTEST_MAIN(TestAppearanceWin)
#include "tst_appearance_win.moc"
