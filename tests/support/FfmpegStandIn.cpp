/*
 * Puts a program in ffmpeg's place that logs its arguments and then answers, hangs, dawdles or
 * passes the run on to the real ffmpeg. On Windows it is a copied executable that is given a rules
 * file; elsewhere it is a generated shell script. The setters only change members and call
 * write(), which puts out the whole behaviour again, so a change reaches runs started after it.
 * The runs leave their records in the log folder, where runs() and timeline() read them. The free
 * functions at the end look for processes in the system's own list.
 */
#include "support/FfmpegStandIn.h"

#include "support/MediaTools.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <atomic>

#ifdef Q_OS_WIN
#include <windows.h>

#include <tlhelp32.h>
#else
#include <unistd.h>
#include <csignal>
#endif

namespace {
#ifdef Q_OS_WIN
// The rules file's texts: hex-encoded UTF-8, which no tab or line end can split.
QString hex(const QString& text) {
    return QString::fromLatin1(text.toUtf8().toHex());
}

// Two fields in each case, so the fields after them keep their places: ofLength(12) gives length
// and 3132, and all() gives an empty second field.
QString runsFields(const FfmpegStandIn::Runs& runs) {
    const char* kind = runs.kind == FfmpegStandIn::Runs::Kind::Marker   ? "with"
                       : runs.kind == FfmpegStandIn::Runs::Kind::Length ? "length"
                                                                        : "all";
    return QLatin1String(kind) + QLatin1Char('\t') + hex(runs.value);
}
#else
// Within single quotes the shell takes every character literally except the quote itself, which
// has to close the string, stand escaped and open it again: it's becomes 'it'\''s'.
QString shellQuoted(const QString& text) {
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// A "case" of the script that runs `body` for the runs `runs` takes.
QString shellCase(const FfmpegStandIn::Runs& runs, const QString& body) {
    // The defaults take every run, as a star matches any argument count. A marker is looked for in
    // all arguments joined by spaces, so it may be part of one or reach across two; its quoting
    // keeps a star or question mark in it literal.
    QString word = QStringLiteral("$#");
    QString pattern = QStringLiteral("*");
    if (runs.kind == FfmpegStandIn::Runs::Kind::Marker) {
        word = QStringLiteral("\"$*\"");
        pattern = QStringLiteral("*%1*").arg(shellQuoted(runs.value));
    } else if (runs.kind == FfmpegStandIn::Runs::Kind::Length) {
        pattern = runs.value;
    }
    // The three texts are filled in by one call, so a %1 or %2 inside a marker or body is not
    // taken for a place to fill.
    return QStringLiteral("case %1 in\n  %2) %3 ;;\nesac\n").arg(word, pattern, body);
}
#endif
}  // namespace

FfmpegStandIn::FfmpegStandIn(const QString& folder, const QString& realFfmpeg, const QString& name)
    : m_script(QDir(folder).filePath(name)),
      m_logFolder(QDir(folder).filePath(name + QStringLiteral("-runs"))),
      m_real(realFfmpeg) {
#ifdef Q_OS_WIN
    // Windows starts a program by its suffix; the program finds its rules by its own name.
    const QString bare = name.endsWith(u".exe", Qt::CaseInsensitive) ? name.chopped(4) : name;
    m_script = QDir(folder).filePath(bare + QStringLiteral(".exe"));
    m_logFolder = QDir(folder).filePath(bare + QStringLiteral("-runs"));
    static std::atomic<int> made{0};
    m_releaseName = QStringLiteral("Local\\vidlet-ffmpeg-stand-in-%1-%2")
                        .arg(QCoreApplication::applicationPid())
                        .arg(made.fetch_add(1));
    // A manual-reset event, not yet signalled: once set it stays set, so one SetEvent releases
    // every run that waits on it.
    m_releaseEvent = CreateEventW(nullptr, TRUE, FALSE, qUtf16Printable(m_releaseName));
    m_valid = QDir().mkpath(m_logFolder) && m_releaseEvent &&
              QFile::copy(QStringLiteral(VIDLET_FFMPEG_STAND_IN), m_script) && write();
#else
    // The folder is made first, as the script's runs write their logs into it.
    m_valid = QDir().mkpath(m_logFolder) && write();
#endif
}

FfmpegStandIn::~FfmpegStandIn() {
#ifdef Q_OS_WIN
    if (m_releaseEvent) {
        SetEvent(m_releaseEvent);
        CloseHandle(m_releaseEvent);
    }
#else
    // A hanging run is a sleep that nothing else ends. Only direct children of this process are
    // found, so another test program's runs are left alone.
    for (const qint64 pid : childProcessesWith(hangMark()))
        ::kill(pid_t(pid), SIGKILL);
#endif
}

FfmpegStandIn::Runs FfmpegStandIn::Runs::with(const QString& marker) {
    return {Kind::Marker, marker};
}

// The script compares this with $#, which leaves out the program's name: ffmpeg -i a.mp4 has
// length 2.
FfmpegStandIn::Runs FfmpegStandIn::Runs::ofLength(int count) {
    return {Kind::Length, QString::number(count)};
}

FfmpegStandIn::Runs FfmpegStandIn::Runs::all() {
    return {Kind::All, QString()};
}

void FfmpegStandIn::answer(const Runs& runs, const QString& standardError, int exitCode,
                           const QString& standardOutput) {
#ifdef Q_OS_WIN
    m_rules << QStringLiteral("answer\t%1\t%2\t%3\t%4")
                   .arg(runsFields(runs), QString::number(exitCode), hex(standardOutput),
                        hex(standardError));
#else
    // The texts are arguments of printf and not its format, so percent signs and backslashes come
    // out unchanged and no line end is added. The exit ends the script here: no later rule and no
    // real ffmpeg gets this run.
    m_rules << shellCase(runs, QStringLiteral("printf '%s' %1; printf '%s' %2 >&2; exit %3")
                                   .arg(shellQuoted(standardOutput), shellQuoted(standardError),
                                        QString::number(exitCode)));
#endif
    m_valid = write();
}

void FfmpegStandIn::hang(const Runs& runs) {
#ifdef Q_OS_WIN
    m_rules << QStringLiteral("hang\t") + runsFields(runs);
#else
    // With exec the sleep takes over the shell's process, so the id and parent stay those of the
    // run that was started, and the destructor finds it by the mark among its arguments.
    m_rules << shellCase(runs, QStringLiteral("exec sleep ") + hangMark());
#endif
    m_valid = write();
}

// Applies to all runs and comes before the rules, so answered and hanging runs wait too. Zero
// takes the pause out again.
void FfmpegStandIn::pauseEachRun(double seconds) {
    m_pause = seconds;
    m_valid = write();
}

// In the script only paused runs write here: a start line with the arguments, then end. Two starts
// with no end between them mean that the runs overlapped.
QStringList FfmpegStandIn::timeline() const {
    return media::fileLines(m_logFolder + QStringLiteral("/timeline"));
}

// Holds one marker, so a second call replaces the first, unlike answer() and hang(), whose rules
// add up.
void FfmpegStandIn::slowDown(const QString& marker, double rate) {
    m_marker = marker;
    m_rate = rate;
    m_valid = write();
}

// In the script the order of the parts matters. The arguments are logged first, so a run is
// recorded whatever happens to it next; then come the pause, the rules, the stuck runs and the
// slowed runs, and last the real ffmpeg. A part that takes the run ends it with exit or exec, so a
// run that fits several gets the first.
bool FfmpegStandIn::write() {
#ifdef Q_OS_WIN
    QStringList lines;
    if (!m_real.isEmpty())
        lines << QStringLiteral("real\t") + hex(QDir::toNativeSeparators(m_real));
    lines << QStringLiteral("release\t") + hex(m_releaseName);
    if (m_pause > 0.0)
        lines << QStringLiteral("pause\t") + hex(QString::number(m_pause));
    lines << m_rules;
    if (!m_stuckMarker.isEmpty())
        lines << QStringLiteral("stuck\t") + hex(m_stuckMarker);
    if (!m_marker.isEmpty())
        lines << QStringLiteral("slow\t%1\t%2").arg(hex(m_marker), hex(QString::number(m_rate)));
    // Replaced whole, so a run starting now never reads half the rules.
    QSaveFile file(m_logFolder + QStringLiteral("/rules"));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The result is not looked at here, because QSaveFile remembers a failed write and commit()
    // then returns false.
    file.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    return file.commit();
#else
    // One file per run, named by the start time in nanoseconds and the process id, so that
    // runs started at once (an RVF job's two) do not write into each other.
    QString text = QStringLiteral(
                       "#!/bin/sh\n"
                       "printf '%s\\n' \"$@\" > %1/\"$(date +%s%N)-$$.args\"\n")
                       .arg(shellQuoted(m_logFolder));
    if (m_pause > 0.0) {
        // Ended while it waits (a newer request ends the older run), it still notes its end,
        // once. The trap only notes the signal: a SIGTERM anywhere from before the start line
        // to the exec gives one start, one end, and the run's end.
        const QString timeline = shellQuoted(m_logFolder + QStringLiteral("/timeline"));
        // The sleep runs in the background because a shell handles a trap only after a foreground
        // command has ended, while wait returns at once on the signal. The status 143 is 128 plus
        // 15, the number of SIGTERM, as a shell reports a program ended by it.
        text += QStringLiteral(
                    "term=\n"
                    "trap 'term=1' TERM\n"
                    "echo \"start $*\" >> %1\n"
                    "sleep %2 & wait $!\n"
                    "echo end >> %1\n"
                    "trap - TERM\n"
                    "[ -n \"$term\" ] && exit 143\n")
                    .arg(timeline, QString::number(m_pause));
    }
    // Kept in the order they were added: when two rules fit a run, the earlier one answers it.
    for (const QString& rule : m_rules)
        text += rule;
    // If nobody kills such a run, it ends by itself after 20 seconds with status 1.
    if (!m_stuckMarker.isEmpty()) {
        // The shell stays the process that was started (its arguments tell it apart); the
        // sleep holds none of its pipes, so the kill of the shell ends the run's streams.
        text += QStringLiteral(
                    "case \"$*\" in\n"
                    "  *%1*) trap '' TERM; sleep 20 </dev/null >/dev/null 2>&1 & wait; exit 1 ;;\n"
                    "esac\n")
                    .arg(m_stuckMarker);
    }
    if (!m_marker.isEmpty()) {
        // The option is put before the run's own arguments because -readrate belongs to the input
        // that follows it. A rate of 1 reads at the speed of playback, 0.5 at half of it.
        text += QStringLiteral(
                    "case \"$*\" in\n"
                    "  *%1*) exec %2 -readrate %3 \"$@\" ;;\n"
                    "esac\n")
                    .arg(m_marker, shellQuoted(m_real), QString::number(m_rate));
    }
    // With no real ffmpeg, a run that nothing above took succeeds without output.
    if (m_real.isEmpty())
        text += QStringLiteral("exit 0\n");
    else
        text += QStringLiteral("exec %1 \"$@\"\n").arg(shellQuoted(m_real));

    // Written beside and renamed over, so a run starting now never sees half a script.
    const QString temporary = m_script + QStringLiteral(".new");
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write(text.toUtf8());
    // Closed before the rename, so the buffered text is on file when the script gets its final
    // name.
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // QFile::rename does not replace an existing file, so the old script has to go first.
    QFile::remove(m_script);
    return QFile::rename(temporary, m_script);
#endif
}

// Rules are tried earlier in the script, so a run that answer() or hang() takes does not become
// stuck.
void FfmpegStandIn::ignoreTerminate(const QString& marker) {
    m_stuckMarker = marker;
    m_valid = write();
}

QList<QStringList> FfmpegStandIn::runs() const {
    QDir dir(m_logFolder);
    QStringList names = dir.entryList({QStringLiteral("*.args")}, QDir::Files);
    // Sorted by the start time alone, as a number: the process ids wrap around (a later run
    // may have a shorter id), so the whole name must not decide the order.
    const auto startTime = [](const QString& name) {
        // 500-9981.args gives 500 and comes before 600-12.args, whatever the process ids are.
        return name.left(name.indexOf(QLatin1Char('-'))).toULongLong();
    };
    // Runs with the same start time keep the order in which the folder listed them.
    std::stable_sort(names.begin(), names.end(), [&](const QString& a, const QString& b) {
        return startTime(a) < startTime(b);
    });
    QList<QStringList> out;
    for (const QString& name : names)
        out.push_back(media::fileLines(dir.filePath(name)));
    return out;
}

// The whole argument must be equal, whereas Runs::with() finds a marker inside the joined
// arguments: -s does not find a run that has -ss.
QList<QStringList> FfmpegStandIn::runsWith(const QString& argument) const {
    QList<QStringList> out;
    for (const QStringList& run : runs()) {
        if (run.contains(argument))
            out.push_back(run);
    }
    return out;
}

// Removes only the argument logs; the timeline keeps its lines.
void FfmpegStandIn::clearRuns() {
    QDir dir(m_logFolder);
    for (const QString& name : dir.entryList({QStringLiteral("*.args")}, QDir::Files))
        dir.remove(name);
}

// Looks at the first place the option occurs: in -ss 5 -i a.mp4, asking for -i gives a.mp4. The
// result is empty both when the option is absent and when it is the last argument.
QString argumentAfter(const QStringList& args, const QString& option) {
    const qsizetype i = args.indexOf(option);
    return i >= 0 && i + 1 < args.size() ? args.at(i + 1) : QString();
}

// Counts direct children only. Returns -1 where the processes cannot be listed, so that a caller
// can tell this from none.
int childProcessCount(const QString& prefix) {
#if defined(Q_OS_LINUX)
    const QString self = QString::number(::getpid());
    int count = 0;
    const QDir proc(QStringLiteral("/proc"));
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        QFile stat(proc.filePath(entry + QStringLiteral("/stat")));
        // A process may end between the listing and this open, so a failure just means one fewer
        // to look at.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // pid (comm) state ppid ...; the name may hold spaces and parentheses.
        const QString line = QString::fromLocal8Bit(stat.readAll());
        const qsizetype open = line.indexOf(QLatin1Char('('));
        const qsizetype close = line.lastIndexOf(QLatin1Char(')'));
        if (open < 0 || close < open)
            continue;
        const QString comm = line.mid(open + 1, close - open - 1);
        // Skips the parenthesis and the space after it: 812 (ffmpeg) S 700 leaves S and 700, so
        // the parent is at index 1.
        const QStringList rest = line.mid(close + 2).split(QLatin1Char(' '));
        // Linux cuts this name to 15 characters, so a longer prefix matches nothing.
        if (rest.size() > 1 && rest.at(1) == self && comm.startsWith(prefix))
            ++count;
    }
    return count;
#elif defined(Q_OS_WIN)
    // The system's list of processes, with each one's parent and program file name.
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return -1;
    const DWORD self = GetCurrentProcessId();
    int count = 0;
    PROCESSENTRY32W entry{};
    // Must be set before the first call, which fails without it.
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ParentProcessID == self &&
            QString::fromWCharArray(entry.szExeFile).startsWith(prefix, Qt::CaseInsensitive))
            ++count;
    }
    CloseHandle(snapshot);
    return count;
