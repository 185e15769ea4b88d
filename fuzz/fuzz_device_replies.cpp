// The option read-back of a connected device: the bytes the device sends, read as the link
// reads them (a line ends after a line feed), one get command after another in the read-back
// order, with up to ten lines per option; the replies judged and their values read as the
// device tab reads them.
#include "FuzzSupport.h"

#include "device/DeviceProtocol.h"

#include <cmath>

using namespace DeviceProtocol;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray sent = fuzz::bytes(data, size);
    qsizetype at = 0;
    // A line read: up to and including the next line feed; what is left when none comes (the
    // read time-out); nothing once the device is silent.
    const auto readLine = [&]() -> QByteArray {
        if (at >= sent.size())
            return {};
        const qsizetype lf = sent.indexOf('\n', at);
        const qsizetype end = lf < 0 ? sent.size() : lf + 1;
        const QByteArray line = sent.mid(at, end - at);
        at = end;
        return line;
    };
    for (const QString& key : readBackKeys()) {
        int skipped = 0;
        const OptionReply reply = readReply(key, readLine, [&](const QString& problem) {
            FUZZ_CHECK(!problem.isEmpty());
            ++skipped;
        });
        FUZZ_CHECK(skipped <= linesPerReply);
        switch (reply.kind) {
            case OptionReply::Kind::Missing:
                break;
            case OptionReply::Kind::Malformed:
                FUZZ_CHECK(!reply.problem.isEmpty());
                break;
            case OptionReply::Kind::Value:
                FUZZ_CHECK(reply.line.contains(QLatin1Char('"') + key + QLatin1Char('"')));
                FUZZ_CHECK(reply.line.contains(reply.valueText));
                if (key == volumeKey) {
                    if (const std::optional<double> volume = volumeFromText(reply.valueText))
                        FUZZ_CHECK(std::isfinite(*volume) && !std::isnan(scaleForVolume(*volume)));
                } else {
                    (void)isOn(reply.valueText);
                }
                break;
        }
    }
    return 0;
}
