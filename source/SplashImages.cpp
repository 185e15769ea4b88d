/*
 * Picks the splash file for an appearance and keeps decoded pictures in a static cache keyed by
 * path. SplashPreload leaves a worker's future in a single static slot, and the next decodedSplash
 * call for that path waits for it, caches the picture if the file is unchanged and empties the
 * slot. Neither static has a lock; the worker touches only its promise and path.
 */
#include "source/SplashImages.h"

#include "common/Resources.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>

#include <future>
#include <optional>

namespace {

struct Decoded {
    QDateTime modified;
    qint64 size = -1;
    QImage image;
};

QHash<QString, Decoded>& decodedFiles() {
    static QHash<QString, Decoded> decoded;
    return decoded;
}

// A preload's file as it was when the decode began, and the picture the worker gives.
struct Preload {
    QString path;
    QDateTime modified;
    qint64 size = -1;
    std::shared_future<QImage> image;
};

std::optional<Preload>& preload() {
    static std::optional<Preload> running;
    return running;
}

}  // namespace

QString splashImageTextKey() {
    return QStringLiteral("vidlet-splash");
}

QString splashPath(const QString& appearanceText) {
    const bool light = appearanceText.compare(QLatin1String("light"), Qt::CaseInsensitive) == 0;
    return resource_path(light ? QStringLiteral("splash_light.png")
                               : QStringLiteral("splash_dark.png"));
}

QImage decodedSplash(const QString& path) {
    const QFileInfo file(path);
    Decoded& entry = decodedFiles()[path];
    if (std::optional<Preload>& early = preload(); early && early->path == path) {
        QImage image = early->image.get();
        // A file changed since the decode began is decoded afresh below.
        if (!image.isNull() && early->modified == file.lastModified() &&
            early->size == file.size()) {
            image.setText(splashImageTextKey(), path);
            entry = Decoded{early->modified, early->size, image};
        }
        // Emptied even when the picture was not used, so a preload is tried only once.
        early.reset();
    }
    if (!file.exists()) {
        // Forgetting the picture makes a file that comes back decode anew.
        entry = Decoded{};
        return QImage();
    }
    // A failed decode leaves a null image, so it is tried again on each call.
    if (entry.image.isNull() || entry.modified != file.lastModified() ||
        entry.size != file.size()) {
        entry = Decoded{file.lastModified(), file.size(), QImage(path)};
        if (!entry.image.isNull())
            entry.image.setText(splashImageTextKey(), path);
    }
    return entry.image;
}

SplashPreload::SplashPreload(const QString& path) : m_worker(QStringLiteral("splash decode")) {
    const QFileInfo file(path);
    auto picture = std::make_shared<std::promise<QImage>>();
    // Time and size are read before the decode starts, so a change during it shows up as a
    // mismatch later.
    preload() = Preload{path, file.lastModified(), file.size(), picture->get_future().share()};
    m_worker.run([picture, path] { picture->set_value(QImage(path)); });
}
