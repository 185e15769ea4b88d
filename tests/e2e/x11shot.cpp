// Saves a screenshot of the whole X screen, or of one window given by its X window id:
//   x11shot <file.png> [window id]
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: x11shot <file.png> [window id]\n");
        return 2;
    }
    WId window = 0;
    if (argc == 3) {
        bool ok = false;
        window = WId(QString::fromLocal8Bit(argv[2]).toULongLong(&ok, 0));
        if (!ok) {
            std::fprintf(stderr, "x11shot: not a window id: %s\n", argv[2]);
            return 2;
        }
    }
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(window);
    return !shot.isNull() && shot.save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
