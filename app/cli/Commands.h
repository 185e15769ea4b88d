// The commands of vidlet-convert, each returning the program's exit status: the conversion of
// files and directories (or its dry run), the inspection of an RVF file, and the preview picture.
#pragma once

#include "app/cli/BatchOptions.h"

#include <QFile>
#include <QString>

// `applicationFolder`: the executable's folder, where FFmpeg is looked up from.
int runConvert(const batch::ConvertOptions& options, const QString& applicationFolder);
int runInspect(const batch::InspectOptions& options);
// The same on `file`, named options.file and not yet open (a test counts what is read of it).
int runInspect(const batch::InspectOptions& options, QFile& file);
int runPreview(const batch::PreviewOptions& options, const QString& applicationFolder);

// "vidlet-convert: " + message on standard error.
void printError(const QString& message);
