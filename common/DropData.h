// Files dropped on the preview area. The drop arrives as the data text of the toolkit's list
// notation (a path with blanks in braces, several paths joined by blanks) and the whole text is
// taken as one path: a video to load, a directory to ask about, or something to ignore.
#pragma once

#include <QString>
#include <QStringList>

// The data text of the dropped paths: each path as it is, in braces when it holds white space
// (or starts with a brace, so that taking the braces off gives it back), joined by one blank.
QString dropDataFromPaths(const QStringList& paths);

// The paths of the data text, as dropDataFromPaths joined them: each braced item without its
// braces, each other item up to the next blank. The drop rules take the whole text as one path;
// this only tells how many were dropped.
QStringList dropItems(const QString& data);

// The path of a drop: the data without its first and last characters when it starts with "{",
// otherwise the data as it came.
QString dropPath(const QString& data);

// The last component of a path: what follows its last separator ("/", on Windows also "\\"),
// or the whole path without one.
QString lastPathComponent(const QString& path);

// The extension of a path: its last component from the last dot on, where dots at the start
// of the component do not count. Empty when there is no such dot (".gif" has none).
QString pathExtension(const QString& path);

enum class DropKind {
    Video,      // an accepted extension, exactly in lower case
    Directory,  // no extension: asked about as a directory
    Ignored,    // any other extension
};
DropKind classifyDrop(const QString& path);

// What the status line says about a drop that is not taken as it came: several paths dropped
// at once (`items` of them), or an extension that is not accepted ("" when neither applies).
// `extension` is the one of the whole drop's path.
QString dropNote(qsizetype items, DropKind kind, const QString& extension);
