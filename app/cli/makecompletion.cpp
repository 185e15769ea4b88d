// Writes vidlet-convert's bash completion at build time.
//
//   makecompletion <output file>
#include "app/cli/Completion.h"

#include <QFile>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: makecompletion <output file>\n");
        return 2;
    }
    QFile out(QString::fromLocal8Bit(argv[1]));
    const QByteArray text = bashCompletion().toUtf8();
    // A short write counts as a failure, and flush() brings out errors of buffered data while the
    // exit status can still report them to the build.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(text) != text.size() ||
        !out.flush()) {
        std::fprintf(stderr, "makecompletion: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
