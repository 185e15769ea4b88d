// A stand-in for picotool, copied by the tests under the tool's own file names ("picotool-2.0.0",
// no ".exe") into the folder they hand the library, so that the library starts it as it starts
// the real one, on Windows too. What it does is written in BenchTestSupport.h (FakePicotool);
// its files are named after the path it was started as.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

namespace {

bool exists(const std::string& path) {
    return std::ifstream(path, std::ios::binary).good();
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& text, bool append) {
    std::ofstream out(path, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
    out << text;
}

// The path this program was started as, where its files lie beside it.
std::string ownPath(char** argv) {
#ifdef _WIN32
    // The command line may name it without its folder; the module's name is the whole path.
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (n > 0 && n < MAX_PATH)
        return std::string(path, n);
#endif
    return argv[0];
}

// Bytes as they are: a carriage return of a progress line stays one.
void print(const std::string& bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    const std::string tool = ownPath(argv);
    const std::string sub = argc > 1 ? argv[1] : std::string();
    std::string joined;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            joined += '|';
        joined += argv[i];
    }
    writeFile(tool + ".log", joined + "\n", true);

    if (sub == "info") {
        const int calls = std::atoi(readFile(tool + ".calls").c_str()) + 1;
        writeFile(tool + ".calls", std::to_string(calls) + "\n", false);
        if (calls < std::atoi(readFile(tool + ".ready").c_str())) {
            print("No accessible RP-series devices in BOOTSEL mode were found.\n");
            return 1;
        }
        print("Program Information\n name:      vidlet\n");
    }
    const std::string out = tool + "." + sub + ".out";
    if (exists(out))
        print(readFile(out));
    const std::string second = out + "2";
    if (exists(second)) {
        for (int i = 0; i < 500 && !exists(tool + ".go"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!exists(tool + ".go"))
            writeFile(tool + ".log", "go timeout\n", true);
        print(readFile(second));
    }
    if (exists(tool + ".exit"))
        return std::atoi(readFile(tool + ".exit").c_str());
    return 0;
}
