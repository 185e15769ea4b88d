#include "ffmpeg/PreviewFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

QString outputSizeText(double bytes) {
    static const char* const units[] = {"B", "KB", "MB", "GB"};
    double value = bytes;
    int unit = 0;
    for (int step = 1; step <= 3; ++step) {
        if (value > 1024.0) {
            value /= 1024.0;
            unit = step;
        }
    }
    if (!(value > 0.0) || !std::isfinite(value))
        return QStringLiteral("-");
    // nearbyint rounds in the default mode, to nearest with ties to even, as "%.0f" does;
    // the whole number it gives prints exactly.
    char digits[400];
    std::snprintf(digits, sizeof digits, "%.0f", std::nearbyint(value));
    return QStringLiteral("~%1 %2").arg(QString::fromLatin1(digits), QLatin1String(units[unit]));
}

QString previewTimeText(double durationSeconds) {
    double t = durationSeconds / 2.0;
    // Garbage durations must not overflow the whole-number conversion below.
    if (!std::isfinite(t) || t < 0.0)
        t = 0.0;
    t = std::min(t, 1e15);
    const double seconds = std::fmod(t, 60.0);
    const double minutes = std::fmod(std::floor(t / 60.0), 60.0);
    const double hours = std::floor(t / 3600.0);
    char text[64];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(hours),
                  static_cast<long long>(minutes), static_cast<long long>(seconds));
    return QString::fromLatin1(text);
}

std::optional<QSize> previewFrameSize(int outputWidth, int outputHeight) {
    // Qt's image reader refuses to allocate images over 256 MiB; the frame, its pipe buffer and
    // the PPM text it is read into would be as large.
    constexpr qint64 kLargestPixels = 256 * 1024 * 1024 / 4;
    const qint64 width = 2 * qint64(outputWidth);
    const qint64 height = 2 * qint64(outputHeight);
    if (width <= 0 || height <= 0 || width > kLargestPixels / height)
        return std::nullopt;
    return QSize(int(width), int(height));
}

QByteArray ppmHeader(int width, int height) {
    return QByteArrayLiteral("P6 ") + QByteArray::number(width) + ' ' + QByteArray::number(height) +
           QByteArrayLiteral(" 255 ");
}

QPoint centredOffset(const QSize& canvas, const QSize& image) {
    auto half = [](int d) { return d >= 0 ? d / 2 : -((-d + 1) / 2); };
    return {half(canvas.width() - image.width()), half(canvas.height() - image.height())};
}
