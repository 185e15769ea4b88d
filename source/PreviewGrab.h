// The preview grab: FFmpeg's preview list in, one frame of rgb24 bytes out. No widgets, so the
// window's preview worker and the command-line tool run the same grab.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class ProcessSlot;

struct PreviewGrab {
    enum class Status {
        Grabbed,  // `rgb` holds width * height * 3 bytes, row after row
        Stopped,  // another thread ended the run through the slot (a newer request, quit)
        Failed,   // `problem` says why: no start, too few bytes
    };
    Status status = Status::Failed;
    QByteArray rgb;
    QString problem;
};

// Runs `args` (args[0] is FFmpeg) and reads exactly one frame of width x height rgb24 pixels,
// then ends the run: FFmpeg would go on producing frames. When `slot` is given, the run is held
// there while it is read, so that terminateHeld() from another thread ends it at once.
// `inputFile` names the input in the problem text.
PreviewGrab grabPreviewFrame(const QStringList& args, int width, int height,
                             const QString& inputFile, ProcessSlot* slot = nullptr);
