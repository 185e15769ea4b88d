// What "inspect" and "preview" write out: a picture as a PNG file and the audio as a WAV file.
// The PNG is Qt's own writer (Qt Gui, which needs no display: the tool still runs on a server).
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QImage>
#include <QList>
#include <QString>

namespace rvf {

// The picture of width x height RGB triplets, rows top to bottom, packed (no row padding).
QImage imageOfRgb(int width, int height, const QByteArray& rgb);

// Writes `image` as a PNG file named `path`: refused when the name is not a regular file (a
// FIFO, a device, a link to one), written under a temporary name beside it and renamed to it
// when whole, so that a failed write (a full disk) leaves the name as it was. False with the
// reason: "not a regular file", or the system's.
bool writePngFile(const QString& path, const QImage& image, QString& error);

// The 44-byte header of a mono 16-bit PCM WAV file with `sampleCount` samples.
QByteArray wavHeader(quint32 sampleRate, quint32 sampleCount);

// Writes signed 16-bit samples little-endian. False with the system's reason when a write
// failed.
bool writeSamples(QIODevice& out, const QList<qint16>& samples, QString& error);

}  // namespace rvf
