// The bench power supply's replies: the current in a reply to "IOUT1?" (the program reads 5
// bytes of it) and the identity in a reply to "*IDN?" (30 bytes), printed as text.
#include "FuzzSupport.h"

#include "benchlib/PowerSupply.h"
#include "common/FfmpegProcess.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray reply = fuzz::bytes(data, size);
    for (const QByteArray& read : {reply.left(5), reply}) {
        if (const std::optional<double> amperes = PowerSupply::currentOfReply(read))
            FUZZ_CHECK(std::isfinite(*amperes));
    }
    (void)decodeUtf8Lossy(reply.left(30));
    return 0;
}
