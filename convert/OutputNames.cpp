/*
 * Derives output names by joining the directory, the input's last path component without its
 * extension, and the extension from the format's table row; it works on text alone.
 */
#include "convert/OutputNames.h"

#include "common/DropData.h"
#include "profile/DeviceTable.h"

namespace conversion {

QString formatExtension(int outputFormat) {
    return QLatin1String(formatOrAVI(outputFormat).extension);
}

QString formatDescription(int outputFormat) {
    return QLatin1String(formatOrAVI(outputFormat).description);
}

QString baseNameWithoutExtension(const QString& inputFile) {
    const QString name = lastPathComponent(inputFile);
    const QString extension = pathExtension(name);
    // Cut by length: clip.mpeg has 9 characters, 5 of them extension, leaving clip.
    return name.left(name.size() - extension.size());
}

QString directoryOutputPath(const QString& outputDirectory, const QString& inputFile,
                            int outputFormat) {
    return outputDirectory + QLatin1Char('/') + baseNameWithoutExtension(inputFile) +
           formatExtension(outputFormat);
}

}  // namespace conversion
