// The texts and numbers of the video info and the preview frame: the size estimate for
// display, the seek time of the preview, the PPM header the preview image is built with, and
// where the image sits on the canvas.
#pragma once

#include <QByteArray>
#include <QPoint>
#include <QSize>
#include <QString>

#include <optional>

// "~%.0f %s" of the size scaled to B, KB, MB or GB (at most three divisions by 1024, each
// only when the value is above 1024), a half rounding to the even neighbour; "-" when the
// scaled value is not above 0.
QString outputSizeText(double bytes);

// Half the duration as "%02d:%02d:%02d" (hours may take more digits), each part cut to a
// whole number.
QString previewTimeText(double durationSeconds);

// The size of the preview frame for an output size: twice each side. Nothing when that is no
// picture: a side not above 0, or a picture beyond what the image reader builds (a 32-bit image
// of at most 256 MiB). A settings file can bring any output size for a model outside the table.
std::optional<QSize> previewFrameSize(int outputWidth, int outputHeight);

// "P6 <width> <height> 255 ": the header of a binary PPM image, 8 bits per channel.
QByteArray ppmHeader(int width, int height);

// The top-left corner that centres an image on a canvas; half pixels are dropped (rounded
// towards the top-left).
QPoint centredOffset(const QSize& canvas, const QSize& image);
