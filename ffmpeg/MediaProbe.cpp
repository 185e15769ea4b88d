#include "ffmpeg/MediaProbe.h"

#include "common/Diagnostics.h"
#include "common/FfmpegProcess.h"
#include "common/Number.h"
#include "common/Resources.h"
#include "common/SafeFiles.h"
#include "ffmpeg/FFMPEGCommands.h"
#include "ffmpeg/ProgressTime.h"

#include <QFileInfo>

#include <cmath>
#include <memory>

namespace MediaProbe {

namespace {

// Accepts ASCII digits only; QChar::isDigit() would also let digits of other scripts through.
bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

bool isBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

// The first "dd:dd:dd?dd" in the line: the start of the match, or -1.
qsizetype findClockTime(QStringView line) {
    static constexpr char pattern[] = "dd:dd:dd?dd";
    // sizeof counts the terminating null, hence the minus one: the pattern is 11 characters long.
    constexpr qsizetype length = sizeof pattern - 1;
    // Stops where fewer than 11 characters remain, so line[at + k] stays in range. In "Duration:
    // 00:01:02.50" the match starts at 10.
    for (qsizetype at = 0; at + length <= line.size(); ++at) {
        bool match = true;
        for (qsizetype k = 0; k < length && match; ++k) {
            const QChar c = line[at + k];
            switch (pattern[k]) {
                case 'd':
                    match = isDigit(c);
                    break;
                case ':':
                    match = c == u':';
                    break;
                default:
                    match = true;
                    break;
            }
        }
        if (match)
            return at;
    }
    return -1;
}

std::optional<double> readDecimal(QStringView text) {
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// The length in a line that begins with "Duration: ": nothing when its time cannot be read.
std::optional<ProbeOutcome> durationOfLine(QStringView line) {
    const qsizetype at = findClockTime(line);
    if (at < 0)
        return std::nullopt;
    // FFmpeg writes the hours with at least two digits; from 100 hours on there are more, and
    // the two-digit pattern alone would take 123:45:00 for 23:45:00.
    qsizetype hoursStart = at;
    while (hoursStart > 0 && isDigit(line[hoursStart - 1]))
        --hoursStart;
    // For 123:45:00.50 the match starts at the 2 and the loop steps back to the 1, which makes 1 +
    // 2 = 3 hour digits. The nine characters after the hours are ":45:00.50".
    const qsizetype hourDigits = at - hoursStart + 2;
    const QStringView time = line.mid(hoursStart, hourDigits + 9);
    // Any one character may stand between the seconds and the hundredths, but only a point
    // makes a number of them; "01e50" would read as 10^50 seconds.
    if (time[hourDigits + 6] != u'.')
        return std::nullopt;
    // The fields are found by their distance from the end of the hours: minutes one character on,
    // seconds four on and five long. "00:01:02.50" gives 0, 1 and 2.50, together 62.5 seconds.
    const std::optional<double> h = readDecimal(time.left(hourDigits));
    const std::optional<double> m = readDecimal(time.mid(hourDigits + 1, 2));
    const std::optional<double> s = readDecimal(time.mid(hourDigits + 4, 5));
    if (!h || !m || !s)
        return std::nullopt;
    // Hundreds of hour digits still read as a number, but as no length.
    const double seconds = *h * 60.0 * 60.0 + *m * 60.0 + *s;
    if (!std::isfinite(seconds))
        return std::nullopt;
    ProbeOutcome outcome;
    outcome.verdict = ProbeVerdict::Duration;
    // The text stops before the point while durationSeconds keeps the fraction: "00:01:02" beside
    // 62.5.
    outcome.durationString = time.left(hourDigits + 6).toString();
    outcome.durationSeconds = seconds;
    return outcome;
}

}  // namespace

// Accepts LF, CR and CRLF, also mixed, because FFmpeg rewrites its progress line with a bare CR.
// "a\r\nb\rc" gives a, b and c. Empty lines inside the text are kept, but an end mark at the very
// end adds no empty line.
QStringList splitLines(QStringView text) {
    QStringList lines;
    qsizetype begin = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c != u'\n' && c != u'\r') {
            ++i;
            continue;
        }
        lines << text.mid(begin, i - begin).toString();
        ++i;
        if (c == u'\r' && i < text.size() && text[i] == u'\n')
            ++i;
        begin = i;
    }
    if (begin < text.size())
        lines << text.mid(begin).toString();
    return lines;
}

