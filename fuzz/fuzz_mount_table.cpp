// The mount table as the removable-drive helpers read it (the format of /proc/self/mounts), and
// the drive check over the partitions read from it.
//
// Promise checked: every partition read, written back the way the kernel writes it (blanks,
// tabs, line feeds and backslashes as octal escapes), reads back as itself.
#include "FuzzSupport.h"

#include "benchlib/RemovableDrives.h"

namespace {

class ParsedMounts : public MountTable {
public:
    explicit ParsedMounts(QList<DiskPartition> partitions) : m_partitions(std::move(partitions)) {}
    QList<DiskPartition> partitions() const override { return m_partitions; }

private:
    QList<DiskPartition> m_partitions;
};

QByteArray kernelEscaped(const QString& field) {
    QByteArray out;
    for (const char c : field.toLocal8Bit()) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\\')
            out += '\\' + QByteArray::number(quint8(c), 8).rightJustified(3, '0');
        else
            out += c;
    }
    return out;
}

bool samePartition(const DiskPartition& a, const DiskPartition& b) {
    return a.mountpoint == b.mountpoint && a.fstype == b.fstype && a.opts == b.opts;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::quietDiagnostics();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray table = fuzz::bytes(data, size);
    const QList<DiskPartition> plain = parseMountTable(table);
    for (const DiskPartition& p : plain) {
        FUZZ_CHECK(!p.mountpoint.isEmpty() && !p.fstype.isEmpty() && !p.opts.isEmpty());
        const QByteArray line = "/dev/sdz1 " + kernelEscaped(p.mountpoint) + ' ' +
                                kernelEscaped(p.fstype) + ' ' + kernelEscaped(p.opts) + " 0 0\n";
        const QList<DiskPartition> again = parseMountTable(line);
        FUZZ_CHECK(again.size() == 1 && samePartition(again.first(), p));
    }

    const ParsedMounts mounts(plain);
    for (const DiskPartition& p : plain)
        (void)CheckRemovableConnected(p.mountpoint, &mounts);
    return 0;
}
