// The preview area's splash images: which file an appearance shows, each file decoded once, and
// the decode of the splash the window starts with run on a worker while the rest of the window
// is built (it also loads the image format plugins that the first paint needs).
#pragma once

#include "common/ThreadOwner.h"

#include <QImage>
#include <QString>

// The image text of a splash picture: its file. A picture without it is no splash.
QString splashImageTextKey();

// The splash file of an appearance: the light one for "light" (in any case), else the dark one.
QString splashPath(const QString& appearanceText);

// The picture of the splash file `path`, decoded once for each version of the file (its time and
// size); a null image when there is no such file or it is no picture. A preload of the same file
// is taken, after the rest of its decode. GUI thread.
QImage decodedSplash(const QString& path);

// Decodes a splash file on a worker from its construction on, for decodedSplash to take; its end
// waits for the worker. GUI thread.
class SplashPreload {
public:
    explicit SplashPreload(const QString& path);
    ~SplashPreload() = default;
    SplashPreload(const SplashPreload&) = delete;
    SplashPreload& operator=(const SplashPreload&) = delete;

private:
    ThreadOwner m_worker;
};