QString withoutInputPath(const QString& text, const QString& inputPath) {
    if (inputPath.isEmpty())
        return text;
    QString out = text;
    out.remove(inputPath, Qt::CaseSensitive);
    return out;
}

namespace {
qsizetype indentOf(QStringView line) {
    qsizetype n = 0;
    while (n < line.size() && isBlank(line[n]))
        ++n;
    return n;
}
}  // namespace

// Cuts each line inside a "Metadata:" block after its first colon. With "Metadata:" indented by 4,
// a line "title : Invalid" indented by 6 loses its value, and a "Duration:" line indented by 2
// closes the block and is copied whole.
QString withoutMetadataValues(const QString& text) {
    QString out;
    out.reserve(text.size());
    // The indent of the "Metadata:" line whose block is being read; -1 outside a block.
    qsizetype blockIndent = -1;
    qsizetype begin = 0;
    while (begin < text.size()) {
        qsizetype end = begin;
        while (end < text.size() && text[end] != u'\n' && text[end] != u'\r')
            ++end;
        qsizetype next = end;
        if (next < text.size())
            next +=
                text[next] == u'\r' && next + 1 < text.size() && text[next + 1] == u'\n' ? 2 : 1;
        const QStringView line = QStringView(text).mid(begin, end - begin);
        const qsizetype indent = indentOf(line);
        // Tested before the line is handled, so the line that closes a block is treated as
        // ordinary text and may itself open the next block.
        if (blockIndent >= 0 && (indent <= blockIndent || indent == line.size()))
            blockIndent = -1;  // a line at the block's own depth (or an empty one) ends it
        // A tag named "Metadata:" inside an open block is cut like any other line and does not
        // open a block of its own. Lines without a colon pass unchanged.
        const qsizetype colon = line.indexOf(u':');
        if (blockIndent >= 0 && colon >= 0) {
            out += line.left(colon + 1);
        } else {
            out += line;
            if (line.mid(indent) == u"Metadata:")
                blockIndent = indent;
        }
        // The original line end is copied as it was, so splitLines() later finds the same lines.
        out += QStringView(text).mid(end, next - end);
        begin = next;
    }
    return out;
}

// The path is removed first, while it is still whole: cutting metadata values could shorten it at
// a colon, and the remainder would no longer match.
QString ffmpegOwnText(const QString& text, const QString& inputPath) {
    return withoutMetadataValues(withoutInputPath(text, inputPath));
}

ProbeOutcome readProbeText(const QString& text, const QString& inputPath) {
    const QString own = ffmpegOwnText(text, inputPath);
    ProbeOutcome outcome;
    if (own.contains(u"Invalid")) {
        outcome.verdict = ProbeVerdict::Unsupported;
        return outcome;
    }
    const QStringList lines = splitLines(own);
    bool anyStream = false;
    bool videoStream = false;
    for (const QString& line : lines) {
        const QStringView trimmed = QStringView(line).trimmed();
        if (!trimmed.startsWith(u"Stream #"))
            continue;
        anyStream = true;
        // A cover picture is listed as a video stream too, and FFmpeg converts it as one.
        if (trimmed.contains(u": Video:"))
            videoStream = true;
    }
    if (anyStream && !videoStream) {
        outcome.verdict = ProbeVerdict::NoVideo;
        return outcome;
    }
    for (const QString& line : lines) {
        qsizetype start = 0;
        while (start < line.size() && isBlank(line[start]))
            ++start;
        const QStringView rest = QStringView(line).mid(start);
        if (!rest.startsWith(u"Duration: "))
            continue;
        // The first such line decides, readable or not.
        if (const std::optional<ProbeOutcome> found = durationOfLine(rest))
            return *found;
        break;
    }
    outcome.verdict = own.contains(u"N/A") ? ProbeVerdict::NeedsDecode : ProbeVerdict::InfoError;
    return outcome;
}

QString unknownDurationString() {
    return QStringLiteral("--:--:--");
}

