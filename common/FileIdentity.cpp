/*
 * Hashes file identities, makes comparison keys for names and joins Windows' split file index.
 */
#include "common/FileIdentity.h"

#include <QHashFunctions>

size_t qHash(const FileIdentity& identity, size_t seed) noexcept {
    return qHashMulti(seed, identity.volume, identity.index);
}

QString fileNameKey(const QString& path, Qt::CaseSensitivity names) {
    return names == Qt::CaseInsensitive ? path.toCaseFolded() : path;
}

FileIdentity windowsFileIdentity(quint32 volumeSerial, quint32 indexHigh, quint32 indexLow) {
    // Widened before the shift, or the high half would be lost: halves 1 and 2 give 4294967298.
    return FileIdentity{volumeSerial, (quint64(indexHigh) << 32) | indexLow};
}
