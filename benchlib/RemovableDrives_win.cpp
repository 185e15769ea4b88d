// Drives on Windows: the logical drives with their file system and read-only and removable
// marks, and ejecting through the shell automation object "Shell.Application".
#include "benchlib/RemovableDrivesPlatform.h"

#include <QStringList>

#include <shldisp.h>
#include <windows.h>

namespace {

QString driveKind(UINT type) {
    switch (type) {
        case DRIVE_REMOVABLE:
            return QStringLiteral("removable");
        case DRIVE_FIXED:
            return QStringLiteral("fixed");
        case DRIVE_CDROM:
            return QStringLiteral("cdrom");
        case DRIVE_REMOTE:
            return QStringLiteral("remote");
        case DRIVE_RAMDISK:
            return QStringLiteral("ramdisk");
        default:
            return QString();
    }
}

}  // namespace

namespace drivesplatform {

QList<DiskPartition> mountedPartitions() {
    QList<DiskPartition> result;
    const DWORD mask = GetLogicalDrives();
    for (int i = 0; i < 26; ++i) {
        if (!(mask & (DWORD(1) << i)))
            continue;
        const wchar_t root[] = {wchar_t(L'A' + i), L':', L'\\', 0};
        const UINT type = GetDriveTypeW(root);
        if (type == DRIVE_UNKNOWN || type == DRIVE_NO_ROOT_DIR)
            continue;
        // An empty card reader must not bring up a "no disk" dialog.
        const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS);
        wchar_t fileSystem[MAX_PATH + 1] = {};
        DWORD flags = 0;
        const BOOL ok = GetVolumeInformationW(root, nullptr, 0, nullptr, nullptr, &flags,
                                              fileSystem, MAX_PATH + 1);
        SetErrorMode(oldMode);
        if (!ok)
            continue;
        QStringList opts{(flags & FILE_READ_ONLY_VOLUME) ? QStringLiteral("ro")
                                                         : QStringLiteral("rw")};
        const QString kind = driveKind(type);
        if (!kind.isEmpty())
            opts.push_back(kind);
        DiskPartition p;
        p.mountpoint = QString::fromWCharArray(root);
        p.fstype = QString::fromWCharArray(fileSystem);
        p.opts = opts.join(QLatin1Char(','));
        result.push_back(p);
    }
    return result;
}

void ejectWithShell(const QString& drive) {
    const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    CLSID shellClass;
    IShellDispatch* shell = nullptr;
    if (SUCCEEDED(CLSIDFromProgID(L"Shell.Application", &shellClass)) &&
        SUCCEEDED(CoCreateInstance(shellClass, nullptr, CLSCTX_INPROC_SERVER, IID_IShellDispatch,
                                   reinterpret_cast<void**>(&shell)))) {
        VARIANT computer;
        VariantInit(&computer);
        computer.vt = VT_I4;
        computer.lVal = ssfDRIVES;  // 17: the computer's drives
        Folder* drives = nullptr;
        if (SUCCEEDED(shell->NameSpace(computer, &drives)) && drives) {
            BSTR name = SysAllocString(reinterpret_cast<const OLECHAR*>(drive.utf16()));
            FolderItem* item = nullptr;
            if (name && SUCCEEDED(drives->ParseName(name, &item)) && item) {
                VARIANT verb;
                VariantInit(&verb);
                verb.vt = VT_BSTR;
                verb.bstrVal = SysAllocString(L"Eject");
                item->InvokeVerb(verb);
                VariantClear(&verb);
                item->Release();
            }
            SysFreeString(name);
            drives->Release();
        }
        shell->Release();
    }
    if (SUCCEEDED(init))
        CoUninitialize();
}

}  // namespace drivesplatform
