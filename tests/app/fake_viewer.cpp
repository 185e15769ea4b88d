// A stand-in for the program Windows opens a PDF with: the test registers it for the type and
// copies it into a folder of its own. It writes its argument count and arguments, one a line,
// into args.log beside itself, stays (as a viewer does) until a file "release" appears there or a
// minute has passed, and then writes "ended".
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

int wmain(int argc, wchar_t** argv) {
    wchar_t self[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return 2;
    std::wstring folder(self, n);
    folder.erase(folder.find_last_of(L'\\') + 1);

    // UTF-8, as the test reads it; written under another name and renamed, so that the test
    // never reads half of it.
    std::string text = std::to_string(argc - 1) + "\n";
    for (int i = 1; i < argc; ++i) {
        const int size = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
        std::string arg(size_t(size > 0 ? size - 1 : 0), '\0');
        WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, arg.data(), size, nullptr, nullptr);
        text += arg + "\n";
    }
    {
        std::ofstream out(std::filesystem::path(folder + L"args.part"), std::ios::binary);
        out << text;
    }
    MoveFileExW((folder + L"args.part").c_str(), (folder + L"args.log").c_str(),
                MOVEFILE_REPLACE_EXISTING);

    const std::wstring release = folder + L"release";
    for (int i = 0; i < 1200 && GetFileAttributesW(release.c_str()) == INVALID_FILE_ATTRIBUTES; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::ofstream(std::filesystem::path(folder + L"ended"), std::ios::binary) << "ended\n";
    return 0;
}
