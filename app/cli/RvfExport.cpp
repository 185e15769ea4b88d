#include "app/cli/RvfExport.h"

#include "common/SafeFiles.h"

#include <QtEndian>

#include <array>

namespace rvf {

namespace {

const std::array<quint32, 256>& crcTable() {
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table;
}

void appendBig32(QByteArray& out, quint32 v) {
    char b[4];
    qToBigEndian(v, b);
    out.append(b, 4);
}

void appendLittle(QByteArray& out, quint32 v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.append(char((v >> (8 * i)) & 0xFF));
}

void appendChunk(QByteArray& png, const char* type, const QByteArray& data) {
    appendBig32(png, quint32(data.size()));
    const QByteArray typed = QByteArray(type, 4) + data;
    png.append(typed);
    appendBig32(png, crc32(typed));
}

}  // namespace

quint32 crc32(const QByteArray& data, quint32 crc) {
    const auto& table = crcTable();
    crc = ~crc;
    for (const char ch : data)
        crc = table[(crc ^ quint8(ch)) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

QByteArray pngOfRgb(int width, int height, const QByteArray& rgb) {
    QByteArray png("\x89PNG\r\n\x1a\n", 8);

    QByteArray header;
    appendBig32(header, quint32(width));
    appendBig32(header, quint32(height));
    header.append(char(8));  // bits per channel
    header.append(char(2));  // colour type: RGB
    header.append(char(0));  // deflate
    header.append(char(0));  // standard filters
    header.append(char(0));  // no interlace
    appendChunk(png, "IHDR", header);

    // Each row starts with its filter type, 0 (none).
    const qsizetype rowBytes = qsizetype(width) * 3;
    QByteArray raw;
    raw.reserve((rowBytes + 1) * height);
    for (int y = 0; y < height; ++y) {
        raw.append('\0');
        raw.append(rgb.constData() + y * rowBytes, rowBytes);
    }
    // qCompress gives a zlib stream behind a 4-byte length of its own.
    appendChunk(png, "IDAT", qCompress(raw).mid(4));
    appendChunk(png, "IEND", QByteArray());
    return png;
}

QByteArray wavHeader(quint32 sampleRate, quint32 sampleCount) {
    const quint32 dataBytes = sampleCount * 2;
    QByteArray h;
    h.append("RIFF");
    appendLittle(h, 36 + dataBytes, 4);
    h.append("WAVE");
    h.append("fmt ");
    appendLittle(h, 16, 4);              // fmt chunk size
    appendLittle(h, 1, 2);               // PCM
    appendLittle(h, 1, 2);               // mono
    appendLittle(h, sampleRate, 4);      // samples per second
    appendLittle(h, sampleRate * 2, 4);  // bytes per second
    appendLittle(h, 2, 2);               // bytes per sample frame
    appendLittle(h, 16, 2);              // bits per sample
    h.append("data");
    appendLittle(h, dataBytes, 4);
    return h;
}

bool writeSamples(QIODevice& out, const QList<qint16>& samples, QString& error) {
    QByteArray bytes;
    bytes.reserve(samples.size() * 2);
    for (const qint16 s : samples)
        appendLittle(bytes, quint16(s), 2);
    return safefiles::writeAll(out, bytes, error);
}

}  // namespace rvf
