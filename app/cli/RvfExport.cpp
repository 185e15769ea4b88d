#include "app/cli/RvfExport.h"

#include "common/SafeFiles.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>

namespace rvf {

namespace {

void appendLittle(QByteArray& out, quint32 v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.append(char((v >> (8 * i)) & 0xFF));
}

}  // namespace

QImage imageOfRgb(int width, int height, const QByteArray& rgb) {
    // The rows are width * 3 bytes apart; without the stride QImage takes rows padded to 4 bytes.
    const QImage view(reinterpret_cast<const uchar*>(rgb.constData()), width, height,
                      qsizetype(width) * 3, QImage::Format_RGB888);
    return view.copy();
}

bool writePngFile(const QString& path, const QImage& image, QString& error) {
    if (const std::optional<QString> problem = safefiles::outputProblem(path)) {
        error = *problem;
        return false;
    }
    // Encoded in memory first: the image writer says no more of a failed write than that it
    // failed, while the checked write gives the system's reason (a full disk).
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "png");
        if (!writer.write(image)) {
            error = writer.errorString();
            return false;
        }
    }
    safefiles::TemporaryOutput temporary;
    if (!temporary.create(path, error))
        return false;
    QFile out(temporary.path());
    if (!safefiles::openForWriting(out, true, error))
        return false;
    if (!safefiles::writeAll(out, png, error)) {
        out.close();
        return false;
    }
    return safefiles::closeChecked(out, error) && temporary.commit(error);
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
