/*
 * Turns command-line arguments into a CommandLine, and the choices in it into a profile ready for
 * converting. One table of options feeds the parser, the help text and the functions that store
 * each value, so an option is described in a single place. Parsing looks for help or version
 * first, then picks the command, lets QCommandLineParser split the words and applies the options
 * in the order given, stopping at the first error. The profile is built in layers: start codes,
 * then the settings file, then the command line's choices, with the derived values computed again
 * after each layer.
 */
#include "convert/BatchOptions.h"

#include "common/BuildInfo.h"
#include "profile/SettingsFile.h"

#include <QCommandLineParser>

#include <limits>
#include <map>

namespace batch {

// The parsing, the error messages and the help all read these tables. Their length of 3 is part of
// the helpers' parameter types, and namesText() spells out three places, so a fourth name means
// changing the helpers too.
const NamedCode modelNames[3] = {
    {"plus", TVType::Plus}, {"nano", TVType::Nano}, {"builder", TVType::Builder}};
const NamedCode formatNames[3] = {
    {"avi", OutputFormat::AVI}, {"rvf", OutputFormat::RVF}, {"mp4", OutputFormat::MP4}};
const NamedCode scalingNames[3] = {
    {"contain", ScalingMode::Contain}, {"cover", ScalingMode::Cover}, {"fill", ScalingMode::Fill}};

namespace {

constexpr int kMaxJobs = 256;

// For modelNames this gives "plus, nano or builder", the middle of a message such as "--model must
// be plus, nano or builder, not 'x'".
QString namesText(const NamedCode (&table)[3]) {
    return QStringLiteral("%1, %2 or %3")
        .arg(QLatin1String(table[0].name), QLatin1String(table[1].name),
             QLatin1String(table[2].name));
}

std::optional<int> codeOfName(const NamedCode (&table)[3], const QString& name) {
    for (const NamedCode& entry : table) {
        if (name.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0)
            return entry.code;
    }
    // No match is left to the caller to report, as only the caller knows how the option was
    // spelled.
    return std::nullopt;
}

// Accepts a decimal number from min to max, both included. With 1 to 256, "007" gives 7, while
// "+7", "0" and "257" give nothing.
std::optional<qint64> wholeNumber(const QString& text, qint64 min, qint64 max) {
    bool ok = false;
    // Digits only: no sign, blanks or "0x".
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    // An empty text passes the loop above and fails here, as does a number too large for qint64:
    // both leave ok false.
    const qint64 v = text.toLongLong(&ok);
    if (!ok || v < min || v > max)
        return std::nullopt;
    return v;
}

// --help (-h) or --version anywhere before a "--", even where it would be an option's value.
std::optional<Command> helpOrVersion(const QStringList& args) {
    // The first match wins, so "--version --help" shows the version. Whole arguments are compared,
    // so "--help=x" is not caught here and goes on to the parser.
    for (const QString& arg : args) {
        if (arg == u"--")
            break;
        if (arg == u"--help" || arg == u"-h")
            return Command::Help;
        if (arg == u"--version")
            return Command::Version;
    }
    return std::nullopt;
}

QString listValueError(const QString& option, const NamedCode (&table)[3], const QString& value) {
    return QStringLiteral("%1 must be %2, not '%3'").arg(option, namesText(table), value);
}

QStringList namesOf(const NamedCode (&table)[3]) {
    QStringList names;
    for (const NamedCode& entry : table)
        names << QLatin1String(entry.name);
    return names;
}

using C = CommandLine;
using Apply = std::function<QString(C& line, const QString& spelled, const QString& value)>;

// The table's kinds of entry.
CommandLineOption valueOption(Scope scope, QStringList names, const QString& valueName,
                              const char* help, Apply apply) {
    // An empty valueName is what makes an option a flag: QCommandLineOption then expects no value,
    // parseCommandLine() passes an empty one to apply, and the help shows the names alone.
    CommandLineOption option;
    option.scope = scope;
    option.names = std::move(names);
    option.valueName = valueName;
    option.help = QLatin1String(help);
    option.apply = std::move(apply);
    return option;
}

CommandLineOption flagOption(Scope scope, const char* name, const char* help,
                             std::function<void(C&)> set) {
    return valueOption(scope, {QLatin1String(name)}, QString(), help,
                       [set](C& line, const QString&, const QString&) {
                           set(line);
                           // An empty text from apply means success; parseCommandLine() takes any
                           // other text as the error and stops.
                           return QString();
                       });
}

// One of a list's names, in any case.
CommandLineOption listOption(Scope scope, const char* name, const NamedCode (&table)[3],
                             const char* help, std::function<void(C&, int)> set) {
    // The closure keeps a reference to the table, not a copy, so the table passed in must live as
    // long as the options do. The name tables at the top of the file do.
    CommandLineOption option =
        valueOption(scope, {QLatin1String(name)}, namesOf(table).join(u'|'), help,
                    [&table, set](C& line, const QString& spelled, const QString& value) {
                        const std::optional<int> code = codeOfName(table, value);
                        if (!code)
                            return listValueError(spelled, table, value);
                        set(line, *code);
                        return QString();
                    });
    option.completion = ValueCompletion::Words;
    option.words = namesOf(table);
    return option;
}

// A file name, taken as given; `extension` narrows what the completion offers.
CommandLineOption fileOption(Scope scope, QStringList names, const char* valueName,
                             const char* extension, const char* help,
                             std::function<void(C&, const QString&)> set) {
    // The name is stored without a look at the file. A settings file that cannot be read, for
    // example, comes to light only in chooseProfile().
    CommandLineOption option = valueOption(scope, std::move(names), QLatin1String(valueName), help,
                                           [set](C& line, const QString&, const QString& value) {
                                               set(line, value);
                                               return QString();
                                           });
    option.completion = ValueCompletion::Files;
    option.fileExtension = QLatin1String(extension);
    return option;
}

std::vector<CommandLineOption> makeOptions() {
    const auto S = [](const char* text) { return QString::fromLatin1(text); };
    CommandLineOption bits =
        valueOption(Scope::Inspect, {S("bits")}, S("8|16"), "its pixel depth (default: 16)",
                    [](C& l, const QString&, const QString& value) {
                        // The exact texts are compared, so "08" is refused, and toInt() below
                        // cannot fail.
                        if (value != u"8" && value != u"16")
                            return QStringLiteral("--bits must be 8 or 16, not '%1'").arg(value);
                        l.inspect.bits = value.toInt();
                        return QString();
                    });
    bits.completion = ValueCompletion::Words;
    bits.words = QStringList{S("8"), S("16")};

    // The help lists the options in this order. "model" stands here twice, once for each command,
    // which works because parseCommandLine() registers the options of one command at a time.
    // --normalize and --no-normalize write the same field, so the later one on the line wins.
    return {
        listOption(Scope::Convert, "model", modelNames, "the Vidlet model (default: plus)",
                   [](C& l, int code) { l.convert.choices.tvType = code; }),
        listOption(Scope::Convert, "format", formatNames,
                   "the output format (default: avi); Vidlet Builder\nplays avi and rvf only",
                   [](C& l, int code) { l.convert.choices.outputFormat = code; }),
        listOption(Scope::Convert, "scaling", scalingNames,
                   "how the picture fits the screen (default: contain)",
                   [](C& l, int code) { l.convert.choices.scalingMode = code; }),
        flagOption(Scope::Convert, "normalize",
                   "raise each video's sound to just below full scale\n(default: on)",
                   [](C& l) { l.convert.choices.normalize = 1; }),
        flagOption(Scope::Convert, "no-normalize", "keep each video's sound level as it is",
                   [](C& l) { l.convert.choices.normalize = 0; }),
        fileOption(Scope::Convert, {S("settings")}, "FILE.json", "json",
                   "a settings file exported by the window; the options\nabove win over it",
                   [](C& l, const QString& v) { l.convert.choices.settingsFile = v; }),
        fileOption(Scope::Convert, {S("o"), S("output")}, "PATH", "",
                   "the output file when there is one input file, else\nthe output directory "
                   "(default: the current directory)",
                   [](C& l, const QString& v) { l.convert.output = v; }),
        valueOption(Scope::Convert, {S("jobs")}, S("N"),
                    "conversions at once (default: the number of cores)",
                    [](C& l, const QString&, const QString& value) {
                        const std::optional<qint64> n = wholeNumber(value, 1, kMaxJobs);
                        if (!n)
                            return QStringLiteral(
                                       "--jobs must be a whole number from 1 to %1, not '%2'")
                                .arg(kMaxJobs)
                                .arg(value);
                        // The range check has kept the number at 256 or less, so the narrowing to
                        // int loses nothing.
                        l.convert.jobs = int(*n);
                        return QString();
                    }),
        flagOption(Scope::Convert, "overwrite",
                   "let inputs with the same name write one output file,\nthe later input last",
                   [](C& l) { l.convert.overwrite = true; }),
        flagOption(Scope::Convert, "quiet", "no progress and no summary; failures are still shown",
                   [](C& l) { l.convert.quiet = true; }),
        // Read before everything else (helpOrVersion), so they have nothing to apply.
        valueOption(Scope::Any, {S("h"), S("help")}, QString(), "this text", nullptr),
        valueOption(Scope::Any, {S("version")}, QString(), "the version", nullptr),

        listOption(Scope::Inspect, "model", modelNames,
                   "the model it was written for (default: plus)",
                   [](C& l, int code) { l.inspect.tvType = code; }),
        bits,
        flagOption(Scope::Inspect, "no-audio", "it has no audio blocks",
                   [](C& l) { l.inspect.audio = false; }),
        valueOption(Scope::Inspect, {S("frame")}, S("N"),
                    "the frame --png writes (the first is 0; default: 0)",
                    [](C& l, const QString&, const QString& value) {
                        // The upper limit is the type's own, so any number that fits passes.
                        // Whether the file has such a frame is not known at this point.
                        const std::optional<qint64> n =
                            wholeNumber(value, 0, std::numeric_limits<qint64>::max());
                        if (!n)
                            return QStringLiteral(
                                       "--frame must be a frame number from 0 on, not '%1'")
                                .arg(value);
                        l.inspect.frame = *n;
                        return QString();
                    }),
        fileOption(Scope::Inspect, {S("png")}, "OUT.png", "png",
                   "writes the frame as a PNG picture at the model's\nresolution",
                   [](C& l, const QString& v) { l.inspect.png = v; }),
        fileOption(Scope::Inspect, {S("wav")}, "OUT.wav", "wav",
                   "writes the audio as 16-bit PCM at 30720 Hz",
                   [](C& l, const QString& v) { l.inspect.wav = v; }),
    };
}

// Options of scope Any belong to both commands, so the parser knows --help and --version for
// inspect as well.
bool inScope(const CommandLineOption& option, Scope scope) {
    return option.scope == scope || option.scope == Scope::Any;
}

// Names are compared without their dashes, and any of an option's names finds it: "o" and "output"
// give the same entry. The result points into the options table and is null for an unknown name.
const CommandLineOption* optionNamed(const std::vector<const CommandLineOption*>& options,
                                     const QString& name) {
    for (const CommandLineOption* option : options) {
        if (option->names.contains(name))
            return option;
    }
    return nullptr;
}

// An option without a value written with one ("--quiet=yes"), before a "--": QCommandLineParser
// refuses it without saying which it was.
QString flagGivenAValue(const QStringList& args,
                        const std::vector<const CommandLineOption*>& options) {
    for (const QString& arg : args) {
        if (arg == u"--")
            break;
        if (!arg.startsWith(u"--") || !arg.contains(u'='))
            continue;
        // "--quiet=yes" becomes "quiet=yes" and then "quiet", the text before the first "=".
        // "--output=a=b" gives "output", which takes a value and is passed over.
        const QString name = arg.mid(2).section(u'=', 0, 0);
        const CommandLineOption* option = optionNamed(options, name);
        if (option && option->valueName.isEmpty())
            return spelledOption(name);
    }
    return QString();
}

}  // namespace

const std::vector<CommandLineOption>& commandLineOptions() {
    // Built on the first call and unchanged afterwards, so pointers to its entries, such as those
    // parseCommandLine() collects, stay valid.
    static const std::vector<CommandLineOption> table = makeOptions();
    return table;
}

QString spelledOption(const QString& name) {
    // A name of one character gets one dash, a longer one two: "o" gives "-o", "output" gives
    // "--output".
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

// The order of the checks decides which message the user sees. An unknown option comes first, then
// a flag given a value, then a missing, empty or refused value; the parser's own general text is
// used only when none of these applies.
CommandLine parseCommandLine(const QStringList& arguments) {
    CommandLine result;
    // Answered before anything is checked, so "--model x --help" shows the help instead of an
    // error about the model.
    if (const std::optional<Command> command = helpOrVersion(arguments)) {
        result.command = *command;
        return result;
    }

    // Only the first word can name the command. In "-- inspect" or "--quiet inspect" the word is
    // an ordinary input.
    const bool inspect = !arguments.isEmpty() && arguments.first() == u"inspect";
    result.command = inspect ? Command::Inspect : Command::Convert;
    const Scope scope = inspect ? Scope::Inspect : Scope::Convert;
    const QStringList args = inspect ? arguments.mid(1) : arguments;
    // Options applied before the error stay in the result, so its other fields mean nothing once
    // error is set.
    const auto fail = [&](const QString& message) {
        result.error = message;
        return result;
    };

    QCommandLineParser parser;
    std::vector<const CommandLineOption*> options;
    // Registering one command's options keeps the two "model" entries from clashing in the parser.
    // It also makes an option of the other command an unknown one, so "--png" without inspect is
    // refused.
    for (const CommandLineOption& option : commandLineOptions()) {
        if (!inScope(option, scope))
            continue;
        parser.addOption(QCommandLineOption(option.names, option.help, option.valueName));
        options.push_back(&option);
    }
    // The parser's list starts with the program's name.
    const bool parsed = parser.parse(QStringList{QStringLiteral("vidlet-convert")} + args);
    // With several unknown options only the first is named.
    if (!parsed && !parser.unknownOptionNames().isEmpty()) {
        const QString name = spelledOption(parser.unknownOptionNames().constFirst());
        return fail(inspect ? QStringLiteral("unknown option %1 for inspect").arg(name)
                            : QStringLiteral("unknown option %1").arg(name));
    }
    // The flag counts only after a failed parse. In "--output --quiet=yes" the second word is the
    // value of the first, the parse succeeds, and nothing is wrong.
    if (const QString flag = flagGivenAValue(args, options); !parsed && !flag.isEmpty())
        return fail(QStringLiteral("%1 takes no value").arg(flag));

    // The options in the order given, each with its own value: the last one counts.
    std::map<const CommandLineOption*, qsizetype> seen;
    for (const QString& name : parser.optionNames()) {
        // Not null here: unknown names have ended the parse above, and the parser was given only
        // names from these options.
        const CommandLineOption* option = optionNamed(options, name);
        const QString spelled = spelledOption(name);
        // Counts how often the option has come up, under whichever name, to find its value. For
        // "-o a --output b" the parser keeps the values a and b for both names; the first pass
        // takes index 0, the second index 1, and b is stored last.
        const qsizetype index = seen[option]++;
        QString value;
        if (!option->valueName.isEmpty()) {
            // The parser keeps no value for an option that ends the line.
            const QStringList values = parser.values(option->names.constFirst());
            // In "--jobs 2 --jobs" the second round has index 1 with a single value kept, so the
            // message names --jobs.
            if (index >= values.size())
                return fail(QStringLiteral("%1 needs a value").arg(spelled));
            value = values[index];
            // "--output=" ends here, as does an empty argument after "--output".
            if (value.isEmpty())
                return fail(QStringLiteral("%1 needs a value, not an empty text").arg(spelled));
        }
        // --help and --version have no function, and calling an empty std::function throws. They
        // can still get here in a form helpOrVersion() does not match, such as "-hh".
        if (option->apply) {
            const QString error = option->apply(result, spelled, value);
            if (!error.isEmpty())
                return fail(error);
        }
    }
    // Left until after the loop, so that the messages naming the option come before the parser's
    // general one.
    if (!parsed)
        return fail(parser.errorText());

    const QStringList positionals = parser.positionalArguments();
    // An unset variable in a script; taken as a path it would be the current directory.
    if (positionals.contains(QString()))
        return fail(inspect ? QStringLiteral("the RVF file name is an empty text")
                            : QStringLiteral("an input is an empty text: name video files or "
                                             "directories to convert"));
    if (inspect) {
        if (positionals.isEmpty())
            return fail(QStringLiteral("inspect needs an RVF file"));
        if (positionals.size() > 1)
            return fail(
                QStringLiteral("inspect takes one RVF file, not %1").arg(positionals.size()));
        result.inspect.file = positionals.first();
        // The parser is asked whether the option was given, because the stored number cannot tell
        // "--frame 0" from the default of 0.
        if (parser.isSet(QStringLiteral("frame")) && result.inspect.png.isEmpty())
            return fail(QStringLiteral("--frame needs --png OUT.png to write the frame to"));
        return result;
    }
    if (positionals.isEmpty())
        return fail(QStringLiteral("no input given: name video files or directories to convert"));
    // The inputs are passed on as written; whether they exist is not checked here.
    result.convert.inputs = positionals;
    return result;
}

namespace {

// "  -o, --output PATH             the output file ...", continuation lines under the text.
// --help and --version are shown once, with the conversion's options.
QString optionLines(Scope scope) {
    // The help texts start after this many characters. "  --scaling contain|cover|fill " is 31
    // long and still fits; a left part of more than 32 gets a line of its own, with the text below
    // it.
    constexpr int kColumn = 32;
    QString text;
    for (const CommandLineOption& option : commandLineOptions()) {
        if (option.scope != scope && !(scope == Scope::Convert && option.scope == Scope::Any))
            continue;
        QStringList names;
        for (const QString& name : option.names)
            names << spelledOption(name);
        QString left = QStringLiteral("  ") + names.join(QStringLiteral(", "));
        if (!option.valueName.isEmpty())
            left += u' ' + option.valueName;
        // Counted in the width, this blank keeps a gap before the text even when the left part
        // fills the column exactly.
        left += u' ';
        const QStringList help = option.help.split(u'\n');
        if (left.size() > kColumn)
            text += left + u'\n' + QString(kColumn, u' ');
        else
            text += left.leftJustified(kColumn);
        // A line break in an option's help becomes a break followed by 32 blanks, which lines the
        // next part up under the first.
        text += help.join(u'\n' + QString(kColumn, u' ')) + u'\n';
    }
    return text;
}

}  // namespace

// Only the option lines come from the table. The text around them is fixed, so a change to the
// accepted file types, the output names or the exit statuses has to be made here as well.
QString helpText() {
    return QStringLiteral(
               "Usage: vidlet-convert [options] INPUT...\n"
               "  or:  vidlet-convert inspect FILE.rvf [inspect options]\n"
               "\n"
               "Converts videos for the Vidlet TV sets exactly as the Vidlet Converter window "
               "does.\n"
               "Each INPUT is a video file or a directory; a directory's whole tree is searched "
               "for\n"
               ".mp4, .mov, .mpg, .mpeg, .avi and .gif files (in any case).\n"
               "\n"
               "Options:\n") +
           optionLines(Scope::Convert) +
           QStringLiteral(
               "\n"
               "Each output is named after its input with the format's extension: clip.mpeg "
               "becomes\n"
               "clip.avi. An existing output file is replaced; an input file is never written "
               "over.\n"
               "FFmpeg is taken from the installed resource folder, else from the build's, "
               "else from\n"
               "PATH; never from the current directory.\n"
               "\n"
               "Inspect options (an RVF file does not say how it was written):\n") +
           optionLines(Scope::Inspect) +
           QStringLiteral(
               "\n"
               "Exit status: 0 when every file converted (inspect: the file is a whole number "
               "of\n"
               "records), 1 when one did not, 2 for bad usage, 128 + the signal's number when\n"
               "interrupted (130 for Ctrl+C). A file is converted only when its output is whole\n"
               "as far as FFmpeg produced it and every FFmpeg run ended normally.\n");
}

QString versionText() {
    return QStringLiteral("vidlet-convert %1\n").arg(programVersion());
}

// Gives the label from TVTypes, not the name typed on the command line. A code without an entry
// comes back as its digits, so a message still shows something.
QString modelLabel(int tvType) {
    for (const CodeLabel& entry : TVTypes) {
        if (entry.code == tvType)
            return QLatin1String(entry.label);
    }
    return QString::number(tvType);
}

// The option's name in capitals serves as the label: "avi" gives "AVI". An unknown code gives its
// digits.
QString formatLabel(int outputFormat) {
    for (const NamedCode& entry : formatNames) {
        if (entry.code == outputFormat)
            return QString::fromLatin1(entry.name).toUpper();
    }
    return QString::number(outputFormat);
}

// Callers must test the result for an error before using its profile: the early returns leave the
// profile unfilled, and the last check sets an error beside a filled one.
ProfileChoice chooseProfile(const ProfileChoices& choices) {
    ProfileChoice result;
    // The window's start profile, derived values computed.
    VideoOutputSettingsClass profile;
    setStartCodes(profile);
    profile.calculateVideoData();

    if (!choices.settingsFile.isEmpty()) {
        const QString& path = choices.settingsFile;
        const SettingsFileRead read = readSettingsFile(path);
        if (!read.ok()) {
            result.error =
                QStringLiteral("cannot read the settings file %1: %2").arg(path, read.problem);
            return result;
        }
        // Changes the local profile, perhaps only in part when the import is incomplete. The
        // return below drops it, so half a file does not reach the caller.
        const SettingsImport import = loadJSONSettings(profile, read.content);
        if (import.status != SettingsImport::Status::Complete) {
            // The window would keep a part of such a file, or nothing, without a word; a script
            // is better told.
            result.error =
                QStringLiteral("the settings file %1 cannot be used: %2").arg(path, import.problem);
            return result;
        }
        // The derived values must follow the codes just loaded before the snapshot is taken and
        // checked.
        profile.calculateVideoData();
        // The window refuses such a file by the same rule.
        const QString outside = settingsCodesOutsideTables(profile.snapshot());
        // The file is judged before the command line's choices are laid over it, so a model code
        // outside the tables is refused even when --model would replace it.
        if (!outside.isEmpty())
            result.error = QStringLiteral("the settings file %1 ").arg(path) + outside;
        if (!result.ok())
            return result;
    }

    // Each test asks whether a choice was made, not what it is: --no-normalize stores 0 and still
    // wins over the file. A choice not made leaves the value from the file or the start profile.
    if (choices.tvType)
        profile.TVTypeOption = *choices.tvType;
    if (choices.outputFormat)
        profile.outputFormat = *choices.outputFormat;
    if (choices.scalingMode)
        profile.videoWindowOption = *choices.scalingMode;
    if (choices.normalize)
        profile.normalizeAudio = *choices.normalize;
    // Computed once more, as the choices may have changed codes that the derived values rest on.
    profile.calculateVideoData();
    result.profile = profile.snapshot();

    // Tested on the combined profile because the two halves can come from different places, such
    // as Builder from the settings file and mp4 from --format.
    if (result.profile.TVTypeOption == TVType::Builder &&
        result.profile.outputFormat == OutputFormat::MP4)
        result.error = QStringLiteral(
            "Vidlet Builder does not play MP4 files: choose --format avi or --format rvf");
    return result;
}

}  // namespace batch
