// The progress of a vidlet-convert run on standard output. On a terminal: a block of live lines
// redrawn in place (the overall percentage, files done of all, elapsed and remaining time, then
// one line per file being converted), with a line per finished file scrolling above it. When
// standard output is not a terminal (a log, a pipe): plain lines only, one when a file begins,
// one when it ends, and the overall progress at most every few seconds. With --quiet: nothing.
// Also the one-line progress of a pass over a whole file (inspect's audio blocks).
#pragma once

#include "convert/BatchRunner.h"

#include <QElapsedTimer>
#include <QSize>
#include <QString>
#include <QStringList>

#include <cstdio>

// "%02d:%02d:%02d" of the whole seconds; "--:--:--" for a time that is not known (negative,
// not finite).
QString clockText(double seconds);

// The time still to go when `fraction` of the work took `elapsed` seconds, or -1 when it cannot
// be told yet.
double remainingSeconds(double fraction, double elapsed);

// "  42% | 3/10 files | elapsed 00:00:10 | remaining 00:00:14"
QString overallText(const batch::RunSnapshot& run, double elapsed);

class ProgressDisplay {
public:
    enum class Mode { Terminal, Plain, Quiet };

    // `workingDirectory`: paths inside it are shown relative to it.
    ProgressDisplay(std::FILE* out, Mode mode, QString workingDirectory);

    // The display mode for standard output: Quiet when asked, Terminal when it is one.
    static Mode modeFor(bool quiet);

    // Shows the state of the run after `elapsed` seconds.
    void update(const batch::RunSnapshot& run, double elapsed);
    // A message line above the live block (also in plain mode; not when quiet).
    void message(const QString& line);
    // Takes the live block away, for the summary.
    void finish(const batch::RunSnapshot& run, double elapsed);

    // The shown name of a path, control characters escaped.
    QString shown(const QString& path) const;

private:
    QStringList liveLines(const batch::RunSnapshot& run, double elapsed) const;
    void endedLines(const batch::RunSnapshot& run, double elapsed, QStringList& out);
    void write(const QString& text);
    void clearLive();
    // The terminal's size: columns and rows (80 x 24 when it does not say).
    QSize terminalSize() const;

    std::FILE* m_out;
    Mode m_mode;
    QString m_workingDirectory;
    QList<batch::FileState> m_lastStates;
    QStringList m_live;  // the live lines now on the screen
    double m_lastPlainProgress = 0.0;
    QString m_lastOverall;
};

// The progress of a pass over the `total` parts of a whole file, as one line redrawn in place
// ("reading the audio blocks:  42% | elapsed 00:01:46 | remaining 00:02:26") and taken away
// when the pass ends, so that the next line starts clean. Only on a terminal: in a log or a
// pipe it writes nothing. Redrawn when the percentage or the elapsed second changes, never for
// every part.
class PassProgress {
public:
    PassProgress(std::FILE* out, bool terminal, QString what, qint64 total);
    ~PassProgress();
    PassProgress(const PassProgress&) = delete;
    PassProgress& operator=(const PassProgress&) = delete;

    // Standard output is a terminal.
    static bool onTerminal();

    // `done` of the total parts are handled.
    void update(qint64 done);
    // Takes the line away (also done when it is destroyed).
    void finish();

private:
    std::FILE* m_out;
    bool m_terminal;
    QString m_what;
    qint64 m_total;
    QElapsedTimer m_clock;
    int m_shownPercent = -1;
    qint64 m_shownSecond = -1;
    bool m_shown = false;
};