#else
    Q_UNUSED(prefix);
    return -1;
#endif
}

// Finds nothing on systems other than Linux, so an empty list there does not mean that no such
// process runs.
QList<qint64> childProcessesWith(const QString& part) {
    QList<qint64> found;
#if defined(Q_OS_LINUX)
    const QString self = QString::number(::getpid());
    const QDir proc(QStringLiteral("/proc"));
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        QFile stat(proc.filePath(entry + QStringLiteral("/stat")));
        QFile cmdline(proc.filePath(entry + QStringLiteral("/cmdline")));
        if (!stat.open(QIODevice::ReadOnly) || !cmdline.open(QIODevice::ReadOnly))
            continue;
        const QString line = QString::fromLocal8Bit(stat.readAll());
        const qsizetype close = line.lastIndexOf(QLatin1Char(')'));
        const QStringList rest = line.mid(close + 2).split(QLatin1Char(' '));
        if (close < 0 || rest.size() < 2 || rest.at(1) != self)
            continue;
        // The arguments are separated by NUL bytes and searched one by one, so a text that reaches
        // across two is not found.
        for (const QByteArray& argument : cmdline.readAll().split('\0')) {
            if (QString::fromLocal8Bit(argument).contains(part)) {
                found.push_back(pid);
                break;
            }
        }
    }
#else
    Q_UNUSED(part);
#endif
    return found;
}

// Looks at all processes and not only children, so it also finds runs whose starter has gone; the
// folder is what ties them to one test.
QList<qint64> ffmpegRunsWith(const QString& folder, const QString& marker) {
    QList<qint64> found;
#if defined(Q_OS_LINUX)
    const QDir proc(QStringLiteral("/proc"));
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        QFile cmdline(proc.filePath(entry + QStringLiteral("/cmdline")));
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        QStringList args;
        for (const QByteArray& part : cmdline.readAll().split('\0'))
            args << QString::fromLocal8Bit(part);
        if (args.isEmpty() || !QFileInfo(args.first()).fileName().startsWith(u"ffmpeg"))
            continue;
        const auto has = [&](const QString& text) {
            return std::any_of(args.cbegin(), args.cend(),
                               [&](const QString& a) { return a.contains(text); });
        };
        // The folder and the marker may be in different arguments. An empty marker asks for the
        // folder alone.
        if (has(folder) && (marker.isEmpty() || has(marker)))
            found.push_back(pid);
    }
#else
    Q_UNUSED(folder);
    Q_UNUSED(marker);
#endif
    return found;
}
