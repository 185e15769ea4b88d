// A stand-in for the FFmpeg executable: a small script that notes every argument list it is
// started with and then becomes the real FFmpeg (exec, so the process the program started is
// FFmpeg itself and terminating it ends the run). Runs whose arguments contain a marker can be
// made to read their input at a fixed rate, so a test can act in the middle of a conversion
// without depending on how fast the machine is; chosen runs can instead answer with a given
// text, or hang until they are ended. Without a real FFmpeg, a run no rule takes ends at once,
// having written nothing.
//
// On Windows, which starts no script, the stand-in is a copy of a small program
// (ffmpeg_stand_in_win.cpp, "<name>.exe") that reads its rules from a file this object writes
// beside it; it runs the real FFmpeg as its child on its own standard streams and returns its
// exit code, and ending it ends that run too. What Windows cannot mean the same: a run cannot
// ignore TerminateProcess (ignoreTerminate() only makes it write nothing and wait), and a run
// ended during pauseEachRun()'s wait notes no end.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class FfmpegStandIn {
public:
    // Which runs a rule takes: those one of whose arguments contains a marker, or those of a
    // number of arguments (the probe's list has 2, the decode fallback's 5).
    struct Runs {
        static Runs with(const QString& marker);
        static Runs ofLength(int count);
        static Runs all();
        enum class Kind { Marker, Length, All };
        Kind kind = Kind::All;
        QString value;  // the marker, or the number of arguments
    };

    // Writes the script (named `name`) and its log folder into `folder`; `realFfmpeg` is what it
    // runs (none: runs no rule takes end at once with status 0).
    FfmpegStandIn(const QString& folder, const QString& realFfmpeg,
                  const QString& name = QStringLiteral("ffmpeg-stand-in"));
    // Hanging runs that were not ended end with the stand-in, so that no test leaves one behind.
    ~FfmpegStandIn();
    FfmpegStandIn(const FfmpegStandIn&) = delete;
    FfmpegStandIn& operator=(const FfmpegStandIn&) = delete;

    // The script's (Windows: the program's) path, for FFMPEG_BIN.
    QString path() const { return m_script; }
    bool isValid() const { return m_valid; }

    // From now on, runs whose argument list contains `marker` read their input at `rate` times
    // its real-time speed (FFmpeg's -readrate); other runs are not slowed.
    void slowDown(const QString& marker, double rate);
    // From now on, runs whose argument list contains `marker` write nothing and ignore SIGTERM
    // (as FFmpeg stuck in opening a file does): only the kill after the grace time ends them.
    void ignoreTerminate(const QString& marker);
    // From now on, the runs `runs` takes print `standardOutput`, then `standardError`, and end
    // with `exitCode`, without running FFmpeg. Rules are tried in the order they were given; the
    // first that takes a run answers it.
    void answer(const Runs& runs, const QString& standardError, int exitCode = 0,
                const QString& standardOutput = QString());
    // From now on, the runs `runs` takes hang (a probe of a FIFO, a stuck device) until they are
    // ended: the process becomes a sleep whose arguments hold hangMark() (on Windows the stand-in
    // itself waits, until it is ended or this object goes).
    void hang(const Runs& runs);
    static QString hangMark() { return QStringLiteral("86399"); }
    // From now on, every run waits `seconds` before it does anything else, and notes its start
    // (with its arguments) and its end on the timeline, an end by SIGTERM during the wait too.
    void pauseEachRun(double seconds);
    // "start <arguments>" and "end" lines in the order the runs wrote them.
    QStringList timeline() const;

    // The argument lists of the runs so far (without the executable), in start order.
    QList<QStringList> runs() const;
    // The runs whose list contains `argument` as one of its elements.
    QList<QStringList> runsWith(const QString& argument) const;
    void clearRuns();

private:
    bool write();

    QString m_script;
    QString m_logFolder;
    QString m_real;
    QStringList m_rules;  // shell "case" clauses (Windows: lines of the rules file), in order
    double m_pause = 0.0;
    QString m_marker;
    QString m_stuckMarker;
    double m_rate = 0.0;
    bool m_valid = false;
#ifdef Q_OS_WIN
    QString m_releaseName;           // of the event that ends hanging runs
    void* m_releaseEvent = nullptr;  // held until the end, which sets it
#endif
};

// The value after `option` in an argument list, or an empty text.
QString argumentAfter(const QStringList& args, const QString& option);

// The number of this process's child processes whose command name begins with `prefix`
// (Linux: read from /proc; Windows: the program file's name, from the system's process list;
// -1 where that cannot be read). On Windows the FFmpeg stand-in is the child, the real run its
// child in turn.
int childProcessCount(const QString& prefix);

// The process ids of this process's children one of whose arguments contains `part` (Linux:
// read from /proc; none elsewhere). A test kills a run in the middle this way.
QList<qint64> childProcessesWith(const QString& part);

// Every FFmpeg process of the machine (its program named ffmpeg...) one of whose arguments
// contains `folder` and one (maybe the same) `marker`: the runs of a program under test, which
// are not this process's children. Linux: read from /proc; none elsewhere.
QList<qint64> ffmpegRunsWith(const QString& folder, const QString& marker = QString());
