// The command line of the command-line converter, vidlet-convert: what it is asked to do, read
// without touching any file, and the output profile that the choices give (the window's start
// profile, then a settings file, then the options).
//
//   vidlet-convert [options] INPUT...
//   vidlet-convert inspect FILE.rvf [--model M] [--bits 8|16] [--no-audio]
//                  [--frame N --png OUT.png] [--wav OUT.wav]
//   vidlet-convert preview INPUT [--model M] [--scaling S] [--at TIME] [--scale 2]
//                  [--format rvf --bits 8|16] (--png OUT.png | --sheet OUT.png)
//
// Options may come before, between and after the inputs; "--" ends them. A value follows its
// option as the next argument or after "=" (--model=nano; -o PATH or -oPATH). When an option is
// given twice the last one counts. Every mistake is reported as one message for the user, and
// the program ends with exit status 2 for it.
//
// The options are one table (commandLineOptions()): the parser, --help, the manual page made
// from --help and the bash completion all read it, so an option is added in one place.
#pragma once

#include "convert/BatchItems.h"
#include "profile/VideoOutputSettings.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace batch {

// Exit statuses of the program.
namespace ExitStatus {
constexpr int Success = 0;
constexpr int Failure = 1;  // a file did not convert, an RVF file is not whole, ...
constexpr int Usage = 2;    // bad usage: nothing was done
// Ended by a signal: 128 + the signal number (130 for Ctrl+C), as shells report it.
}  // namespace ExitStatus

enum class Command { Convert, Inspect, Preview, Help, Version };

// What the options chose for the profile; an empty value keeps what the settings file (or the
// start profile) has.
struct ProfileChoices {
    std::optional<int> tvType;
    std::optional<int> outputFormat;
    std::optional<int> scalingMode;
    std::optional<int> normalize;  // 1 or 0
    std::optional<int> bitDepth;   // RVF only: 8 or 16
    std::optional<int> audio;      // RVF only: 0 (--no-audio)
    QString settingsFile;          // empty: none
};

struct ConvertOptions {
    ProfileChoices choices;
    QStringList inputs;  // as given
    QString output;      // -o; empty: the current directory
    int jobs = 0;        // conversions at once; 0: one per core
    bool quiet = false;
    bool overwrite = false;
    TimeRange range;
    bool dryRun = false;             // probe and plan, write nothing
    std::optional<qint64> fitBytes;  // --fit: the space the outputs must fit in
};

struct PreviewOptions {
    ProfileChoices choices;
    QString input;
    std::optional<double> at;  // seconds; empty: the middle, as the window takes it
    int scale = 1;             // 2: the window's own picture, twice the device's size
    QString png;               // one picture; empty: none
    QString sheet;             // the three scaling modes side by side; empty: none
};

struct InspectOptions {
    QString file;
    int tvType = TVType::Plus;
    int bits = 16;
    bool audio = true;
    qint64 frame = 0;  // the frame --png writes, counted from 0
    QString png;       // empty: no picture
    QString wav;       // empty: no sound
};

struct CommandLine {
    Command command = Command::Convert;
    ConvertOptions convert;
    InspectOptions inspect;
    PreviewOptions preview;
    QString error;  // why the command line is wrong; empty when it is right

    bool ok() const { return error.isEmpty(); }
};

// Reads the arguments after the program's name. --help and --version win over everything else
// before a "--".
CommandLine parseCommandLine(const QStringList& arguments);
// The same from the arguments as the system passed them. One that is not valid UTF-8 is bad
// usage, named as it is: as text it would become another name (U+FFFD in place of each bad
// byte), which opens no file and creates new ones.
CommandLine parseRawCommandLine(const QList<QByteArray>& arguments);

// Which command an option belongs to; Any: every one (--help, --version).
enum class Scope { Convert, Inspect, Preview, Any };

// What the bash completion offers as an option's value.
enum class ValueCompletion {
    None,   // nothing to offer (a number)
    Words,  // one of `words`
    Files,  // file names; with `fileExtension` only those ending in it (and directories)
};

struct CommandLineOption {
    Scope scope = Scope::Convert;
    QStringList names;  // without dashes, a one-letter name first: {"o", "output"}
    QString valueName;  // "PATH", "plus|nano|builder"; empty for an option without a value
    QString help;       // its description in --help; a "\n" starts a continuation line
    ValueCompletion completion = ValueCompletion::None;
    QStringList words;  // the values ValueCompletion::Words offers
    QString fileExtension;
    // A conversion option that preview takes too (the profile's choices).
    bool alsoPreview = false;
    // One example of its use, shown under its description in --help: "--model nano". Empty for
    // an option that is used alone, whose example would be its own name.
    QString example;
    // Takes the option into the command line. `spelled` is the option as written ("-o",
    // "--output"); returns the message for a wrong value, or an empty text.
    std::function<QString(CommandLine& line, const QString& spelled, const QString& value)> apply;
};

// Every option, in the order --help shows them.
const std::vector<CommandLineOption>& commandLineOptions();
// Whether the command of `scope` takes the option.
bool optionInScope(const CommandLineOption& option, Scope scope);

// A time: seconds ("90", "2.5") or hours, minutes and seconds ("1:02:03", "01:02:03.25";
// also minutes and seconds, "2:30"); minutes and seconds below 60 after a colon. Nothing for
// anything else, a negative time included.
std::optional<double> parseTimeText(const QString& text);
// A size in bytes: a whole or decimal number with K, M or G (powers of 1024, in either case,
// "B" after it allowed: "4G", "3900M", "750000KB", "1.5G") or without (bytes). Nothing for
// anything else, 0 and sizes beyond 2^62 bytes included.
std::optional<qint64> parseSizeText(const QString& text);

// An option's name with its dashes: "-o", "--output".
QString spelledOption(const QString& name);

// The text of --help and of --version.
QString helpText();
QString versionText();

// The model's name as the window's list shows it ("Vidlet Plus"), or the code as a number.
QString modelLabel(int tvType);
// "AVI", "RVF", "MP4", or the code as a number.
QString formatLabel(int outputFormat);

struct ProfileChoice {
    ProfileSnapshot profile;
    QString error;  // a usage error; empty when the profile can be converted with

    bool ok() const { return error.isEmpty(); }
};

// The start profile, then the settings file (read and imported by the window's rules, then
// recomputed), then the options, then recomputed. Refused, as usage errors: a settings file that
// cannot be read or that the window would not import whole, a TV type, format, scaling mode,
// normalisation or audio code outside its table, a pixel depth other than 8 and 16, Vidlet
// Builder with MP4, and --bits or --no-audio with a format other than RVF.
ProfileChoice chooseProfile(const ProfileChoices& choices);

}  // namespace batch
