// The port listing on Windows: the COM ports SetupAPI knows (by the COM-port device interface
// and by the Ports setup class, which older drivers register alone), then the ports named in the
// registry's SERIALCOMM key that neither lists, as ports with no hardware information. Wine,
// for one, names its ports only there.
#include "common/SerialPorts.h"

#include <windows.h>

#include <cfgmgr32.h>
#include <setupapi.h>

#include <algorithm>
#include <vector>

namespace {

// Declared here rather than taken from the headers, whose GUID definitions need a library or a
// define of their own to be emitted.
// The COM-port device interface class (ntddser.h).
constexpr GUID kComPortInterface = {
    0x86e0d1e0, 0x8089, 0x11d0, {0x9c, 0xe4, 0x08, 0x00, 0x3e, 0x30, 0x1f, 0x73}};
// The Ports (COM and LPT) setup class (devguid.h).
constexpr GUID kPortsClass = {
    0x4d36e978, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};

// A string value of an open registry key; empty when it is missing or no string.
QString registryString(HKEY key, const wchar_t* name) {
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ) || size == 0)
        return QString();
    std::vector<wchar_t> text(size / sizeof(wchar_t) + 1, L'\0');
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) !=
        ERROR_SUCCESS)
        return QString();
    // The stored string need not end in a NUL.
    return QString::fromWCharArray(text.data(), int(wcsnlen(text.data(), text.size())));
}

QString deviceProperty(HDEVINFO set, SP_DEVINFO_DATA* device, DWORD property) {
    DWORD type = 0;
    DWORD size = 0;
    SetupDiGetDeviceRegistryPropertyW(set, device, property, &type, nullptr, 0, &size);
    if (size == 0)
        return QString();
    std::vector<wchar_t> text(size / sizeof(wchar_t) + 1, L'\0');
    if (!SetupDiGetDeviceRegistryPropertyW(set, device, property, &type,
                                           reinterpret_cast<BYTE*>(text.data()), size, nullptr) ||
        (type != REG_SZ && type != REG_MULTI_SZ))
        return QString();
    return QString::fromWCharArray(text.data(), int(wcsnlen(text.data(), text.size())));
}

QString instanceIdOf(DEVINST instance) {
    wchar_t id[MAX_DEVICE_ID_LEN + 1] = {};
    if (CM_Get_Device_IDW(instance, id, MAX_DEVICE_ID_LEN, 0) != CR_SUCCESS)
        return QString();
    return QString::fromWCharArray(id);
}

bool listed(const QList<PortRecord>& ports, const QString& device) {
    for (const PortRecord& port : ports) {
        if (port.device.compare(device, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

void addSetupApiPorts(const GUID& guid, DWORD flags, QList<PortRecord>& ports) {
    const HDEVINFO set = SetupDiGetClassDevsW(&guid, nullptr, nullptr, flags);
    if (set == INVALID_HANDLE_VALUE)
        return;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &device); ++i) {
        const HKEY key =
            SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_QUERY_VALUE);
        if (key == INVALID_HANDLE_VALUE)
            continue;
        const QString name = registryString(key, L"PortName");
        RegCloseKey(key);
        // The Ports class holds printer ports as well.
        if (!name.startsWith(QLatin1String("COM"), Qt::CaseInsensitive) || listed(ports, name))
            continue;
        PortRecord port;
        port.device = name;
        port.description = deviceProperty(set, &device, SPDRP_DEVICEDESC);
        if (port.description.isEmpty())
            port.description = deviceProperty(set, &device, SPDRP_FRIENDLYNAME);
        if (port.description.isEmpty())
            port.description = QStringLiteral("n/a");
        DEVINST parent = 0;
        const QString parentId = CM_Get_Parent(&parent, device.DevInst, 0) == CR_SUCCESS
                                     ? instanceIdOf(parent)
                                     : QString();
        port.hwid = hardwareIdTextOfInstance(instanceIdOf(device.DevInst), parentId);
        ports.push_back(port);
    }
    SetupDiDestroyDeviceInfoList(set);
}

// The port names of the registry's SERIALCOMM key, in the key's order.
QStringList registryPortNames() {
    QStringList names;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_QUERY_VALUE,
                      &key) != ERROR_SUCCESS)
        return names;
    DWORD count = 0;
    DWORD longestName = 0;
    DWORD longestData = 0;
    if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count,
                         &longestName, &longestData, nullptr, nullptr) != ERROR_SUCCESS) {
        RegCloseKey(key);
        return names;
    }
    std::vector<wchar_t> name(longestName + 1);
    std::vector<wchar_t> data(longestData / sizeof(wchar_t) + 1);
    for (DWORD i = 0; i < count; ++i) {
        DWORD nameLength = DWORD(name.size());
        DWORD dataSize = DWORD(data.size() * sizeof(wchar_t));
        DWORD type = 0;
        std::fill(data.begin(), data.end(), L'\0');
        if (RegEnumValueW(key, i, name.data(), &nameLength, nullptr, &type,
                          reinterpret_cast<BYTE*>(data.data()), &dataSize) != ERROR_SUCCESS ||
            type != REG_SZ)
            continue;
        // The stored string need not end in a NUL.
        names.push_back(
            QString::fromWCharArray(data.data(), int(wcsnlen(data.data(), data.size()))));
    }
    RegCloseKey(key);
    return names;
}

}  // namespace

QList<PortRecord> SystemPortEnumerator::ports() const {
    QList<PortRecord> ports;
    addSetupApiPorts(kComPortInterface, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE, ports);
    addSetupApiPorts(kPortsClass, DIGCF_PRESENT, ports);
    return withRegistryPorts(ports, registryPortNames());
}
