// Drives on Windows: the logical drives with their file system and read-only and removable
// marks, and ejecting through the shell automation object "Shell.Application".
#include "benchlib/BenchBase.h"
#include "benchlib/RemovableDrives.h"
#include "benchlib/RemovableDrivesPlatform.h"

#include <windows.h>
// After windows.h: the shell's automation interfaces need its types.
#include <shldisp.h>

// The shared header spells these values out so that it does without windows.h. Raw GetDriveTypeW
// results are stored in driveType and switched on with the enum, so a mismatch has to stop the
// build.
static_assert(WindowsVolume::Unknown == DRIVE_UNKNOWN &&
              WindowsVolume::NoRootDirectory == DRIVE_NO_ROOT_DIR &&
              WindowsVolume::Removable == DRIVE_REMOVABLE && WindowsVolume::Fixed == DRIVE_FIXED &&
              WindowsVolume::Remote == DRIVE_REMOTE && WindowsVolume::CdRom == DRIVE_CDROM &&
              WindowsVolume::RamDisk == DRIVE_RAMDISK);
static_assert(WindowsVolume::ReadOnlyVolume == FILE_READ_ONLY_VOLUME);

namespace {

constexpr int kAfterShellEjectMs = 2000;
constexpr int kDrivesFolder = 17;  // ssfDRIVES: the computer's drives

void ejectWithShell(const QString& drive);

}  // namespace

namespace drivesplatform {

QList<DiskPartition> mountedPartitions() {
    QList<DiskPartition> result;
    const DWORD mask = GetLogicalDrives();
    // Bit 0 of the mask stands for A: and bit 25 for Z:. A mask of 0x0C therefore visits "C:\" and
    // "D:\". If the call fails the mask is 0 and the list stays empty.
    for (int i = 0; i < 26; ++i) {
        if (!(mask & (DWORD(1) << i)))
            continue;
        const wchar_t root[] = {wchar_t(L'A' + i), L':', L'\\', 0};
        WindowsVolume volume;
        volume.root = QString::fromWCharArray(root);
        volume.driveType = GetDriveTypeW(root);
        if (volume.driveType == DRIVE_UNKNOWN || volume.driveType == DRIVE_NO_ROOT_DIR)
            continue;
        // An empty card reader must not bring up a "no disk" dialog.
        const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS);
        wchar_t fileSystem[MAX_PATH + 1] = {};
        DWORD flags = 0;
        const BOOL ok = GetVolumeInformationW(root, nullptr, 0, nullptr, nullptr, &flags,
                                              fileSystem, MAX_PATH + 1);
        // Restored before the result is looked at, so the skipped drives get the old error mode
        // back too.
        SetErrorMode(oldMode);
        // A reader without a card fails here and is left out, so its drive letter is listed only
        // once a medium can be read.
        if (!ok)
            continue;
        volume.fileSystemFlags = flags;
        volume.fileSystem = QString::fromWCharArray(fileSystem);
        if (const std::optional<DiskPartition> p = partitionOfWindowsVolume(volume))
            result.push_back(*p);
    }
    return result;
}

void eject(const QString& mountpoint) {
    ejectWithShell(windowsDriveOf(mountpoint));
    // The shell ejects on its own time and says nothing of it.
    benchPause(kAfterShellEjectMs);
}

}  // namespace drivesplatform

namespace {

void ejectWithShell(const QString& drive) {
    // An S_FALSE result, for a thread already initialised, also counts as success and needs its
    // own CoUninitialize. A failure, such as a different threading model already in force, must
    // not be balanced, hence the check at the end.
    const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    CLSID shellClass;
    IShellDispatch* shell = nullptr;
    // Each step is nested in the success of the one before, so only what was really obtained is
    // released.
    if (SUCCEEDED(CLSIDFromProgID(L"Shell.Application", &shellClass)) &&
        SUCCEEDED(CoCreateInstance(shellClass, nullptr, CLSCTX_INPROC_SERVER, IID_IShellDispatch,
                                   reinterpret_cast<void**>(&shell)))) {
        VARIANT computer;
        VariantInit(&computer);
        computer.vt = VT_I4;
        computer.lVal = kDrivesFolder;
        Folder* drives = nullptr;
        if (SUCCEEDED(shell->NameSpace(computer, &drives)) && drives) {
            BSTR name = SysAllocString(reinterpret_cast<const OLECHAR*>(drive.utf16()));
            FolderItem* item = nullptr;
            // ParseName can report success and still give no item, so the pointer is tested as
            // well.
            if (name && SUCCEEDED(drives->ParseName(name, &item)) && item) {
                VARIANT verb;
                VariantInit(&verb);
                verb.vt = VT_BSTR;
                verb.bstrVal = SysAllocString(L"Eject");
                item->InvokeVerb(verb);
                // Frees the "Eject" string too, because the variant owns it; a separate
                // SysFreeString would free it twice.
                VariantClear(&verb);
                item->Release();
            }
            SysFreeString(name);
            drives->Release();
        }
        // The interfaces are released before CoUninitialize, which may unload the code behind
        // them.
        shell->Release();
    }
    if (SUCCEEDED(init))
        CoUninitialize();
}

}  // namespace
