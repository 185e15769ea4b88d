/*
 * Turns successive snapshots of a run into console text by comparing each one with what was shown
 * before. update() first collects lines for files whose state changed, then on a terminal erases
 * the live block, writes those lines where it stood and draws the block again below; plain mode
 * writes the collected lines alone. While a block is up, other output to the stream has to go
 * through message(), because erasing relies on the cursor resting just below the remembered lines.
 * PassProgress works apart from this, overwriting a single line that has no newline.
 */
#include "app/cli/ProgressDisplay.h"

#include "app/cli/ShownText.h"
#include "common/Console.h"

#include <QDir>

#include <algorithm>
#include <cmath>

using batch::FileState;
using batch::FileStatus;
using batch::RunSnapshot;

namespace {
// How often plain mode repeats the overall progress while no file ends.
constexpr double kPlainProgressEvery = 5.0;

// Both states count as one running phase, so a file that goes from Measuring to Converting is
// announced once in plain mode, not twice.
bool isRunning(FileState s) {
    return s == FileState::Measuring || s == FileState::Converting;
}
}  // namespace

QString clockText(double seconds) {
    // Tested before the cast below, since converting NaN or infinity to an integer is undefined.
    // The -1 of remainingSeconds() also ends up here and is shown as dashes.
    if (!std::isfinite(seconds) || seconds < 0)
        return QStringLiteral("--:--:--");
    // The cast drops the fraction: 3725.9 becomes 3725 and prints as 01:02:05. Hours are not
    // wrapped at 24, and take a third digit from 100 on.
    const qint64 t = qint64(seconds);
    return QString::asprintf("%02lld:%02lld:%02lld", t / 3600, (t / 60) % 60, t % 60);
}

double remainingSeconds(double fraction, double elapsed) {
    // Written as a negated comparison so that a NaN fraction is caught too; `fraction <= 0.0`
    // would let it through.
    if (!(fraction > 0.0) || elapsed <= 0.0)
        return -1.0;
    if (fraction >= 1.0)
        return 0.0;
    // Assumes the rest goes at the average speed so far: 0.42 done in 10 s gives 10 x 0.58 / 0.42,
    // about 13.8 s.
    return elapsed * (1.0 - fraction) / fraction;
}

QString overallText(const RunSnapshot& run, double elapsed) {
    const double fraction = run.overallFraction();
    // No estimate is made during probing; the -1 makes clockText() print dashes.
    const double remaining = run.probing ? -1.0 : remainingSeconds(fraction, elapsed);
    // Rounded down, so 0.999 shows as 99% and 100% appears only when the fraction reaches 1.
    return QStringLiteral("%1% | %2/%3 files | elapsed %4 | remaining %5")
        .arg(int(std::floor(fraction * 100.0)), 3)
        .arg(run.doneCount())
        .arg(run.files.size())
        .arg(clockText(elapsed), clockText(remaining));
}

ProgressDisplay::ProgressDisplay(std::FILE* out, Mode mode, QString workingDirectory)
    : m_out(out), m_mode(mode), m_workingDirectory(QDir::cleanPath(workingDirectory)) {
}

ProgressDisplay::Mode ProgressDisplay::modeFor(bool quiet) {
    if (quiet)
        return Mode::Quiet;
    // Asks about stdout, whatever stream the display is later given, so the mode fits only a
    // display that writes to stdout.
    return console::isTerminal(stdout) ? Mode::Terminal : Mode::Plain;
}

QString ProgressDisplay::shown(const QString& path) const {
    // The slash is part of the comparison so that /work does not match /workshop/a.avi. The root
    // directory already ends in one and must not get a second.
    const QString prefix =
        m_workingDirectory.endsWith(u'/') ? m_workingDirectory : m_workingDirectory + u'/';
    // The prefix is removed before escaping, because escaped text might no longer match the
    // directory as stored.
    return escapedControls(path.startsWith(prefix) ? path.mid(prefix.size()) : path);
}

namespace {
QSize terminalSizeOf(std::FILE* out) {
    QSize result(80, 24);
    if (const std::optional<QSize> size = console::terminalSize(out)) {
        // Each dimension is checked by itself: a reported width of 0 keeps 80 columns while a
        // valid height is still used.
        if (size->width() > 0)
            result.setWidth(size->width());
        if (size->height() > 0)
            result.setHeight(size->height());
    }
    return result;
}
}  // namespace

QSize ProgressDisplay::terminalSize() const {
    return terminalSizeOf(m_out);
}

void ProgressDisplay::write(const QString& text) {
    const QByteArray bytes = console::encode(text);
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), m_out);
    // Without the flush a buffered stream would hold the text back, and progress would appear late
    // or in bursts.
    std::fflush(m_out);
}

