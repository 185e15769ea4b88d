#include "common/DirectoryScan.h"

#include "common/SafeFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>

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
    for (const QString& extension : videoExtensions()) {
        if (lower.endsWith(extension))
            return true;
    }
    return false;
}

namespace {
// Windows also takes "/", and a drive's "D:" names its current folder: "D:" + "clip.mp4" is a
// file there, "D:\clip.mp4" one at its root.
bool endsWithSeparator(const QString& path, QChar separator) {
    return path.endsWith(QLatin1Char('/')) || path.endsWith(separator) ||
           (separator == QLatin1Char('\\') && path.endsWith(QLatin1Char(':')));
}

QString notRegular() {
    return QStringLiteral("not a regular file");
}

// The order of a folder's names: alphabetical without regard to case, names that differ only
// in case by their code points, so that the order is the same on every file system and run.
bool namesInOrder(const QString& a, const QString& b) {
    const int folded = QString::compare(a, b, Qt::CaseInsensitive);
    return folded != 0 ? folded < 0 : a < b;
}

// How a folder was come to: a link that leads to a folder searched already is worth a word,
// a tree given inside another one is not.
enum class Reached { Tree, Subfolder, Link };

// What one walk over one or several trees shares.
struct Walk {
    bool followLinks = false;
    std::function<void(const QString&)> onFileName;
    // Set from another thread: the walk ends where it is.
    const std::atomic<bool>* stop = nullptr;
    bool stopped() const { return stop && stop->load(); }
    // With links followed: every folder searched, by its identity, with the path it was
    // searched under.
    QHash<QString, QString> searched;
    // Links to folders met and not followed yet, with the index of the tree they were met in.
    struct Link {
        QString path;
        qsizetype tree = 0;
    };
    QList<Link> links;
};

// Whether the folder was searched already; otherwise it counts as searched from now on.
bool searchedBefore(Walk& w, const QString& identity, const QString& directory, Reached reached,
                    VideoScan& scan) {
    if (!w.followLinks || identity.isEmpty())
        return false;
    const auto it = w.searched.constFind(identity);
    if (it == w.searched.constEnd()) {
        w.searched.insert(identity, directory);
        return false;
    }
    if (reached == Reached::Link)
        scan.repeated.push_back({directory, *it});
    else if (reached == Reached::Tree)
        scan.searchedAlready = true;
    return true;
}

#ifndef Q_OS_WIN

QString cannotRead(int err) {
    return QStringLiteral("cannot read: ") + QString::fromLocal8Bit(std::strerror(err));
}

// Walks with the file system's own names, so that a name that is not UTF-8 is seen as one
// (it has no text that opens it again) and the reason a folder cannot be read is known.
void walk(const QString& directory, Reached reached, qsizetype tree, VideoScan& scan, Walk& w) {
    if (w.stopped())
        return;
    DIR* dir = ::opendir(QFile::encodeName(directory).constData());
    if (!dir) {
        // A path that is no folder, or none at all, is simply no tree.
        if (reached != Reached::Tree || (errno != ENOENT && errno != ENOTDIR))
            scan.problems.push_back({directory, cannotRead(errno)});
        return;
    }
    // The folder itself, as it was opened: a link was followed to it.
    struct stat self {};
    const QString identity =
        ::fstat(::dirfd(dir), &self) == 0
            ? QStringLiteral("%1:%2").arg(qulonglong(self.st_dev)).arg(qulonglong(self.st_ino))
            : QString();
    if (searchedBefore(w, identity, directory, reached, scan)) {
        ::closedir(dir);
        return;
    }
    struct Entry {
        QString name;
        bool validName = true;
    };
    QList<Entry> files;
    QList<Entry> subdirectories;
    QList<Entry> linkedFolders;
    // Hidden and system entries count like any other (a broken link is a file name too).
    while (const dirent* e = ::readdir(dir)) {
        if (w.stopped())
            break;
        const QByteArray raw(e->d_name);
        if (raw == "." || raw == "..")
            continue;
        Entry entry{QFile::decodeName(raw), true};
        entry.validName = QFile::encodeName(entry.name) == raw;
        struct stat own {};
        if (::fstatat(::dirfd(dir), e->d_name, &own, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISDIR(own.st_mode)) {
            subdirectories.push_back(entry);
            continue;
        }
        struct stat target {};
        // A link to a directory is no file; the window's scan does not walk into it either.
        if (S_ISLNK(own.st_mode) && ::fstatat(::dirfd(dir), e->d_name, &target, 0) == 0 &&
            S_ISDIR(target.st_mode)) {
            if (w.followLinks)
                linkedFolders.push_back(entry);
            continue;
        }
        files.push_back(entry);
    }
    ::closedir(dir);
    const auto byName = [](const Entry& a, const Entry& b) { return namesInOrder(a.name, b.name); };
    std::sort(files.begin(), files.end(), byName);
    std::sort(subdirectories.begin(), subdirectories.end(), byName);
    std::sort(linkedFolders.begin(), linkedFolders.end(), byName);

    const auto tooLong = [](const QString& path) {
        return QFile::encodeName(path).size() >= PATH_MAX;
    };
    const QString longPath =
        QStringLiteral("the path is longer than the system allows (%1 bytes)").arg(PATH_MAX);
    const QString notUtf8 = QStringLiteral("the name is not valid UTF-8");

    for (const Entry& entry : files) {
        if (w.stopped())
            return;
        if (w.onFileName)
            w.onFileName(entry.name);
        // A conversion's output being written (or left by a run that was killed) is no input.
        if (!hasVideoEnding(entry.name) || safefiles::isTemporaryOutputName(entry.name))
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
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            scan.problems.push_back({path, cannotRead(errno)});
        else if (!S_ISREG(st.st_mode))
            scan.problems.push_back({path, notRegular()});
        else
            scan.files.push_back(path);
    }
    const auto usable = [&](const Entry& entry, const QString& path) {
        if (!entry.validName)
            scan.problems.push_back({path, notUtf8});
        else if (tooLong(path))
            scan.problems.push_back({path, longPath});
        else
            return true;
        return false;
    };
    // A folder's own links are met before those of its subfolders.
    for (const Entry& entry : linkedFolders) {
        const QString path = joinPath(directory, entry.name);
        if (usable(entry, path))
            w.links.push_back({path, tree});
    }
    for (const Entry& entry : subdirectories) {
        const QString path = joinPath(directory, entry.name);
        if (usable(entry, path))
            walk(path, Reached::Subfolder, tree, scan, w);
    }
}

#else

void walk(const QString& directory, Reached reached, qsizetype tree, VideoScan& scan, Walk& w) {
    if (w.stopped())
        return;
    const QFileInfo self(directory);
    if (!self.isDir())
        return;
    const QString identity = self.canonicalFilePath().toCaseFolded();
    if (searchedBefore(w, identity, directory, reached, scan))
        return;
    QStringList files;
    QStringList subdirectories;
    QStringList linkedFolders;
    QDirIterator it(directory,
                    QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isDir()) {
            if (!info.isSymLink())
                subdirectories.push_back(info.fileName());
            else if (w.followLinks)
                linkedFolders.push_back(info.fileName());
        } else {
            files.push_back(info.fileName());
        }
    }
    std::sort(files.begin(), files.end(), namesInOrder);
    std::sort(subdirectories.begin(), subdirectories.end(), namesInOrder);
    std::sort(linkedFolders.begin(), linkedFolders.end(), namesInOrder);
    for (const QString& name : linkedFolders)
        w.links.push_back({joinPath(directory, name), tree});
    for (const QString& name : files) {
        if (w.onFileName)
            w.onFileName(name);
        if (!hasVideoEnding(name) || safefiles::isTemporaryOutputName(name))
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
        walk(joinPath(directory, name), Reached::Subfolder, tree, scan, w);
}

#endif
}  // namespace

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
    return joinPathWith(directory, name, QDir::separator());
}

