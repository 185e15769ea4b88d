// What "inspect" writes out of an RVF file: a frame as a PNG picture and the audio as a WAV
// file. The PNG encoder is a small one of its own (8-bit RGB, no filter, zlib through qCompress)
// so that the command-line tool needs nothing beyond Qt Core: no windowing libraries on a server.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>

namespace rvf {

// The CRC-32 of PNG chunks (and of zlib's gzip): polynomial 0xEDB88320, initial and final
// inversion.
quint32 crc32(const QByteArray& data, quint32 crc = 0);

// A PNG file of width x height RGB triplets, rows top to bottom.
QByteArray pngOfRgb(int width, int height, const QByteArray& rgb);

// The 44-byte header of a mono 16-bit PCM WAV file with `sampleCount` samples.
QByteArray wavHeader(quint32 sampleRate, quint32 sampleCount);

// Writes signed 16-bit samples little-endian. False with the system's reason when a write
// failed.
bool writeSamples(QIODevice& out, const QList<qint16>& samples, QString& error);

}  // namespace rvf
