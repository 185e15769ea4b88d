/*
 * Turns dropped paths into one line of text and decides from a path's text what was dropped. Paths
 * are joined by spaces, and those that would be ambiguous are put in braces, which dropPath takes
 * off again. classifyDrop looks only at the extension and never at the disk.
 */
#include "source/DropData.h"

#include "source/DirectoryScan.h"

namespace {
bool isSeparator(QChar c) {
#ifdef Q_OS_WIN
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
#else
    return c == QLatin1Char('/');
#endif
}

bool needsBraces(const QString& path) {
    if (path.isEmpty() || path.startsWith(QLatin1Char('{')))
        return true;
    for (const QChar c : path) {
        if (c.isSpace())
            return true;
    }
    return false;
}
}  // namespace

QString dropDataFromPaths(const QStringList& paths) {
    QStringList items;
    items.reserve(paths.size());
    for (const QString& path : paths)
        items.push_back(needsBraces(path) ? QLatin1Char('{') + path + QLatin1Char('}') : path);
    return items.join(QLatin1Char(' '));
}

QString dropPath(const QString& data) {
    if (data.startsWith(QLatin1Char('{')))
        return data.mid(1, data.size() - 2);
    return data;
}

QString pathExtension(const QString& path) {
    qsizetype start = path.size();
    while (start > 0 && !isSeparator(path.at(start - 1)))
        --start;
    // The last dot of the whole path may lie in a folder name: "/a.b/c" has its dot before the
    // last component and so no extension. The same test covers a path without a dot (-1) and a
    // name such as ".mp4".
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot <= start)
        return QString();
    // Leading dots of the component are part of the name, not an extension.
    for (qsizetype i = start; i < dot; ++i) {
        if (path.at(i) != QLatin1Char('.'))
            return path.mid(dot);
    }
    return QString();
}

DropKind classifyDrop(const QString& path) {
    const QString extension = pathExtension(path);
    if (extension.isEmpty())
        return DropKind::Directory;
    if (videoExtensions().contains(extension))  // exact, with case
        return DropKind::Video;
    return DropKind::Ignored;
}
