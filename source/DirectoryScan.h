// The directory scan of a directory conversion: every video file of a directory tree, found by
// its name's ending in any case.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The accepted video extensions, lower case, in the order they are tried.
const QStringList& videoExtensions();

// True when the lower-cased name ends with one of the accepted extensions.
bool hasVideoEnding(const QString& fileName);

// The directory joined with a name by the platform's separator; no second separator is added
// when the directory already ends with one.
QString joinPath(const QString& directory, const QString& name);

// Walks the tree top-down: a directory's own files first, in the order the file system lists
// them, then each subdirectory in turn, depth first. Links to directories are not followed;
// folders that cannot be read, a path that does not exist and an empty path contribute
// nothing. Every file name met is passed to onFileName (when given) before it is tested.
// Returns the paths of the video files, each the directory path joined with the file name.
QStringList scanVideoFiles(const QString& directory,
                           const std::function<void(const QString&)>& onFileName = {});
