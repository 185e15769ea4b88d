#include "benchlib/DiskPartitions.h"

namespace {

// Undoes the octal escapes of the kernel's mount table ("\040" for a space).
QByteArray unescapeMountField(const QByteArray& field) {
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' &&
            field[i + 1] <= '3' && field[i + 2] >= '0' && field[i + 2] <= '7' &&
            field[i + 3] >= '0' && field[i + 3] <= '7') {
            out.append(char(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) |
                            (field[i + 3] - '0')));
            i += 3;
        } else {
            out.append(field[i]);
        }
    }
    return out;
}

// The blank-separated fields of a mount table line. Only blanks and tabs separate them: the
// kernel escapes those (and line feeds and backslashes) inside a field, but writes every other
// character as it is, so a mount point may hold a carriage return or a vertical tab.
QList<QByteArray> mountFields(const QByteArray& line) {
    QList<QByteArray> fields;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= line.size(); ++i) {
        const bool separator = i == line.size() || line[i] == ' ' || line[i] == '\t';
        if (!separator && start < 0) {
            start = i;
        } else if (separator && start >= 0) {
            fields.push_back(line.mid(start, i - start));
            start = -1;
        }
    }
    return fields;
}

}  // namespace

QList<DiskPartition> parseMountTable(const QByteArray& text) {
    QList<DiskPartition> result;
    for (const QByteArray& line : text.split('\n')) {
        const QList<QByteArray> fields = mountFields(line);
        if (fields.size() < 4)
            continue;
        DiskPartition p;
        p.mountpoint = QString::fromLocal8Bit(unescapeMountField(fields[1]));
        p.fstype = QString::fromLocal8Bit(unescapeMountField(fields[2]));
        p.opts = QString::fromLocal8Bit(unescapeMountField(fields[3]));
        result.push_back(p);
    }
    return result;
}
