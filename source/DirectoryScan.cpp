/*
 * Collects the video files of a folder tree by their names' endings, along with a list of problems
 * for what could not be taken. scanVideoTree starts the recursive walk, which has one version for
 * Windows and one for other systems, and each level adds to the same VideoScan. A level first
 * reads and sorts its whole folder, then handles its files, then descends into its subfolders, so
 * the result has a fixed order. The path helpers at the end build the paths and shorten them
 * again.
 */
#include "source/DirectoryScan.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#ifndef Q_OS_WIN
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <cerrno>
#include <climits>
#include <cstring>
#endif

#include <algorithm>

const QStringList& videoExtensions() {
    static const QStringList extensions{QStringLiteral(".mp4"), QStringLiteral(".mov"),
                                        QStringLiteral(".mpg"), QStringLiteral(".mpeg"),
                                        QStringLiteral(".avi"), QStringLiteral(".gif")};
    return extensions;
}

bool hasVideoEnding(const QString& fileName) {
    const QString lower = fileName.toLower();
    // The whole ending is compared, dot included: "A.MP4" matches, "clip.mp4.txt" does not, and a
    // file named just ".mp4" does.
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

QString notRegular() {
    return QStringLiteral("not a regular file");
}

// The order of a folder's names: alphabetical without regard to case, names that differ only
// in case by their code points, so that the order is the same on every file system and run.
bool namesInOrder(const QString& a, const QString& b) {
    // "a.mp4" comes before "B.mp4" because case is folded first. "A.mp4" and "a.mp4" tie there,
    // and the plain comparison then puts the capital first.
    const int folded = QString::compare(a, b, Qt::CaseInsensitive);
    return folded != 0 ? folded < 0 : a < b;
}

#ifndef Q_OS_WIN

QString cannotRead(int err) {
    return QStringLiteral("cannot read: ") + QString::fromLocal8Bit(std::strerror(err));
}

// Walks with the file system's own names, so that a name that is not UTF-8 is seen as one
// (it has no text that opens it again) and the reason a folder cannot be read is known.
void walk(const QString& directory, bool top, VideoScan& scan,
          const std::function<void(const QString&)>& onFileName) {
    DIR* dir = ::opendir(QFile::encodeName(directory).constData());
    if (!dir) {
        // A path that is no folder, or none at all, is simply no tree.
        if (!top || (errno != ENOENT && errno != ENOTDIR))
            scan.problems.push_back({directory, cannotRead(errno)});
        return;
    }
    struct Entry {
        QString name;
        bool validName = true;
    };
    QList<Entry> files;
    QList<Entry> subdirectories;
    // Hidden and system entries count like any other (a broken link is a file name too).
    while (const dirent* e = ::readdir(dir)) {
        const QByteArray raw(e->d_name);
        if (raw == "." || raw == "..")
            continue;
        Entry entry{QFile::decodeName(raw), true};
        // A name that was decoded with loss does not encode back to the same bytes. A lone byte
        // 0xFF, for example, becomes the replacement character, which encodes to three other
        // bytes.
        entry.validName = QFile::encodeName(entry.name) == raw;
        // Zeroed so that a failed call leaves a mode that is neither directory nor link; the entry
        // then counts as a file, and the stat further down finds the reason. Links are not
        // followed here, so a link back to a parent cannot make the walk endless.
        struct stat own {};
        if (::fstatat(::dirfd(dir), e->d_name, &own, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISDIR(own.st_mode)) {
            subdirectories.push_back(entry);
            continue;
        }
        // This call follows the link. It fails for a broken link, which therefore stays among the
        // files.
        struct stat target {};
        // A link to a directory is neither walked into nor a file.
        if (S_ISLNK(own.st_mode) && ::fstatat(::dirfd(dir), e->d_name, &target, 0) == 0 &&
            S_ISDIR(target.st_mode))
            continue;
        files.push_back(entry);
    }
    ::closedir(dir);
    // The folder is already closed at this point, so the recursion below holds no open handle per
    // level, however deep the tree is.
    const auto byName = [](const Entry& a, const Entry& b) { return namesInOrder(a.name, b.name); };
    std::sort(files.begin(), files.end(), byName);
    std::sort(subdirectories.begin(), subdirectories.end(), byName);

    const auto tooLong = [](const QString& path) {
        // PATH_MAX counts the terminating null byte, so a path of exactly that many bytes is
        // already too long. The encoded bytes count, not the characters.
        return QFile::encodeName(path).size() >= PATH_MAX;
    };
    const QString longPath =
        QStringLiteral("the path is longer than the system allows (%1 bytes)").arg(PATH_MAX);
    const QString notUtf8 = QStringLiteral("the name is not valid UTF-8");

    for (const Entry& entry : files) {
        if (onFileName)
            onFileName(entry.name);
        if (!hasVideoEnding(entry.name))
            continue;
        const QString path = joinPath(directory, entry.name);
        if (!entry.validName) {
            scan.problems.push_back({path, notUtf8});
            continue;
        }
        if (tooLong(path)) {
            scan.problems.push_back({path, longPath});
            continue;
        }
        // Links are followed this time: a link to a regular file is taken under the link's own
        // path, a broken one is reported with the system's reason, and a pipe named "x.mp4" is not
        // a regular file.
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            scan.problems.push_back({path, cannotRead(errno)});
        else if (!S_ISREG(st.st_mode))
            scan.problems.push_back({path, notRegular()});
        else
            scan.files.push_back(path);
    }
    // Subfolders are passed on with top false, so one that cannot be opened is reported even if it
    // has vanished since it was listed.
    for (const Entry& entry : subdirectories) {
        const QString path = joinPath(directory, entry.name);
        if (!entry.validName)
            scan.problems.push_back({path, notUtf8});
        else if (tooLong(path))
            scan.problems.push_back({path, longPath});
        else
            walk(path, false, scan, onFileName);
    }
}

#else

void walk(const QString& directory, bool top, VideoScan& scan,
          const std::function<void(const QString&)>& onFileName) {
    Q_UNUSED(top);
    QStringList files;
    QStringList subdirectories;
    QDirIterator it(directory,
                    QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        // isDir follows links, so a link to a directory lands in this branch and is dropped
        // instead of being taken for a file.
        if (info.isDir()) {
            if (!info.isSymLink())
                subdirectories.push_back(info.fileName());
        } else {
            files.push_back(info.fileName());
        }
    }
    std::sort(files.begin(), files.end(), namesInOrder);
    std::sort(subdirectories.begin(), subdirectories.end(), namesInOrder);
    for (const QString& name : files) {
        if (onFileName)
            onFileName(name);
        if (!hasVideoEnding(name))
            continue;
        const QString path = joinPath(directory, name);
        const QFileInfo info(path);
        if (!info.exists())
            scan.problems.push_back({path, QStringLiteral("cannot read: No such file")});
        else if (!info.isFile())
            scan.problems.push_back({path, notRegular()});
        else
            scan.files.push_back(path);
    }
    for (const QString& name : subdirectories)
        walk(joinPath(directory, name), false, scan, onFileName);
}

#endif
}  // namespace

// The part of the path below the directory, without leading separators: "/v" and "/v/a/b.mp4" give
// "a/b.mp4". When the path does not start with the directory or nothing is left, the file name
// alone is returned.
QString pathBelow(const QString& directory, const QString& path) {
    if (!directory.isEmpty() && path.size() > directory.size() && path.startsWith(directory)) {
        QString rest = path.mid(directory.size());
        while (rest.startsWith(QLatin1Char('/')) || rest.startsWith(QDir::separator()))
            rest.remove(0, 1);
        if (!rest.isEmpty())
            return rest;
    }
    return QFileInfo(path).fileName();
}

QString joinPath(const QString& directory, const QString& name) {
    if (directory.isEmpty() || endsWithSeparator(directory))
        return directory + name;
#ifdef Q_OS_WIN
    return directory + QLatin1Char('\\') + name;
#else
    return directory + QLatin1Char('/') + name;
#endif
}

VideoScan scanVideoTree(const QString& directory,
                        const std::function<void(const QString&)>& onFileName) {
    VideoScan scan;
    // An empty path would be read as the working directory.
    if (directory.isEmpty())
        return scan;
    // As the top folder, a missing path gives an empty result without a problem.
    walk(directory, true, scan, onFileName);
    return scan;
}

QStringList scanVideoFiles(const QString& directory,
                           const std::function<void(const QString&)>& onFileName) {
    return scanVideoTree(directory, onFileName).files;
}