void ProgressDisplay::clearLive() {
    // More than a shortcut: terminals commonly take a cursor movement of 0 rows as 1, which would
    // erase a line of ordinary output.
    if (m_live.isEmpty())
        return;
    // Up to the first live line, then clear to the end of the screen.
    write(QStringLiteral("\r\x1b[%1A\x1b[J").arg(m_live.size()));
    m_live.clear();
}

QStringList ProgressDisplay::liveLines(const RunSnapshot& run, double elapsed) const {
    QStringList lines;
    // Lines that wrap, or more lines than the screen has, would throw the redraw off.
    const QSize terminal = terminalSize();
    // One column stays free so that a full line does not wrap. The lower limit of 20 also keeps
    // the `width - 3` used for cutting positive.
    const int width = qMax(20, terminal.width() - 1);
    // The three rows kept back hold the overall line, the cursor's row below the block and one
    // spare: 24 rows leave 21 for files.
    const int maxFileLines = qMax(1, terminal.height() - 3);
    QString first;
    if (run.probing) {
        // Counts the files that are past probing whatever came next, so one that has already
        // failed or been cancelled is included.
        const int probed =
            int(std::count_if(run.files.cbegin(), run.files.cend(), [](const FileStatus& f) {
                return f.state != FileState::Waiting && f.state != FileState::Probing;
            }));
        first = QStringLiteral("reading the lengths: %1/%2 files | elapsed %3")
                    .arg(probed)
                    .arg(run.files.size())
                    .arg(clockText(elapsed));
    } else {
        const int barWidth = 20;
        // A fraction of 0.42 gives 8.4, so 8 marks and 12 dashes. The fraction has to stay within
        // 0 to 1 for both counts to be valid.
        const int filled = int(std::floor(run.overallFraction() * barWidth));
        first =
            QStringLiteral("[%1%2] ").arg(QString(filled, u'#'), QString(barWidth - filled, u'-')) +
            overallText(run, elapsed);
    }
    if (run.cancelled)
        first = QStringLiteral("stopping... ") + first;
    lines << first;
    QStringList files;
    for (const FileStatus& f : run.files) {
        if (f.state == FileState::Measuring)
            files << QStringLiteral("  measuring  %1").arg(shown(f.input));
        else if (f.state == FileState::Converting)
            files << QStringLiteral("  %1%  %2")
                         .arg(int(std::floor(f.fraction * 100.0)), 3)
                         .arg(shown(f.input));
    }
    if (files.size() > maxFileLines) {
        // The "more" line takes one of the places: with room for 21 and 25 files running, 20 are
        // listed and 5 are counted as more.
        const qsizetype more = files.size() - (maxFileLines - 1);
        files = files.mid(0, maxFileLines - 1);
        files << QStringLiteral("  ... and %1 more").arg(more);
    }
    lines << files;
    for (QString& line : lines) {
        if (line.size() > width)
            line = line.left(width - 3) + QStringLiteral("...");
    }
    return lines;
}

// Reports each state change once, by updating m_lastStates as it goes, so a second call with the
// same snapshot finds no changes. States passed through between two snapshots are not seen.
void ProgressDisplay::endedLines(const RunSnapshot& run, double elapsed, QStringList& out) {
    // On the first call, or when the number of files changes, every file is taken as Waiting, so
    // those that have already ended are still reported.
    if (m_lastStates.size() != run.files.size())
        m_lastStates = QList<FileState>(run.files.size(), FileState::Waiting);
    const bool plain = m_mode == Mode::Plain;
    const QString prefix = plain ? QStringLiteral("[%1% %2/%3] ")
                                       .arg(int(std::floor(run.overallFraction() * 100.0)), 3)
                                       .arg(run.doneCount())
                                       .arg(run.files.size())
                                 : QString();
    for (qsizetype i = 0; i < run.files.size(); ++i) {
        const FileStatus& f = run.files[i];
        const FileState before = m_lastStates[i];
        if (f.state == before)
            continue;
        m_lastStates[i] = f.state;
        // A file that starts and ends between two snapshots gets its ending line only.
        if (plain && isRunning(f.state) && !isRunning(before))
            out << prefix + QStringLiteral("converting %1").arg(shown(f.input));
        switch (f.state) {
            case FileState::Converted:
                out << prefix +
                           QStringLiteral("converted %1 -> %2")
                               .arg(shown(f.input), shown(f.output)) +
                           (f.note.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(f.note));
                break;
            case FileState::Failed:
                out << prefix + QStringLiteral("FAILED    %1: %2")
                                    .arg(shown(f.input), escapedControls(f.reason));
                break;
            case FileState::Cancelled:
                // Files that never began are counted in the summary only.
                if (isRunning(before) || before == FileState::Probing)
                    out << prefix + QStringLiteral("cancelled %1").arg(shown(f.input));
                break;
            default:
                break;
        }
    }
    // The overall line fills silences only: it needs a call that reported no file and five seconds
    // since the last plain output. After a line at 12 s it can come at 17 s at the earliest.
    if (plain && out.isEmpty() && !run.probing &&
        elapsed - m_lastPlainProgress >= kPlainProgressEvery) {
        const QString overall = overallText(run, elapsed);
        if (overall != m_lastOverall) {
            out << QStringLiteral("progress %1").arg(overall);
            m_lastOverall = overall;
        }
    }
    // File lines restart the wait too, not just progress lines.
    if (plain && !out.isEmpty())
        m_lastPlainProgress = elapsed;
}

