// Real FFmpeg for tests: clips generated from lavfi sources, and ffprobe answers about files.
#pragma once

#include <QJsonObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace media {

// The FFmpeg the build placed in the resource folder (the tests' working directory).
QString ffmpeg();
QString ffprobe();

// The lines of a text file, without the empty text after a last line feed; none when the file
// cannot be read.
QStringList fileLines(const QString& path);

// Runs a program to its end; returns its exit code (-1 if it did not start). Output is kept.
struct RunResult {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};
// Runs a program to its end (standard input closed), in `workingDirectory` when one is given.
RunResult run(const QString& program, const QStringList& args, int timeoutMs = 120000,
              const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
              const QString& workingDirectory = QString());

// Generates a clip with a test picture and a sine tone (or only one of them). Returns the path, or
// an empty text when FFmpeg failed (the test should QVERIFY it).
struct ClipSpec {
    double seconds = 2.0;
    int width = 320;
    int height = 240;
    int fps = 25;
    bool video = true;  // false: the tone alone (an audio-only file)
    bool audio = true;
    double audioSeconds = -1;  // < 0: as long as the video
    int sampleRate = 44100;
    QString videoCodec = QStringLiteral("libx264");
    QString audioCodec = QStringLiteral("aac");
    QString picture = QStringLiteral("testsrc2");  // any lavfi video source
    QStringList extraArgs;                         // before the output path (e.g. metadata)
};
QString makeClip(const QString& path, const ClipSpec& spec = ClipSpec());
// A clip that ends early: the first half of the bytes of `spec`'s clip made with its index
// first, so that a probe reads the whole length and the frames stop near the middle. The whole
// clip is made beside it (".whole" before the extension). Empty on failure.
QString makeClipThatEndsEarly(const QString& path, const ClipSpec& spec = ClipSpec());

// ffprobe -show_streams -show_format as JSON.
QJsonObject probe(const QString& path);
// The first stream of the given type ("video"/"audio"), or an empty object.
QJsonObject stream(const QJsonObject& probeResult, const QString& type);

// A shell script at `path` holding `text`, executable by its owner. Returns the path, or an empty
// text when it could not be written.
QString writeScript(const QString& path, const QString& text);
// The runs a stand-in recorded by appending a line to "<its path>.runs" each time it ran.
int runsOf(const QString& standIn);

// The temporary files that running (or killed) jobs write for `output`, beside it, by name.
QStringList temporaryOutputsOf(const QString& output);
// The bytes a running job has written of `output` so far: its temporary file's size (the
// largest when there are several), 0 when there is none.
qint64 writtenSoFar(const QString& output);

// Decodes a file with FFmpeg into raw bytes (args go between the input and "-").
QByteArray decodeRaw(const QString& input, const QStringList& outputArgs);

}  // namespace media
