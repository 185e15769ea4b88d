// What an output file is called: the extension and save-dialog description of each output
// format, and the output path a directory conversion builds for each of its files.
#pragma once

#include <QString>

namespace conversion {

// The format's extension (".avi" for AVI); a code outside the table counts as AVI.
QString formatExtension(int outputFormat);

// The file-type description of the save dialog for a format (a code outside the table counts
// as AVI), as the format's row holds it.
QString formatDescription(int outputFormat);

// The input's file name without its extension: the last component up to its last dot, where
// dots at the start of the name do not count ("clip.mpeg" -> "clip", ".gif" -> ".gif").
QString baseNameWithoutExtension(const QString& inputFile);

// outputDirectory + "/" + the input's base name without its extension + the format's
// extension: clip.mpeg becomes clip.avi for AVI, clip.mov becomes clip.rvf for RVF.
QString directoryOutputPath(const QString& outputDirectory, const QString& inputFile,
                            int outputFormat);

}  // namespace conversion