void ProgressDisplay::message(const QString& line) {
    if (m_mode == Mode::Quiet)
        return;
    // Copied first because clearLive() empties m_live. In plain mode the list is empty, so just
    // the message is written.
    const QStringList live = m_live;
    clearLive();
    write(line + u'\n');
    if (!live.isEmpty()) {
        write(live.join(u'\n') + u'\n');
        m_live = live;
    }
}

void ProgressDisplay::update(const RunSnapshot& run, double elapsed) {
    if (m_mode == Mode::Quiet)
        return;
    QStringList ended;
    // Must come before the early return below, which needs to know whether any file has ended.
    endedLines(run, elapsed, ended);
    if (m_mode == Mode::Plain) {
        for (const QString& line : std::as_const(ended))
            write(line + u'\n');
        return;
    }
    const QStringList live = liveLines(run, elapsed);
    // An unchanged block is left alone to avoid flicker; its elapsed clock still changes it about
    // once a second.
    if (ended.isEmpty() && live == m_live)
        return;
    clearLive();
    for (const QString& line : std::as_const(ended))
        write(line + u'\n');
    write(live.join(u'\n') + u'\n');
    m_live = live;
}

// Collects the changes since the last update() before erasing, so the last files to end still get
// their lines. The block is not drawn again.
void ProgressDisplay::finish(const RunSnapshot& run, double elapsed) {
    if (m_mode == Mode::Quiet)
        return;
    QStringList ended;
    endedLines(run, elapsed, ended);
    clearLive();
    for (const QString& line : std::as_const(ended))
        write(line + u'\n');
}

PassProgress::PassProgress(std::FILE* out, bool terminal, QString what, qint64 total)
    : m_out(out), m_terminal(terminal), m_what(std::move(what)), m_total(total) {
    m_clock.start();
}

// Writes to the stream if a line is still shown, so the stream must outlive this object.
PassProgress::~PassProgress() {
    finish();
}

bool PassProgress::onTerminal() {
    return ProgressDisplay::modeFor(false) == ProgressDisplay::Mode::Terminal;
}

void PassProgress::update(qint64 done) {
    if (!m_terminal || m_total <= 0)
        return;
    const double fraction = std::clamp(double(done) / double(m_total), 0.0, 1.0);
    // The shown percentage starts at -1, so the first call draws. After that a new percentage goes
    // on at once, while an unchanged one reaches the clock only when `done` is a multiple of 1024.
    const int percent = int(std::floor(fraction * 100.0));
    // The clock is asked only now and then: a pass hands over millions of parts.
    if (percent == m_shownPercent && done % 1024 != 0)
        return;
    const double elapsed = m_clock.elapsed() / 1000.0;
    const qint64 second = qint64(elapsed);
    if (percent == m_shownPercent && second == m_shownSecond)
        return;
    m_shownPercent = percent;
    m_shownSecond = second;
    QString line = QStringLiteral("%1 %2% | elapsed %3 | remaining %4")
                       .arg(m_what)
                       .arg(percent, 3)
                       .arg(clockText(elapsed), clockText(remainingSeconds(fraction, elapsed)));
    // A line that wraps could not be drawn over.
    const int width = qMax(20, terminalSizeOf(m_out).width() - 1);
    if (line.size() > width)
        line = line.left(width - 3) + QStringLiteral("...");
    // The old line is erased first because the new text may be shorter. No newline follows, so the
    // cursor stays on the line for the next redraw.
    const QByteArray bytes = console::encode(QStringLiteral("\r\x1b[K") + line);
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), m_out);
    std::fflush(m_out);
    m_shown = true;
}

void PassProgress::finish() {
    if (!m_shown)
        return;
    std::fputs("\r\x1b[K", m_out);
    std::fflush(m_out);
    // Keeps the destructor, after an explicit finish(), from erasing a line that something else
    // has written since.
    m_shown = false;
}
