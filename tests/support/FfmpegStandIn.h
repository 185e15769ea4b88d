// A stand-in for the FFmpeg executable: a small script that notes every argument list it is
// started with and then becomes the real FFmpeg (exec, so the process the program started is
// FFmpeg itself and terminating it ends the run). Runs whose arguments contain a marker can be
// made to read their input at a fixed rate, so a test can act in the middle of a conversion
// without depending on how fast the machine is. POSIX only.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class FfmpegStandIn {
public:
    // Writes the script and its log folder into `folder`; `realFfmpeg` is what it runs.
    FfmpegStandIn(const QString& folder, const QString& realFfmpeg);

    // The script's path, for FFMPEG_BIN.
    QString path() const { return m_script; }
    bool isValid() const { return m_valid; }

    // From now on, runs whose argument list contains `marker` read their input at `rate` times
    // its real-time speed (FFmpeg's -readrate); other runs are not slowed.
    void slowDown(const QString& marker, double rate);
    // From now on, runs whose argument list contains `marker` write nothing and ignore SIGTERM
    // (as FFmpeg stuck in opening a file does): only the kill after the grace time ends them.
    void ignoreTerminate(const QString& marker);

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
    QString m_marker;
    QString m_stuckMarker;
    double m_rate = 0.0;
    bool m_valid = false;
};

// The value after `option` in an argument list, or an empty text.
QString argumentAfter(const QStringList& args, const QString& option);

// The number of this process's child processes whose command name begins with `prefix`
// (Linux: read from /proc; -1 where that cannot be read).
int childProcessCount(const QString& prefix);

// The process ids of this process's children one of whose arguments contains `part` (Linux:
// read from /proc; none elsewhere). A test kills a run in the middle this way.
QList<qint64> childProcessesWith(const QString& part);

// Every FFmpeg process of the machine (its program named ffmpeg...) one of whose arguments
// contains `folder` and one (maybe the same) `marker`: the runs of a program under test, which
// are not this process's children. Linux: read from /proc; none elsewhere.
QList<qint64> ffmpegRunsWith(const QString& folder, const QString& marker = QString());
