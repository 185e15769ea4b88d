#include "source/DirectoryScan.h"

#include <QDirIterator>
#include <QFileInfo>

const QStringList& videoExtensions() {
    static const QStringList extensions{QStringLiteral(".mp4"), QStringLiteral(".mov"),
                                        QStringLiteral(".mpg"), QStringLiteral(".mpeg"),
                                        QStringLiteral(".avi"), QStringLiteral(".gif")};
    return extensions;
}

bool hasVideoEnding(const QString& fileName) {
    const QString lower = fileName.toLower();
    for (const QString& extension : videoExtensions()) {
        if (lower.endsWith(extension))
            return true;
    }
    return false;
}

namespace {
bool endsWithSeparator(const QString& path) {
#ifdef Q_OS_WIN
    return path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\')) ||
           path.endsWith(QLatin1Char(':'));
#else
    return path.endsWith(QLatin1Char('/'));
#endif
}

void walk(const QString& directory, QStringList& found,
          const std::function<void(const QString&)>& onFileName) {
    QStringList files;
    QStringList subdirectories;
    // Unsorted: the file system's own order. Hidden and system entries count like any other
    // (a broken link is a file name too).
    QDirIterator it(directory,
                    QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isDir()) {
            // A link to a directory is neither walked into nor a file.
            if (!info.isSymLink())
                subdirectories.push_back(info.fileName());
        } else {
            files.push_back(info.fileName());
        }
    }
    for (const QString& name : files) {
        if (onFileName)
            onFileName(name);
        if (hasVideoEnding(name))
            found.push_back(joinPath(directory, name));
    }
    for (const QString& name : subdirectories)
        walk(joinPath(directory, name), found, onFileName);
}
}  // namespace

QString joinPath(const QString& directory, const QString& name) {
    if (directory.isEmpty() || endsWithSeparator(directory))
        return directory + name;
#ifdef Q_OS_WIN
    return directory + QLatin1Char('\\') + name;
#else
    return directory + QLatin1Char('/') + name;
#endif
}

QStringList scanVideoFiles(const QString& directory,
                           const std::function<void(const QString&)>& onFileName) {
    QStringList found;
    // An empty path would be read as the working directory.
    if (directory.isEmpty())
        return found;
    walk(directory, found, onFileName);
    return found;
}
