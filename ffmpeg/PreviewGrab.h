// The preview grab: FFmpeg's preview list in, one frame of rgb24 bytes out. No widgets, so the
// window's preview worker and the command-line tool run the same grab.
#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

class ProcessSlot;

// The preview list: one frame from the middle of a video `durationSeconds` long, scaled as the
// conversion scales it (`videoWindowOption`) to twice the output size. Nothing when that size is
// no picture (previewFrameSize). The loader, the window's preview and a directory conversion's
// preview all take it from here.
struct PreviewCommand {
    QStringList args;
    QSize size;
};
std::optional<PreviewCommand> previewCommand(const QString& bin, int videoWindowOption,
                                             int outputWidth, int outputHeight,
                                             double durationSeconds, const QString& inputFile);

struct PreviewGrab {
    enum class Status {
        Grabbed,  // `rgb` holds width * height * 3 bytes, row after row
        Stopped,  // another thread ended the run through the slot (a newer request, quit)
        Failed,   // `problem` says why: no start, too few bytes
    };
    Status status = Status::Failed;
    QByteArray rgb;
    QString problem;
    bool started = false;  // FFmpeg ran (a failure then is one of too few bytes)
    qint64 delivered = 0;  // the bytes of the frame read
};

// Runs `args` (args[0] is FFmpeg) and reads exactly one frame of width x height rgb24 pixels,
// then ends the run: FFmpeg would go on producing frames. Returns once the frame is read (or the
// run was ended): the run's end is waited for on a thread of the global pool. When `slot` is
// given, the run is held there while it is read, so that terminateHeld() from another thread
// ends it at once.
// `inputFile` names the input in the problem text.
PreviewGrab grabPreviewFrame(const QStringList& args, int width, int height,
                             const QString& inputFile, ProcessSlot* slot = nullptr);

// A time after the start of a clip's last frame gives no frame (FFmpeg's seek drops the frames
// that start before it), yet that frame is what shows there. The start of the last frame that
// starts before `seconds`, looked for from one second before it (and further back when that
// second holds none), to the millisecond and never after the frame: a grab at that time gives
// the frame as a grab at any time gives its frame (the denoiser of the scale filter has no
// earlier frames either). Nothing when FFmpeg finds no frame before `seconds` or cannot be
// started.
std::optional<double> lastFrameStart(const QString& bin, const QString& inputFile, double seconds);

// The frame times' text of the frame-times list: the start plus the last "pts_time:" value.
std::optional<double> lastFrameTimeInText(const QString& text, double start);
