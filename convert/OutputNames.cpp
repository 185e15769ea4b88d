#include "convert/OutputNames.h"

#include "common/DropData.h"

namespace conversion {

QString formatExtension(int outputFormat) {
    switch (outputFormat) {
        case 2:
            return QStringLiteral(".rvf");
        case 3:
            return QStringLiteral(".mp4");
        default:
            return QStringLiteral(".avi");
    }
}

QString formatDescription(int outputFormat) {
    switch (outputFormat) {
        case 2:
            return QStringLiteral("RVF compatible with Vidlet Builder");
        case 3:
            return QStringLiteral("MP4 compatible with Vidlet Plus / Nano");
        default:
            return QStringLiteral("AVI compatible with Vidlet");
    }
}

QString baseNameWithoutExtension(const QString& inputFile) {
    const QString name = lastPathComponent(inputFile);
    const QString extension = pathExtension(name);
    return name.left(name.size() - extension.size());
}

QString directoryOutputPath(const QString& outputDirectory, const QString& inputFile,
                            int outputFormat) {
    return outputDirectory + QLatin1Char('/') + baseNameWithoutExtension(inputFile) +
           formatExtension(outputFormat);
}

}  // namespace conversion
