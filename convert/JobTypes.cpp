// The job's input from a record, the progress formulas, the end note and the file identity of
// the output rule.
#include "convert/JobTypes.h"

#include "common/FileIdentity.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace conversion {

// The paths and video frame sizes come from the arguments, not from the record. The range stays at
// 0 and 0, the whole input, until a caller sets it.
JobInput JobInput::fromRecord(const QString& ffmpegBin, const ProfileSnapshot& profile,
                              const CurrentVideoRecord& record, const QString& infile,
                              const QString& outfile, qint64 inVidFrameBytes,
                              qint64 outVidFrameBytes) {
    JobInput input;
    input.ffmpegBin = ffmpegBin;
    input.profile = profile;
    input.infile = infile;
    input.outfile = outfile;
    input.inVidFrameBytes = inVidFrameBytes;
    input.outVidFrameBytes = outVidFrameBytes;
    // A record without a block size keeps the default from JobInput instead of overwriting it with
    // 0.
    if (record.audioFrameBytes > 0)
        input.audioFrameBytes = record.audioFrameBytes;
    input.accumTime = record.accumTime;
    input.totalTime = record.totalTime;
    input.durationSeconds = record.durationSeconds;
    input.totalFrames = record.totalFrames;
    input.volumeAdjust = record.volumeAdjust;
    return input;
}

namespace {
// Divides by totalTime, so callers must rule out 0 first.
double earlierShare(const JobInput& input) {
    return 100.0 * input.accumTime / input.totalTime;
}
}  // namespace

int endStepsPauseMs(int outputFormat) {
    return outputFormat == OutputFormat::RVF ? 100 : 500;
}

double progressOfTime(const JobInput& input, double seconds) {
    if (input.totalTime == 0.0)
        return 0.0;
    // With 30 s done before, 120 s in all and 15 s into this file, the result is 25 + 12.5 = 37.5.
    const double current = input.durationSeconds == 0.0 ? 0.0 : 100.0 * seconds / input.totalTime;
    return earlierShare(input) + current;
}

double progressOfFrames(const JobInput& input, qint64 frames) {
    if (input.totalTime == 0.0)
        return 0.0;
    if (input.totalFrames == 0.0)
        return earlierShare(input);
    // frames / totalFrames is the part of this file that is done, and durationSeconds / totalTime
    // its weight. Frame 750 of 1500 in a 60 s file, with 30 of 120 s done before, gives 25 + 25 =
    // 50.
    return earlierShare(input) +
           100.0 * input.durationSeconds * double(frames) / (input.totalFrames * input.totalTime);
}

namespace {
// "00:00:03.9": a length to the tenth.
QString tenthsText(double seconds) {
    // Rounded once, before the split into fields, so that a carry reaches them all: 59.96 s
    // becomes 600 tenths and reads 00:01:00.0, not 60.0 seconds.
    const qint64 tenths = qint64(std::llround(std::max(0.0, seconds) * 10.0));
    return QStringLiteral("%1:%2:%3.%4")
        .arg(tenths / 36000, 2, 10, QLatin1Char('0'))
        .arg(tenths / 600 % 60, 2, 10, QLatin1Char('0'))
        .arg(tenths / 10 % 60, 2, 10, QLatin1Char('0'))
        .arg(tenths % 10);
}
}  // namespace

// At 25 frames a second and a length of 8.0 s, 7.96 s gives no note, being one frame short, while
// 3.92 s does.
QString endsEarlyNote(const JobInput& input, double seconds) {
    const double rate = input.profile.outputFrameRate.value;
    // Written as negations so that a NaN length or rate also ends here.
    if (!(input.durationSeconds > 0.0) || !(rate > 0.0) || !std::isfinite(seconds))
        return QString();
    // A frame's worth is rounding (the rate's grid against the probed length), not an end.
    if (seconds + 1.0 / rate >= input.durationSeconds - 1e-6)
        return QString();
    return QStringLiteral("converted %1 of %2: the input ends early")
        .arg(tenthsText(seconds), tenthsText(input.durationSeconds));
}

bool namesSameFile(const QString& a, const QString& b) {
    const QFileInfo fa(a);
    const QFileInfo fb(b);
    // Two missing files would both have an empty canonical path and compare as equal.
    if (!fa.exists() || !fb.exists())
        return false;
    // One name however it is written: separators, "." segments, links, and case where the file
    // system ignores it.
    if (fileNameKey(fa.canonicalFilePath()) == fileNameKey(fb.canonicalFilePath()))
        return true;
    const std::optional<FileIdentity> identity = fileIdentityOf(a);
    // Two empty optionals compare equal, so the first must hold a value before the comparison
    // counts.
    return identity && identity == fileIdentityOf(b);
}

}  // namespace conversion
