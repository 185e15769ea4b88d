// An RVF file as "vidlet-convert inspect" reads it, under every layout a profile writes (three
// models, 8 or 16 bits, audio on or off): the summary and the layouts that fit its size, every
// audio block as samples into a WAV stream, the first and the last frame as a PNG picture, and
// the frames just past the end.
//
// Promise checked: the frames the reader gives are exactly the ones inspect's message names
// ("its frames are 0 to N"), and the audio pass gives as many blocks as it counts.
#include "FuzzSupport.h"

#include "app/cli/RvfExport.h"
#include "app/cli/RvfReader.h"
#include "profile/VideoOutputSettings.h"

#include <QBuffer>

namespace {

void inspect(QBuffer& file, const rvf::FileLayout& layout, bool picture) {
    rvf::Reader reader(file, layout);
    const rvf::FileSummary summary = reader.summary();
    FUZZ_CHECK(summary.records * layout.recordBytes() + summary.leftover == summary.size);
    if (!summary.whole())
        (void)rvf::layoutsThatFit(summary.size);

    QBuffer wav;
    wav.open(QIODevice::WriteOnly);
    wav.write(rvf::wavHeader(quint32(layout.audioSampleRate),
                             quint32(reader.blockCount() * layout.samplesPerBlock)));
    qint64 zeroBlocks = 0;
    QString writeError;
    const qint64 blocks = reader.forEachBlock([&](const QByteArray& block) {
        if (block.count('\0') == block.size())
            ++zeroBlocks;
        FUZZ_CHECK(rvf::writeSamples(wav, rvf::blockToSamples(block), writeError));
    });
    FUZZ_CHECK(blocks == reader.blockCount() && zeroBlocks <= blocks);

    // The frame of a last, partial record counts when it is whole.
    const qint64 frames = summary.records + (summary.leftover >= layout.frameBytes() ? 1 : 0);
    for (const qint64 n : {qint64(0), frames - 1, frames, frames + 1, qint64(-1)}) {
        const std::optional<QByteArray> frame = reader.frame(n);
        FUZZ_CHECK(frame.has_value() == (n >= 0 && n < frames));
        if (!frame)
            continue;
        FUZZ_CHECK(frame->size() == layout.frameBytes());
        const QByteArray rgb = rvf::frameToRgb(*frame, layout);
        FUZZ_CHECK(rgb.size() == qint64(layout.width) * layout.height * 3);
        if (picture && n == 0)
            FUZZ_CHECK(rvf::imageOfRgb(layout.width, layout.height, rgb).size() ==
                       QSize(layout.width, layout.height));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QByteArray bytes = fuzz::bytes(data, size);
    QBuffer file(&bytes);
    file.open(QIODevice::ReadOnly);
    bool picture = true;  // one picture per input: building it is the slow part
    for (const CodeLabel& model : TVTypes) {
        for (const int bits : {16, 8}) {
            for (const bool audio : {true, false}) {
                const rvf::FileLayout layout = rvf::fileLayout(model.code, bits, audio);
                inspect(file, layout, picture);
                if (size >= size_t(layout.frameBytes()))
                    picture = false;
            }
        }
    }
    return 0;
}