QString joinPathWith(const QString& directory, const QString& name, QChar separator) {
    if (directory.isEmpty() || endsWithSeparator(directory, separator))
        return directory + name;
    return directory + separator + name;
}

VideoScan scanVideoTree(const QString& directory,
                        const std::function<void(const QString&)>& onFileName,
                        const std::atomic<bool>* stop) {
    VideoScan scan;
    // An empty path would be read as the working directory.
    if (directory.isEmpty())
        return scan;
    Walk w;
    w.onFileName = onFileName;
    w.stop = stop;
    walk(directory, Reached::Tree, 0, scan, w);
    return scan;
}

QList<VideoScan> scanVideoTrees(const QStringList& directories) {
    QList<VideoScan> scans(directories.size());
    Walk w;
    w.followLinks = true;
    for (qsizetype i = 0; i < directories.size(); ++i) {
        if (!directories[i].isEmpty())
            walk(directories[i], Reached::Tree, i, scans[i], w);
    }
    // A followed folder's own links join the end of the list.
    for (qsizetype k = 0; k < w.links.size(); ++k) {
        const Walk::Link link = w.links[k];
        walk(link.path, Reached::Link, link.tree, scans[link.tree], w);
    }
    return scans;
}

QStringList scanVideoFiles(const QString& directory,
                           const std::function<void(const QString&)>& onFileName) {
    return scanVideoTree(directory, onFileName).files;
}
