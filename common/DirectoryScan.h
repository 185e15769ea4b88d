// The directory scan of a directory conversion: every video file of a directory tree, found by
// its name's ending in any case. The window's scan passes over links to folders; the
// command-line tool's follows them, searching each real folder once.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

// The accepted video extensions, lower case, in the order they are tried.
const QStringList& videoExtensions();

// True when the lower-cased name ends with one of the accepted extensions.
bool hasVideoEnding(const QString& fileName);

// The directory joined with a name by the platform's separator; no second separator is added
// when the directory already ends with one.
QString joinPath(const QString& directory, const QString& name);
// As joinPath with the given separator ("\\" on Windows, "/" elsewhere).
QString joinPathWith(const QString& directory, const QString& name, QChar separator);

// A path of the scan of `directory` as it is shown: the part below the directory, with its
// sub-folders ("sub/clip.mp4"); the file name for a path outside it.
QString pathBelow(const QString& directory, const QString& path);

// Something of the tree that was passed over: what could hold or be a video but cannot be
// converted from where it is.
struct ScanProblem {
    QString path;    // as far as it can be shown (a name that is not UTF-8 shows U+FFFD)
    QString reason;  // "not a regular file", "cannot read: Permission denied", ...
};

// A link to a folder that had been searched already when the walk came to it (a loop back up
// the tree, a second way to one folder): it is not searched again.
struct RepeatedFolder {
    QString link;        // the link's path
    QString searchedAs;  // the path the folder's videos are listed under
};

struct VideoScan {
    QStringList files;  // the paths of the video files, in scan order
    QList<ScanProblem> problems;
    // scanVideoTrees only: the links to folders searched already, and whether the tree's own
    // folder was one of them (given twice, or inside a tree given before it).
    QList<RepeatedFolder> repeated;
    bool searchedAlready = false;
};

// Walks the tree top-down: a directory's own files first, then each subdirectory in turn, depth
// first; the names of a folder in alphabetical order without regard to case (names that differ
// only in case by their code points), whatever order the file system keeps them in. Links to
// directories are not followed; a path that does not exist and an empty path contribute nothing.
// Every file name met is passed to onFileName (when given) before it is tested.
//
// A video file is a regular file (or a link to one): a FIFO, a device or a socket named like a
// video would hold up or feed whatever reads it, and a link that leads nowhere cannot be read.
// Those are problems, and so are a folder that cannot be read, and a folder or video whose name
// is not valid UTF-8 or whose path is longer than the system takes; none of them is walked into
// or listed. A conversion's temporary output (safefiles::TemporaryOutput) is passed over
// without a word.
//
// A `stop` set from another thread ends the walk at the next name; what it found until then is
// returned.
VideoScan scanVideoTree(const QString& directory,
                        const std::function<void(const QString&)>& onFileName = {},
                        const std::atomic<bool>* stop = nullptr);

// The command-line tool's walk over the trees it is given: as scanVideoTree, except that links to
// folders are followed. Each real folder is searched once over all the trees, so a loop or a
// second link to a folder adds nothing but an entry in `repeated`. So that a name the user gave,
// or sees in the tree, is the one the videos are listed under, every tree's own folders are
// searched first, under their own paths; then the folders reached only through links, in the
// order the links were met, under the path through the link, each credited to the tree whose
// link led there (after that tree's own videos). One result per directory, in their order.
QList<VideoScan> scanVideoTrees(const QStringList& directories);

// The video files of scanVideoTree.
QStringList scanVideoFiles(const QString& directory,
                           const std::function<void(const QString&)>& onFileName = {});
