/*
 * Builds the text commands for the device and turns the lines it sends back into option values.
 * readReply pulls lines through a callback and has judgeLine rate each one; the resulting value
 * text then goes to isOn or volumeFromText. The port itself is never touched here.
 */
#include "device/DeviceProtocol.h"

#include <QStringDecoder>

#include <cmath>

namespace DeviceProtocol {

const QStringList& readBackKeys() {
    static const QStringList keys{
        QStringLiteral("loopVideo"),     QStringLiteral("randStartTime"),
        QStringLiteral("randStartChan"), QStringLiteral("liveVideo"),
        QStringLiteral("alphabetize"),   QStringLiteral("showVolume"),
        QStringLiteral("showChannel"),   volumeKey,
    };
    return keys;
}

QString setCommand(const QString& key, const QString& value) {
    return QStringLiteral("{SET: ") + key + QLatin1Char('=') + value + QLatin1Char('}');
}

QString getCommand(const QString& key) {
    return QStringLiteral("{GET: ") + key + QLatin1Char('}');
}

QString onOffText(int value) {
    return value != 0 ? QStringLiteral("true") : QStringLiteral("false");
}

int deviceVolume(double scale) {
    // Rounds to the nearest step, halves up: with maxVolume at 6, a scale of 42 gives 2.52 and so
    // 3, which scaleForVolume turns back into 50.
    return int(std::floor(scale * maxVolume / 100.0 + 0.5));
}

double scaleForVolume(double volume) {
    return volume * 100.0 / maxVolume;
}

namespace {
QString quoted(const QString& key) {
    return QLatin1Char('"') + key + QLatin1Char('"');
}

std::optional<QString> decodeUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Decoding runs on the conversion to QString, so hasError() can be asked only afterwards. A
    // stateless decoder also counts a character cut off at the end as an error.
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// Shows a line in a diagnostic without its line end and with odd bytes escaped.
QString printable(const QByteArray& bytes) {
    QByteArray shown = bytes;
    while (shown.endsWith('\n') || shown.endsWith('\r'))
        shown.chop(1);
    QString out;
    for (const char c : shown) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7f)
            out += QLatin1Char(c);
        else
            out += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
    }
    return out;
}
}  // namespace

OptionReply judgeLine(const QString& key, const QByteArray& line) {
    OptionReply reply;
    const std::optional<QString> text = decodeUtf8(line);
    if (!text) {
        // A damaged line that names the key still counts as its reply and ends the search; for one
        // that doesn't, readReply reports the problem and reads on.
        if (line.contains(quoted(key).toUtf8())) {
            reply.kind = OptionReply::Kind::Malformed;
            reply.problem =
                QStringLiteral("The reply for %1 is not UTF-8: %2").arg(key, printable(line));
        } else {
            reply.problem = QStringLiteral("Skipped a line that is not UTF-8: ") + printable(line);
        }
        return reply;
    }
    // The quotes keep an echoed {GET: volume} from passing as the reply. An empty line also ends
    // here, with no problem to report.
    if (!text->contains(quoted(key)))
        return reply;
    reply.line = *text;
    const qsizetype colon = text->indexOf(QLatin1Char(':'));
    if (colon < 0) {
        reply.kind = OptionReply::Kind::Malformed;
        reply.problem =
            QStringLiteral("The reply for %1 has no colon: %2").arg(key, printable(line));
        return reply;
    }
    // The value follows the key's own colon; a colon before the key belongs to something the
    // reply is wrapped in (the key nested in another object), whose value the line does not give.
    if (colon < text->indexOf(quoted(key))) {
        reply.kind = OptionReply::Kind::Malformed;
        reply.problem = QStringLiteral("The reply for %1 has a colon before its key: %2")
                            .arg(key, printable(line));
        return reply;
    }
    reply.kind = OptionReply::Kind::Value;
    const QString rest = text->mid(colon + 1);
    // Drops the three characters after the value: true}\r\n leaves true. Without qMax, a shorter
    // rest would give left() a negative count, which returns the whole string.
    reply.valueText = rest.left(qMax<qsizetype>(0, rest.size() - 3));
    return reply;
}

OptionReply readReply(const QString& key, const std::function<QByteArray()>& readLine,
                      const std::function<void(const QString&)>& skipped) {
    // Every read uses up a try, even one that returned an empty line.
    for (int i = 0; i < linesPerReply; ++i) {
        OptionReply reply = judgeLine(key, readLine());
        if (reply.kind != OptionReply::Kind::Missing)
            return reply;
        if (!reply.problem.isEmpty() && skipped)
            skipped(reply.problem);
    }
    return {};
}

bool isOn(const QString& valueText) {
    // Case and spaces count: any text but exactly true reads as off.
    return valueText == QLatin1String("true");
}

std::optional<double> volumeFromText(const QString& valueText) {
    bool ok = false;
    const double v = valueText.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

}  // namespace DeviceProtocol
