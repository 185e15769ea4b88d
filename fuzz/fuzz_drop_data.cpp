// The data text of a drop on the preview area: the path taken from it, its last component and
// extension, what the drop is taken for, the question a directory drop asks, and the probe's
// argument list for a video drop. The input is read as UTF-8 and, for the characters a file
// name may bring that UTF-8 cannot (lone surrogates), also as UTF-16.
//
// Promise checked: a single dropped path, written in the toolkit's list notation, gives the
// path back.
#include "FuzzSupport.h"

#include "common/DirectoryScan.h"
#include "common/DropData.h"
#include "ffmpeg/FFMPEGCommands.h"

namespace {

void dropOf(const QString& data) {
    const QString path = dropPath(data);
    const QString extension = pathExtension(path);
    FUZZ_CHECK(lastPathComponent(path).endsWith(extension));
    switch (classifyDrop(path)) {
        case DropKind::Video:
            FUZZ_CHECK(videoExtensions().contains(extension));
            FUZZ_CHECK(FFMPEGCommands::probeCommand(QStringLiteral("ffmpeg"), path).size() == 3);
            break;
        case DropKind::Directory:
            FUZZ_CHECK(extension.isEmpty());
            FUZZ_CHECK((QStringLiteral("Open '") + data + QStringLiteral("'?")).size() ==
                       data.size() + 8);
            break;
        case DropKind::Ignored:
            FUZZ_CHECK(!extension.isEmpty() && !videoExtensions().contains(extension));
            break;
    }
}

void pathOf(const QString& path) {
    FUZZ_CHECK(dropPath(dropDataFromPaths({path})) == path);
    dropOf(path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input = fuzz::bytes(data, size);
    const QString utf8 = QString::fromUtf8(input);
    pathOf(utf8);
    QString utf16(input.size() / 2, Qt::Uninitialized);
    std::memcpy(utf16.data(), input.constData(), size_t(utf16.size()) * 2);
    pathOf(utf16);
    // Several paths at once, one a line, arrive as one data text.
    dropOf(dropDataFromPaths(utf8.split(QLatin1Char('\n'))));
    return 0;
}