QString wholeSecondsText(double seconds) {
    // Lengths come from FFmpeg's text; a negative one shows as the shortest length.
    const qint64 t = seconds > 0 ? qint64(std::trunc(qMin(seconds, 1e15))) : 0;
    const qint64 hours = t / 3600;
    const qint64 minutes = (t / 60) % 60;
    qint64 secs = t % 60;
    // Anything under one second, zero included, shows as 00:00:01.
    if (hours == 0 && minutes == 0 && secs == 0)
        secs = 1;
    return QString::asprintf("%02lld:%02lld:%02lld", static_cast<long long>(hours),
                             static_cast<long long>(minutes), static_cast<long long>(secs));
}

DecodedDuration readFallbackText(const QString& text, const QString& inputPath) {
    const QStringList lines = splitLines(ffmpegOwnText(text, inputPath));
    DecodedDuration decoded;
    // Goes backwards because the time in the progress reports grows and the last one covers the
    // whole file.
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        const std::optional<QStringView> field = FfmpegTime::timeField(lines[i]);
        if (!field)
            continue;
        const std::optional<double> seconds =
            FfmpegTime::parseTime(*field, FfmpegTime::NotAvailable::Unreadable);
        if (seconds) {
            decoded.found = true;
            decoded.durationSeconds = *seconds;
            decoded.durationString = wholeSecondsText(*seconds);
        }
        // Reached whether or not the time could be read. If the final report has no usable time,
        // an earlier one is not used instead, since it would give too short a length.
        break;  // only the final progress report counts
    }
    return decoded;
}

std::optional<double> maxVolumeOfLine(const QString& line, const QString& inputPath) {
    const QString own = withoutInputPath(line, inputPath);
    if (!own.contains(u"max_volume"))
        return std::nullopt;
    // In "max_volume: -5.3 dB" the value runs from the first colon to the unit and is trimmed to
    // "-5.3". A second colon, if there is one, also ends it.
    const qsizetype colon = own.indexOf(u':');
    if (colon < 0)
        return std::nullopt;
    QStringView value = QStringView(own).mid(colon + 1);
    const qsizetype next = value.indexOf(u':');
    if (next >= 0)
        value = value.left(next);
    const qsizetype unit = value.indexOf(u"dB");
    if (unit >= 0)
        value = value.left(unit);
    return readDecimal(value.trimmed());
}

namespace {

// A run's process, held in the caller's slot (when given) from before its start to its end, so
// that a terminateHeld() in between ends it even when it comes before the process exists.
class HeldProcess {
public:
    explicit HeldProcess(ProcessSlot* slot)
        : m_process(std::make_shared<FfmpegProcess>()), m_slot(slot) {
        // The slot shares ownership, so a canceller that takes the process out can go on using it
        // after this object is gone.
        if (m_slot)
            m_slot->hold(m_process);
    }
    ~HeldProcess() {
        // Ends the process before giving up the slot, so it stays reachable from there until it is
        // gone. If someone else has already taken it, releaseIf() changes nothing.
        m_process->finish();
        if (m_slot)
            m_slot->releaseIf(m_process.get());
    }
    HeldProcess(const HeldProcess&) = delete;
    HeldProcess& operator=(const HeldProcess&) = delete;
    FfmpegProcess* operator->() const { return m_process.get(); }
    // The slot no longer holds the run: someone terminated it through the slot.
    bool cancelled() const { return m_slot && !m_slot->holds(m_process.get()); }

private:
    std::shared_ptr<FfmpegProcess> m_process;
    ProcessSlot* m_slot;
};

}  // namespace

namespace {
// A run whose whole error output is the result.
TextRun runForText(const QStringList& args, const StreamSetup& setup, ProcessSlot* slot) {
    TextRun run;
    HeldProcess process(slot);
    run.started = process->start(args, setup);
    if (!run.started) {
        run.error = process->errorString();
        return run;
    }
    // Returns only at the end of the stream, so the text is complete unless the run was
    // terminated, in which case it holds what came before.
    run.text = decodeUtf8Lossy(process->readAll());
    return run;
}
}  // namespace

TextRun runProbe(const QString& bin, const QString& inputPath, ProcessSlot* slot) {
    return runForText(FFMPEGCommands::probeCommand(bin, inputPath), Streams::probe(), slot);
}

TextRun runDecodeFallback(const QString& bin, const QString& inputPath, qint64 readBuffer,
                          ProcessSlot* slot) {
    return runForText(FFMPEGCommands::nullDecodeCommand(bin, inputPath),
                      Streams::decodeFallback(readBuffer), slot);
}

