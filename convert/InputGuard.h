// The input files of a conversion, known by what they are on disk rather than by how their
// names are written, so that no output of the conversion is written over any of them: not its
// own input, and in a directory conversion not another input still waiting for its turn.
#pragma once

#include "common/FileIdentity.h"

#include <QSet>
#include <QString>
#include <QStringList>

namespace conversion {

class InputGuard {
public:
    explicit InputGuard(const QStringList& inputs);

    // True when `path` exists and is one of the inputs: the same canonical path (case as the
    // file system compares it), or the same file identity (volume and file number), so a hard
    // link counts too. A path that does not exist yet names no input.
    bool protects(const QString& path) const;

private:
    static QString canonicalKey(const QString& path);

    QSet<QString> m_canonical;
    QSet<FileIdentity> m_nodes;
};

}  // namespace conversion
