/*
 * Turns FFmpeg's time texts and progress lines into numbers. For a progress time, the value after
 * "time=" is cut out, split at its colons and read part by part, and an unreadable part makes the
 * whole result empty. The frame count is read separately, from lines that begin with "frame=". No
 * state is kept between calls, and a returned view points into the caller's text, which must
 * outlive it.
 */
#include "ffmpeg/ProgressTime.h"

#include <QList>

#include <cmath>

namespace FfmpegTime {

namespace {
std::optional<double> readNumber(QStringView field) {
    bool ok = false;
    const double v = field.trimmed().toDouble(&ok);
    // "inf" and "nan" are no times; they would only poison the progress arithmetic.
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}
}  // namespace

std::optional<double> parseTime(QStringView text, NotAvailable na) {
    if (text == u"N/A") {
        if (na == NotAvailable::Zero)
            return 0.0;
        return std::nullopt;
    }
    const QList<QStringView> fields = text.split(u':');
    if (fields.size() == 1)
        return readNumber(fields[0]);
    if (fields.size() != 2 && fields.size() != 3)
        return 0.0;

    // FFmpeg writes one sign before the hours; it belongs to the whole time.
    double sign = 1.0;
    // The sign is taken off first because "-00" reads as zero and would lose it.
    QList<QStringView> parts = fields;
    QStringView first = parts[0].trimmed();
    if (first.startsWith(u'-')) {
        sign = -1.0;
        first = first.mid(1);
    } else if (first.startsWith(u'+')) {
        first = first.mid(1);
    }
    parts[0] = first;
    double total = 0.0;
    for (const QStringView part : parts) {
        const std::optional<double> v = readNumber(part);
        if (!v)
            return std::nullopt;
        // "-00:01:02.50" runs through 0, 1 and 62.5, and the sign makes it -62.5.
        total = total * 60.0 + *v;
    }
    // Finite parts can still overflow when multiplied by 60.
    if (!std::isfinite(total))
        return std::nullopt;
    return sign * total;
}

std::optional<QStringView> timeField(QStringView line) {
    const qsizetype at = line.indexOf(u"time=");
    if (at < 0)
        return std::nullopt;
    QStringView rest = line.mid(at + 5);
    for (qsizetype i = 0; i < rest.size(); ++i) {
        if (rest[i] == u' ' || rest[i] == u'\t')
            return rest.left(i);
    }
    return rest;
}

std::optional<qint64> framesOfLine(QStringView line) {
    const QStringView own = line.trimmed();
    if (!own.startsWith(u"frame="))
        return std::nullopt;
    QStringView rest = own.mid(6);
    while (!rest.isEmpty() && (rest.front() == u' ' || rest.front() == u'\t'))
        rest = rest.mid(1);
    qsizetype digits = 0;
    // Eighteen digits always fit a qint64; a nineteenth fails the blank check below. isDigit also
    // accepts other scripts' digits, hence the ASCII limit.
    while (digits < rest.size() && digits < 18 && rest[digits].isDigit() &&
           rest[digits].unicode() < 128)
        ++digits;
    if (digits == 0 || (digits < rest.size() && rest[digits] != u' ' && rest[digits] != u'\t'))
        return std::nullopt;
    return rest.left(digits).toLongLong();
}

std::optional<double> progressTimeOfLine(QStringView line) {
    const std::optional<QStringView> field = timeField(line);
    if (!field)
        return std::nullopt;
    return parseTime(*field, NotAvailable::Zero);
}

}  // namespace FfmpegTime