PeakRun runPeakMeasurement(const QString& bin, const QString& inputPath, bool afterResample,
                           ProcessSlot* slot) {
    PeakRun run;
    HeldProcess process(slot);
    run.started = process->start(FFMPEGCommands::volumeDetectCommand(bin, inputPath, afterResample),
                                 Streams::peakMeasurement());
    if (!run.started) {
        run.error = process->errorString();
        return run;
    }
    while (const std::optional<QString> line = process->readTextLine()) {
        // A later max_volume line replaces an earlier one, and lines without a readable value
        // leave peakDb as it was.
        if (const std::optional<double> peak = maxVolumeOfLine(*line, inputPath))
            run.peakDb = *peak;
    }
    // Asked while process is still alive, because its destructor empties the slot, and an empty
    // slot is the very sign of a cancelled run.
    run.cancelled = process.cancelled();
    return run;
}

QString unsupportedFileText() {
    return QStringLiteral("Unsupported file!");
}
QString videoInfoErrorText() {
    return QStringLiteral("Video info error");
}
QString decodeErrorText() {
    return QStringLiteral("Error decoding file");
}
QString cannotStartText() {
    return QStringLiteral("Cannot start FFmpeg");
}
QString noVideoStreamText() {
    return QStringLiteral("the input has no video stream");
}

ProbeReport probeVideo(const QString& bin, const QString& inputPath, qint64 fallbackReadBuffer,
                       ProcessSlot* slot) {
    diag(inputPath);
    ProbeReport report;
    // A name that is not there at all is FFmpeg's to report, as before; a FIFO, a device, an
    // unreadable file or a link that leads nowhere is refused without running it.
    const QFileInfo name(inputPath);
    const std::optional<QString> problem =
        name.exists() || name.isSymLink() ? safefiles::inputProblem(inputPath) : std::nullopt;
    if (problem) {
        report.result = ProbeResult::InfoError;
        report.statusText = videoInfoErrorText();
        report.reason = *problem;
        diag(videoInfoErrorText());
        diag(*problem);
        return report;
    }
    const TextRun probe = runProbe(bin, inputPath, slot);
    if (!probe.started) {
        // The path and why, in the words the window uses at start-up when it can tell; the
        // system's own otherwise.
        diag(QStringLiteral("Cannot start FFmpeg: ") + probe.error);
        report.result = ProbeResult::CannotStart;
        report.statusText = cannotStartText() + QStringLiteral(": ") +
                            ffmpegStartProblem(bin).value_or(probe.error);
        report.reason = report.statusText;
        return report;
    }
    const ProbeOutcome outcome = readProbeText(probe.text, inputPath);
    switch (outcome.verdict) {
        case ProbeVerdict::Unsupported:
            diag(QStringLiteral("FFmpeg unrecognized file"));
            report.result = ProbeResult::Unsupported;
            report.statusText = unsupportedFileText();
            return report;
        case ProbeVerdict::NoVideo:
            diag(noVideoStreamText());
            report.result = ProbeResult::NoVideo;
            report.reason = noVideoStreamText();
            report.statusText = QStringLiteral("Unsupported file: ") + noVideoStreamText();
            return report;
        case ProbeVerdict::InfoError:
            diag(videoInfoErrorText());
            report.result = ProbeResult::InfoError;
            report.statusText = videoInfoErrorText();
            return report;
        case ProbeVerdict::Duration:
            report.result = ProbeResult::Duration;
            report.durationString = outcome.durationString;
            report.durationSeconds = outcome.durationSeconds;
            diag(realToText(report.durationSeconds));
            return report;
        case ProbeVerdict::NeedsDecode:
            break;
    }

    const TextRun decode = runDecodeFallback(bin, inputPath, fallbackReadBuffer, slot);
    if (!decode.started)
        diag(QStringLiteral("Cannot start FFmpeg: ") + decode.error);
    diag(decode.text);
    const DecodedDuration decoded = readFallbackText(decode.text, inputPath);
    report.durationString = decoded.durationString;
    report.durationSeconds = decoded.durationSeconds;
    if (!decoded.found) {
        diag(QStringLiteral("Error finding video duration"));
        report.result = ProbeResult::DecodeError;
        report.statusText = decodeErrorText();
        return report;
    }
    report.result = ProbeResult::DecodedDuration;
    diag(realToText(report.durationSeconds));
    return report;
}

}  // namespace MediaProbe
