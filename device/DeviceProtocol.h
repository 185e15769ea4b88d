// The Vidlet settings protocol as texts: the option keys, the set and get commands, the rules
// that find and read the device's reply to a get command, and the mapping between the device's
// seven volume steps and the 0 to 100 volume scale.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace DeviceProtocol {

// The keys asked for when a device connects, in the order they are asked. "static" is not among
// them: the device is never asked for it.
const QStringList& readBackKeys();

inline const QString volumeKey = QStringLiteral("volume");
inline constexpr int maxVolume = 6;
// How many lines may come in answer to one get command before the reply counts as missing.
inline constexpr int linesPerReply = 10;

// "{SET: key=value}" and "{GET: key}".
QString setCommand(const QString& key, const QString& value);
QString getCommand(const QString& key);
// The value word of an on/off option: any value other than 0 is on.
QString onOffText(int value);

// The device volume for a scale value: the nearest step, a value halfway between two steps
// going up.
int deviceVolume(double scale);
// The scale position of a device volume (3 gives 50).
double scaleForVolume(double volume);

// What the lines read after one get command yielded.
struct OptionReply {
    enum class Kind {
        Missing,    // none of the lines was the reply
        Value,      // the reply, with its value text
        Malformed,  // the reply, but it cannot be read; `problem` says why
    };
    Kind kind = Kind::Missing;
    QString line;       // the reply line, decoded, with its line end
    QString valueText;  // Value: between the first colon and the line's last three characters
    QString problem;    // Malformed, and any line that was skipped because it was not UTF-8
};

// One line read from the device, judged as the reply for `key`: Missing when the line does not
// contain the quoted key. A line that is not UTF-8 is Malformed when its bytes hold the quoted
// key and Missing (with `problem` set) otherwise.
OptionReply judgeLine(const QString& key, const QByteArray& line);

// Reads up to linesPerReply lines with `readLine` and returns at the first reply. Lines that
// are not the reply are discarded; `skipped` (if given) hears of every one that was not UTF-8.
OptionReply readReply(const QString& key, const std::function<QByteArray()>& readLine,
                      const std::function<void(const QString&)>& skipped = {});

// The on/off state a value text stands for: on only for exactly "true".
bool isOn(const QString& valueText);
// The device volume a value text stands for: a finite real number, blanks around it allowed.
std::optional<double> volumeFromText(const QString& valueText);

}  // namespace DeviceProtocol
