// The far end of a COM port for the Windows serial layer's tests under Wine: a pseudo-terminal
// pair whose terminal side Wine maps to a COM port, and on this side a peer that answers line by
// line. A plain POSIX program (built for the machine that runs Wine, not for Windows).
//
//   com_peer FILE    writes the terminal's path into FILE, then serves until it is ended
//
// Every line it receives is sent back, except the commands:
//   @settings        answers the line settings the program set, as "B<rate> CS<bits> ..."
//   @later MS TEXT   answers TEXT and a line feed MS milliseconds later
//   @stop            reads nothing more, so the program's writes fill the terminal and wait
//   @hangup          closes its side, as a pulled cable would
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

long long nowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000LL + t.tv_nsec / 1000000;
}

bool sendAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0)
            return false;
        done += size_t(n);
    }
    return true;
}

std::string speedText(speed_t s) {
    struct Known {
        speed_t code;
        const char* text;
    };
    static const Known known[] = {{B9600, "9600"},     {B19200, "19200"},   {B38400, "38400"},
                                  {B57600, "57600"},   {B115200, "115200"}, {B230400, "230400"},
                                  {B460800, "460800"}, {B921600, "921600"}};
    for (const Known& k : known) {
        if (k.code == s)
            return k.text;
    }
    return "other";
}

// The settings of the terminal side (a master's termios are its terminal's).
std::string settingsText(int master) {
    termios t{};
    if (tcgetattr(master, &t) != 0)
        return "unknown";
    const tcflag_t size = t.c_cflag & CSIZE;
    const int bits = size == CS5 ? 5 : size == CS6 ? 6 : size == CS7 ? 7 : 8;
    std::string text = "B" + speedText(cfgetospeed(&t)) + " CS" + std::to_string(bits);
    text += (t.c_cflag & PARENB) ? " PARENB" : " -PARENB";
    text += (t.c_cflag & CSTOPB) ? " CSTOPB" : " -CSTOPB";
    text += (t.c_cflag & CRTSCTS) ? " CRTSCTS" : " -CRTSCTS";
    text += (t.c_iflag & (IXON | IXOFF)) ? " IXON" : " -IXON";
    return text;
}

volatile sig_atomic_t ended = 0;
void onEnd(int) {
    ended = 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    signal(SIGTERM, onEnd);
    signal(SIGINT, onEnd);
    signal(SIGPIPE, SIG_IGN);

    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        perror("com_peer: no pseudo-terminal");
        return 1;
    }
    const std::string path = ptsname(master);
    // Held open, so that the pair lives while the program under test has its side closed.
    const int slave = open(path.c_str(), O_RDWR | O_NOCTTY);
    if (slave < 0) {
        perror("com_peer: terminal side");
        return 1;
    }
    termios raw{};
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);

    const std::string file = argv[1];
    const std::string part = file + ".part";
    FILE* out = fopen(part.c_str(), "w");
    if (!out || fprintf(out, "%s\n", path.c_str()) < 0 || fclose(out) != 0 ||
        rename(part.c_str(), file.c_str()) != 0) {
        perror("com_peer: path file");
        return 1;
    }

    struct Later {
        long long dueMs;
        std::string bytes;
    };
    std::vector<Later> later;
    std::string line;
    bool reading = true;
    while (!ended) {
        long long wait = 200;
        const long long now = nowMs();
        for (size_t i = 0; i < later.size();) {
            if (later[i].dueMs <= now) {
                sendAll(master, later[i].bytes);
                later.erase(later.begin() + long(i));
            } else {
                wait = std::min(wait, later[i].dueMs - now);
                ++i;
            }
        }
        pollfd p{master, short(reading ? POLLIN : 0), 0};
        if (poll(&p, 1, int(wait)) <= 0 || !(p.revents & POLLIN))
            continue;
        char buf[4096];
        const ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0)
            continue;
        for (ssize_t i = 0; i < n; ++i) {
            line += buf[i];
            if (buf[i] != '\n')
                continue;
            if (line == "@settings\n") {
                sendAll(master, settingsText(master) + "\n");
            } else if (line.rfind("@later ", 0) == 0) {
                char* rest = nullptr;
                const long ms = strtol(line.c_str() + 7, &rest, 10);
                later.push_back({nowMs() + ms, std::string(rest + (*rest == ' ' ? 1 : 0))});
            } else if (line == "@stop\n") {
                reading = false;
            } else if (line == "@hangup\n") {
                close(master);
                close(slave);
                return 0;
            } else {
                sendAll(master, line);
            }
            line.clear();
        }
    }
    close(master);
    close(slave);
    return 0;
}
