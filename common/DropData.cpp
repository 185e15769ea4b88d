/*
 * Turns dropped paths into one text, takes that text apart again and sorts a path by its ending
 * alone, without looking at the disk. dropPath reads the whole text as one path, while dropItems
 * splits it into its items. classifyDrop expects the path with its braces already off, since a
 * closing brace would become part of the extension.
 */
#include "common/DropData.h"

#include "common/DirectoryScan.h"

namespace {
bool isSeparator(QChar c) {
#ifdef Q_OS_WIN
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
#else
    return c == QLatin1Char('/');
#endif
}

bool needsBraces(const QString& path) {
    // An empty path becomes "{}", which dropItems still returns as an item; bare blanks would be
    // skipped.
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

QStringList dropItems(const QString& data) {
    QStringList items;
    qsizetype i = 0;
    while (i < data.size()) {
        if (data.at(i).isSpace()) {
            ++i;
            continue;
        }
        qsizetype end = i;
        if (data.at(i) == QLatin1Char('{')) {
            // For "{a b} c" end is 4, the item is "a b" and the scan resumes at 5. Without a
            // closing brace the rest of the text is the item.
            end = data.indexOf(QLatin1Char('}'), i + 1);
            if (end < 0)
                end = data.size();
            items.push_back(data.mid(i + 1, end - i - 1));
            i = end + 1;
            continue;
        }
        while (end < data.size() && !data.at(end).isSpace())
            ++end;
        items.push_back(data.mid(i, end - i));
        i = end;
    }
    return items;
}

QString dropPath(const QString& data) {
    if (data.startsWith(QLatin1Char('{')))
        return data.mid(1, data.size() - 2);
    return data;
}

QString lastPathComponent(const QString& path) {
    qsizetype start = path.size();
    // A trailing separator leaves an empty component, so "clips.old/" has no extension and
    // classifies as a directory.
    while (start > 0 && !isSeparator(path.at(start - 1)))
        --start;
    return path.mid(start);
}

QString pathExtension(const QString& path) {
    const QString name = lastPathComponent(path);
    // "a.tar.gz" gives ".gz"; "..gif" and a name without a dot (-1) give nothing.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Leading dots of the component are part of the name, not an extension.
    for (qsizetype i = 0; i < dot; ++i) {
        if (name.at(i) != QLatin1Char('.'))
            return name.mid(dot);
    }
    return QString();
}

DropKind classifyDrop(const QString& path) {
    const QString extension = pathExtension(path);
    if (extension.isEmpty())
        return DropKind::Directory;
    // Unlike hasVideoEnding, this ignores "clip.MP4".
    if (videoExtensions().contains(extension))  // exact, with case
        return DropKind::Video;
    return DropKind::Ignored;
}

QString dropNote(qsizetype items, DropKind kind, const QString& extension) {
    // Tested first, because several joined paths have no meaningful common extension.
    if (items > 1)
        return QStringLiteral("Only one file can be dropped at a time (%1 were dropped)")
            .arg(items);
    if (kind == DropKind::Ignored)
        return QStringLiteral("Not opened: %1 is not one of the accepted extensions (%2)")
            .arg(extension, videoExtensions().join(QStringLiteral(" ")));
    return QString();
}
