// Placeholder of the Windows serial layer until the program's own Win32 port is in: a port that
// never opens, so that the device tab reports the port as unavailable rather than failing to
// build.
#include "common/SerialPort.h"

namespace {

class UnavailablePort final : public SerialPort {
public:
    bool open(const QString& name, const SerialSettings&) override {
        m_name = name;
        return false;
    }
    bool isOpen() const override { return false; }
    QString portName() const override { return m_name; }
    QString errorString() const override {
        return QStringLiteral("Serial ports are not available in this build");
    }
    bool write(const QByteArray&) override { return false; }
    qint64 bytesToWrite() const override { return 0; }
    Wait waitForWritten(int) override { return Wait::Failed; }
    QByteArray readAvailable(qint64) override { return {}; }
    Wait waitForReadable(int) override { return Wait::Failed; }
    void discardOutput() override {}
    void close() override {}

private:
    QString m_name;
};

}  // namespace

std::unique_ptr<SerialPort> makeSerialPort() {
    return std::make_unique<UnavailablePort>();
}
