/*
 * Turns the arguments of vidlet-convert into a CommandLine, and the choices found there into a
 * conversion profile. One option table, built on first use, feeds both the parser and the help
 * text; each entry that sets something carries a function that checks its value and stores it.
 * Parsing looks for help and version first, then lets the first word pick the command, then
 * applies the options in the order given, and checks rules between options last. Problems are
 * returned as message text in an error field. Profile building is a separate step that layers
 * start values, a settings file and the options, in that order.
 */
#include "app/cli/BatchOptions.h"

#include "app/cli/ShownText.h"
#include "common/BuildInfo.h"
#include "profile/SettingsFile.h"

#include <QCommandLineParser>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace batch {

namespace {

// Serves as the upper bound of the --jobs check and is also printed in its message, so the two
// stay in step.
constexpr int kMaxJobs = 256;

// The parameter is a reference to an array of exactly three entries, so a table of another length
// does not compile and the three markers always match.
QString namesText(const CodeLabel (&table)[3]) {
    return QStringLiteral("%1, %2 or %3")
        .arg(QLatin1String(table[0].name), QLatin1String(table[1].name),
             QLatin1String(table[2].name));
}

// Returns the entry's own code, not its position in the table. The comparison ignores case but
// needs the whole name; an unknown or empty name gives no value.
std::optional<int> codeOfName(const CodeLabel (&table)[3], const QString& name) {
    for (const CodeLabel& entry : table) {
        if (name.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0)
            return entry.code;
    }
    return std::nullopt;
}

// Both limits are inclusive. Leading zeros pass, so "007" is 7.
std::optional<qint64> wholeNumber(const QString& text, qint64 min, qint64 max) {
    bool ok = false;
    // Digits only: no sign, blanks or "0x".
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    // An empty text gets through the loop above, as there is no character to refuse, and fails
    // here instead. A row of digits too long for 64 bits also clears ok, so it is refused rather
    // than cut down.
    const qint64 v = text.toLongLong(&ok);
    if (!ok || v < min || v > max)
        return std::nullopt;
    return v;
}

// --help (-h) or --version anywhere before a "--", even where it would be an option's value.
std::optional<Command> helpOrVersion(const QStringList& args) {
    // The first match wins: "--version --help" gives the version. Only whole arguments are
    // compared.
    for (const QString& arg : args) {
        // What follows "--" is a file name, even when it reads like an option.
        if (arg == u"--")
            break;
        if (arg == u"--help" || arg == u"-h")
            return Command::Help;
        if (arg == u"--version")
            return Command::Version;
    }
    return std::nullopt;
}

// The three texts go in with one arg() call, which fills all markers in a single pass. A typed
// value such as "%1" is therefore shown as it stands and not taken for a marker.
QString listValueError(const QString& option, const CodeLabel (&table)[3], const QString& value) {
    return QStringLiteral("%1 must be %2, not '%3'").arg(option, namesText(table), value);
}

QStringList namesOf(const CodeLabel (&table)[3]) {
    QStringList names;
    for (const CodeLabel& entry : table)
        names << QLatin1String(entry.name);
    return names;
}

using C = CommandLine;
using Apply = std::function<QString(C& line, const QString& spelled, const QString& value)>;

// The table's kinds of entry.
CommandLineOption valueOption(Scope scope, QStringList names, const QString& valueName,
                              const char* help, Apply apply) {
    // The other builders end up here. Fields not set here keep the struct's defaults until a
    // builder or withExample fills them. The apply function's contract is the same for each entry:
    // it stores the value in the line and returns an empty text, or returns the message to show.
    CommandLineOption option;
    option.scope = scope;
    option.names = std::move(names);
    option.valueName = valueName;
    option.help = QLatin1String(help);
    option.apply = std::move(apply);
    return option;
}

// The empty value name is what makes an option a flag: the parser then accepts no value for it,
// parseCommandLine looks for none, and flagGivenAValue recognises it by the same test.
CommandLineOption flagOption(Scope scope, const char* name, const char* help,
                             std::function<void(C&)> set) {
    return valueOption(scope, {QLatin1String(name)}, QString(), help,
                       [set](C& line, const QString&, const QString&) {
                           set(line);
                           return QString();
                       });
}

// One of a list's names, in any case.
CommandLineOption listOption(Scope scope, const char* name, const CodeLabel (&table)[3],
                             const char* help, std::function<void(C&, int)> set) {
    // The apply function keeps a reference to the table, not a copy, and the finished options live
    // until the program ends. A table passed here must live as long, so never pass a local array.
    CommandLineOption option =
        valueOption(scope, {QLatin1String(name)}, namesOf(table).join(u'|'), help,
                    [&table, set](C& line, const QString& spelled, const QString& value) {
                        const std::optional<int> code = codeOfName(table, value);
                        if (!code)
                            return listValueError(spelled, table, value);
                        set(line, *code);
                        return QString();
                    });
    // The completion words come from the same table the value is checked against, so a name added
    // there is both offered and accepted.
    option.completion = ValueCompletion::Words;
    option.words = namesOf(table);
    return option;
}

// A file name, taken as given; `extension` narrows what the completion offers.
CommandLineOption fileOption(Scope scope, QStringList names, const char* valueName,
                             const char* extension, const char* help,
                             std::function<void(C&, const QString&)> set) {
    // Nothing here checks the file: whether it exists or can be written is not known at this
    // point. An empty value never arrives, because parseCommandLine refuses it before calling the
    // apply function.
    CommandLineOption option = valueOption(scope, std::move(names), QLatin1String(valueName), help,
                                           [set](C& line, const QString&, const QString& value) {
                                               set(line, value);
                                               return QString();
                                           });
    option.completion = ValueCompletion::Files;
    option.fileExtension = QLatin1String(extension);
    return option;
}

// The profile choices of the command being read: a conversion's or a preview's.
ProfileChoices& choicesOf(C& line) {
    // Lets one table entry serve two commands. In "preview a.mp4 --model nano" the model lands in
    // the preview's choices, without "preview" in the conversion's. It depends on line.command
    // being set before the first option is applied.
    return line.command == Command::Preview ? line.preview.choices : line.convert.choices;
}

// Options whose value is a time.
CommandLineOption timeOption(Scope scope, const char* name, const char* help,
                             std::function<void(C&, double)> set) {
    return valueOption(scope, {QLatin1String(name)}, QStringLiteral("TIME"), help,
                       [set](C& line, const QString& spelled, const QString& value) {
                           // "1:30" arrives in the setter as 90 seconds. The error message repeats
                           // the option and the value as typed.
                           const std::optional<double> seconds = parseTimeText(value);
                           if (!seconds)
                               return QStringLiteral(
                                          "%1 must be a time in seconds or HH:MM:SS(.ss), not "
                                          "'%2'")
                                   .arg(spelled, value);
                           set(line, *seconds);
                           return QString();
                       });
}

CommandLineOption withExample(CommandLineOption option, const char* example,
                              bool alsoPreview = false) {
    // Works on its own copy and returns it, so it can wrap the other builders. An option stays out
    // of the preview command unless its entry passes true for alsoPreview.
    option.example = QLatin1String(example);
    option.alsoPreview = alsoPreview;
    return option;
}

// A help text that names a value of the device table.
CommandLineOption withHelpValue(CommandLineOption option, const QString& value) {
    // The help text must contain a "%1" for the value to go into.
    option.help = option.help.arg(value);
    return option;
}

// The order of the entries is the order of the help text. A name may appear twice, as "model" and
// "png" do, provided that no command sees both entries: the parser refuses to register a name a
// second time, and the lookup by name would stop at the first.
std::vector<CommandLineOption> makeOptions() {
    const auto S = [](const char* text) { return QString::fromLatin1(text); };
    // Shared by the conversion's and the inspect command's --bits, which differ in their help and
    // in where the number goes. The stored function copies the setter, because it is called long
    // after makeOptions has returned.
    const auto bitsOption = [&](Scope scope, const char* help, std::function<void(C&, int)> set) {
        CommandLineOption bits = valueOption(
            scope, {S("bits")}, S("8|16"), help, [set](C& l, const QString&, const QString& value) {
                // Comparing the text rather than a number refuses spellings such as "08" or "+8",
                // and it means that the toInt() below cannot fail.
                if (value != u"8" && value != u"16")
                    return QStringLiteral("--bits must be 8 or 16, not '%1'").arg(value);
                set(l, value.toInt());
                return QString();
            });
        bits.completion = ValueCompletion::Words;
        bits.words = QStringList{S("8"), S("16")};
        return bits;
    };
    const Scope Cv = Scope::Convert;
    const Scope In = Scope::Inspect;
    const Scope Pv = Scope::Preview;

    // Options that write the same field, such as --normalize with 1 and --no-normalize with 0,
    // need no check against each other: they are applied in the order given, so the later one
    // wins.
    return {
        withExample(listOption(Cv, "model", TVTypes, "the Vidlet model (default: plus)",
                               [](C& l, int code) { choicesOf(l).tvType = code; }),
                    "--model nano", true),
        withExample(
            listOption(Cv, "format", formatTypes,
                       "the output format (default: avi); Vidlet Builder\nplays avi and rvf only",
                       [](C& l, int code) { choicesOf(l).outputFormat = code; }),
            "--format rvf", true),
        withExample(listOption(Cv, "scaling", ScalingTypes,
                               "how the picture fits the screen (default: contain)",
                               [](C& l, int code) { choicesOf(l).scalingMode = code; }),
                    "--scaling cover", true),
        withExample(bitsOption(Cv, "the RVF pixel depth (default: 16); only with rvf",
                               [](C& l, int bits) { choicesOf(l).bitDepth = bits; }),
                    "--format rvf --bits 8", true),
        withExample(flagOption(Cv, "no-audio", "RVF records without audio blocks; only with rvf",
                               [](C& l) { l.convert.choices.audio = 0; }),
                    "--format rvf --no-audio"),
        flagOption(Cv, "normalize",
                   "raise each video's sound to just below full scale\n(default: on)",
                   [](C& l) { l.convert.choices.normalize = 1; }),
        flagOption(Cv, "no-normalize", "keep each video's sound level as it is",
                   [](C& l) { l.convert.choices.normalize = 0; }),
        withExample(
            fileOption(Cv, {S("settings")}, "FILE.json", "json",
                       "a settings file exported by the window; the options\nabove win over it",
                       [](C& l, const QString& v) { choicesOf(l).settingsFile = v; }),
            "--settings mine.json", true),
        withExample(timeOption(Cv, "start",
                               "convert each input from this time on (seconds or\n"
                               "HH:MM:SS.ss; default: its start)",
                               [](C& l, double t) { l.convert.range.start = t; }),
                    "--start 1:30"),
        withExample(
            timeOption(Cv, "duration", "convert this much of each input (default: to its end)",
                       [](C& l, double t) { l.convert.range.duration = t; }),
            "--start 90 --duration 45.5"),
        withExample(fileOption(Cv, {S("o"), S("output")}, "PATH", "",
                               "the output file when there is one input file, else\nthe output "
                               "directory (default: the current directory)",
                               [](C& l, const QString& v) { l.convert.output = v; }),
                    "-o out/"),
        withExample(
            valueOption(Cv, {S("jobs")}, S("N"),
                        "conversions at once (default: the number of cores)",
                        [](C& l, const QString&, const QString& value) {
                            // The limits are 1 and kMaxJobs, so "0" and "257" are both refused.
                            const std::optional<qint64> n = wholeNumber(value, 1, kMaxJobs);
                            // The limit is filled in before the typed value. In the other order, a
                            // marker inside the value would be replaced by the limit.
                            if (!n)
                                return QStringLiteral(
                                           "--jobs must be a whole number from 1 to %1, not '%2'")
                                    .arg(kMaxJobs)
                                    .arg(value);
                            // The range check has bounded the number to 256, so narrowing it to
                            // int loses nothing.
                            l.convert.jobs = int(*n);
                            return QString();
                        }),
            "--jobs 2"),
        flagOption(Cv, "overwrite",
                   "let inputs with the same name write one output file,\nthe later "
                   "input last",
                   [](C& l) { l.convert.overwrite = true; }),
        flagOption(Cv, "quiet", "no progress and no summary; failures are still shown",
                   [](C& l) { l.convert.quiet = true; }),
        withExample(flagOption(Cv, "dry-run",
                               "probe the inputs and list each output with its length\nand size, "
                               "and the totals; writes nothing",
                               [](C& l) { l.convert.dryRun = true; }),
                    "--dry-run --format rvf ~/Videos"),
        withExample(valueOption(Cv, {S("fit")}, S("SIZE"),
                                "with --dry-run: whether the outputs fit in SIZE bytes\n(K, M, G: "
                                "powers of 1024); exit status 1 if not",
                                [](C& l, const QString& spelled, const QString& value) {
                                    // "4G" becomes 4294967296 bytes and "3900M" becomes
                                    // 4089446400.
                                    const std::optional<qint64> bytes = parseSizeText(value);
                                    if (!bytes)
                                        return QStringLiteral(
                                                   "%1 must be a size such as 4G, 3900M or "
                                                   "750000K, not '%2'")
                                            .arg(spelled, value);
                                    // That --dry-run is given too is checked only once all options
                                    // are applied, so --fit may stand before it on the line.
                                    l.convert.fitBytes = *bytes;
                                    return QString();
                                }),
                    "--dry-run --fit 3900M"),
        // Read before everything else (helpOrVersion), so they have nothing to apply.
        valueOption(Scope::Any, {S("h"), S("help")}, QString(), "this text", nullptr),
        valueOption(Scope::Any, {S("version")}, QString(), "the version", nullptr),

        withExample(listOption(In, "model", TVTypes, "the model it was written for (default: plus)",
                               [](C& l, int code) { l.inspect.tvType = code; }),
                    "--model nano"),
        withExample(bitsOption(In, "its pixel depth (default: 16)",
                               [](C& l, int bits) { l.inspect.bits = bits; }),
                    "--bits 8"),
        flagOption(In, "no-audio", "it has no audio blocks", [](C& l) { l.inspect.audio = false; }),
        withExample(valueOption(In, {S("frame")}, S("N"),
                                "the frame --png writes (the first is 0; default: 0)",
                                [](C& l, const QString&, const QString& value) {
                                    // Any frame number that fits in 64 bits passes. The file is
                                    // not opened while parsing, so a number past its last frame
                                    // cannot be noticed here.
                                    const std::optional<qint64> n =
                                        wholeNumber(value, 0, std::numeric_limits<qint64>::max());
                                    if (!n)
                                        return QStringLiteral(
                                                   "--frame must be a frame number from 0 on, not "
                                                   "'%1'")
                                            .arg(value);
                                    l.inspect.frame = *n;
                                    return QString();
                                }),
                    "--frame 30 --png f.png"),
        withExample(fileOption(In, {S("png")}, "OUT.png", "png",
                               "writes the frame as a PNG picture at the model's\nresolution",
                               [](C& l, const QString& v) { l.inspect.png = v; }),
                    "--png f.png"),
        withExample(withHelpValue(fileOption(In, {S("wav")}, "OUT.wav", "wav",
                                             "writes the audio as 16-bit PCM at %1 Hz",
                                             [](C& l, const QString& v) { l.inspect.wav = v; }),
                                  QString::number(
                                      formatOrAVI(OutputFormat::RVF).audioSampleRate.wholePart())),
                    "--wav sound.wav"),

        withExample(timeOption(Pv, "at",
                               "the time of the picture (seconds or HH:MM:SS.ss;\ndefault: the "
                               "middle, as the window takes it)",
                               [](C& l, double t) { l.preview.at = t; }),
                    "--at 1:02.5"),
        withExample(
            valueOption(
                Pv, {S("scale")}, S("1|2"),
                "1: the device's resolution (default); 2: twice it,\nthe "
                "window's own picture",
                [](C& l, const QString&, const QString& value) {
                    // Only these two exact texts pass, so the toInt() below cannot fail.
                    if (value != u"1" && value != u"2")
                        return QStringLiteral("--scale must be 1 or 2, not '%1'").arg(value);
                    l.preview.scale = value.toInt();
                    return QString();
                }),
            "--scale 2"),
        withExample(fileOption(Pv, {S("png")}, "OUT.png", "png", "writes the picture as a PNG file",
                               [](C& l, const QString& v) { l.preview.png = v; }),
                    "--png p.png"),
        withExample(fileOption(Pv, {S("sheet")}, "OUT.png", "png",
                               "writes the three scaling modes side by side, 8 px\napart: "
                               "contain, cover, fill",
                               [](C& l, const QString& v) { l.preview.sheet = v; }),
                    "--sheet modes.png"),
    };
}

bool inScope(const CommandLineOption& option, Scope scope) {
    return optionInScope(option, scope);
}

// Expects a list already narrowed to one command, where a name belongs to one entry at most. Names
// are compared without dashes and with case, and nullptr means that none matched.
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
        // Short options are passed over, and so is a word without "=", since it cannot carry a
        // value in this form.
        if (!arg.startsWith(u"--") || !arg.contains(u'='))
            continue;
        // From "--quiet=yes" this cuts "quiet": the dashes go first, then everything from the
        // first "=" on.
        const QString name = arg.mid(2).section(u'=', 0, 0);
        const CommandLineOption* option = optionNamed(options, name);
        // A name that is not in the list gives nullptr and is passed over. An empty value name
        // marks a flag, see flagOption.
        if (option && option->valueName.isEmpty())
            return spelledOption(name);
    }
    return QString();
}

}  // namespace

// The table is built on the first call and never changes afterwards, so pointers to its entries
// stay valid. parseCommandLine keeps such pointers while it works.
const std::vector<CommandLineOption>& commandLineOptions() {
    static const std::vector<CommandLineOption> table = makeOptions();
    return table;
}

// The last condition makes --model, a conversion option, available to preview as well, while
// --start, whose entry does not ask for it, stays unknown there.
bool optionInScope(const CommandLineOption& option, Scope scope) {
    return option.scope == scope || option.scope == Scope::Any ||
           (scope == Scope::Preview && option.alsoPreview);
}

// One letter gets one dash and a longer name gets two: "o" becomes "-o", "output" becomes
// "--output".
QString spelledOption(const QString& name) {
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

// Expects the arguments without the program's name. A non-empty error in the result means failure;
// the other fields may then already hold values from options applied before the bad one, so check
// the error first.
CommandLine parseCommandLine(const QStringList& arguments) {
    CommandLine result;
    // This comes before any other check, so "inspect --help" shows the help instead of complaining
    // about the missing file.
    if (const std::optional<Command> command = helpOrVersion(arguments)) {
        result.command = *command;
        return result;
    }

    // Only the very first word can name a command. In "--quiet inspect" the word is an input of a
    // conversion, and a file with that name can be given first as "./inspect".
    const QString first = arguments.isEmpty() ? QString() : arguments.first();
    const bool inspect = first == u"inspect";
    const bool preview = first == u"preview";
    // Must be set before the options are applied, because choicesOf reads it to decide where a
    // choice is stored.
    result.command = inspect ? Command::Inspect : preview ? Command::Preview : Command::Convert;
    const Scope scope = inspect ? Scope::Inspect : preview ? Scope::Preview : Scope::Convert;
    const QStringList args = inspect || preview ? arguments.mid(1) : arguments;
    const auto fail = [&](const QString& message) {
        result.error = message;
        return result;
    };

    QCommandLineParser parser;
    std::vector<const CommandLineOption*> options;
    // Only the options of the chosen command are registered. One that belongs to another command
    // is thus reported like a misspelt one: "inspect --fit 4G" gives "unknown option --fit for
    // inspect".
    for (const CommandLineOption& option : commandLineOptions()) {
        if (!inScope(option, scope))
            continue;
        parser.addOption(QCommandLineOption(option.names, option.help, option.valueName));
        // Points into the static table, so the pointer can also serve as the key of the counting
        // map below.
        options.push_back(&option);
    }
    // The parser's list starts with the program's name.
    const bool parsed = parser.parse(QStringList{QStringLiteral("vidlet-convert")} + args);
    // The messages are tried from the most exact to the most general; the parser's own text comes
    // last, after the loop over the options. When several options are unknown, the first is named.
    if (!parsed && !parser.unknownOptionNames().isEmpty()) {
        const QString name = spelledOption(parser.unknownOptionNames().constFirst());
        return fail(inspect || preview ? QStringLiteral("unknown option %1 for %2").arg(name, first)
                                       : QStringLiteral("unknown option %1").arg(name));
    }
    // The finding counts only if the parser failed. In "-o --quiet=yes" the second word is the
    // value of -o, the line parses, and the same finding must be ignored.
    if (const QString flag = flagGivenAValue(args, options); !parsed && !flag.isEmpty())
        return fail(QStringLiteral("%1 takes no value").arg(flag));

    // The options in the order given, each with its own value: the last one counts.
    std::map<const CommandLineOption*, qsizetype> seen;
    // The parser lists a name once for each time it was given, and only names it recognised, so
    // the lookup below finds an entry.
    for (const QString& name : parser.optionNames()) {
        const CommandLineOption* option = optionNamed(options, name);
        const QString spelled = spelledOption(name);
        // Counted by option, not by spelling, because the parser also keeps one list of values for
        // all names of an option. With "-o a --output b" the first round takes value 0, "a", and
        // the second takes value 1, "b", which replaces it.
        const qsizetype index = seen[option]++;
        QString value;
        if (!option->valueName.isEmpty()) {
            // The parser keeps no value for an option that ends the line.
            const QStringList values = parser.values(option->names.constFirst());
            // In "-o a -o" the option is seen twice but has one value: the second round has index
            // 1 with a list of size 1, and the message names the option.
            if (index >= values.size())
                return fail(QStringLiteral("%1 needs a value").arg(spelled));
            value = values[index];
            // Catches "--settings=" and an unset variable in quotes before the apply function sees
            // them.
            if (value.isEmpty())
                return fail(QStringLiteral("%1 needs a value, not an empty text").arg(spelled));
        }
        // The entries for help and version have no function, and calling an empty std::function
        // would throw.
        if (option->apply) {
            const QString error = option->apply(result, spelled, value);
            if (!error.isEmpty())
                return fail(error);
        }
    }
    // Checked after the loop and not straight after parsing, so that a missing value is reported
    // by the loop's own message, which names the option. What is left gets the parser's text.
    if (!parsed)
        return fail(parser.errorText());

    const QStringList positionals = parser.positionalArguments();
    // An unset variable in a script; taken as a path it would be the current directory.
    if (positionals.contains(QString()))
        return fail(inspect   ? QStringLiteral("the RVF file name is an empty text")
                    : preview ? QStringLiteral("the video file name is an empty text")
                              : QStringLiteral("an input is an empty text: name video files or "
                                               "directories to convert"));
    if (inspect) {
        if (positionals.isEmpty())
            return fail(QStringLiteral("inspect needs an RVF file"));
        if (positionals.size() > 1)
            return fail(
                QStringLiteral("inspect takes one RVF file, not %1").arg(positionals.size()));
        result.inspect.file = positionals.first();
        // Asks whether the option was given, not what its value is: frame 0 is both the default
        // and a valid request, so the number alone would not tell.
        if (parser.isSet(QStringLiteral("frame")) && result.inspect.png.isEmpty())
            return fail(QStringLiteral("--frame needs --png OUT.png to write the frame to"));
        return result;
    }
    if (preview) {
        if (positionals.isEmpty())
            return fail(QStringLiteral("preview needs a video file"));
        if (positionals.size() > 1)
            return fail(
                QStringLiteral("preview takes one video file, not %1").arg(positionals.size()));
        result.preview.input = positionals.first();
        // One of the two outputs is enough, and both may be given together.
        if (result.preview.png.isEmpty() && result.preview.sheet.isEmpty())
            return fail(QStringLiteral(
                "preview needs --png OUT.png or --sheet OUT.png to write the picture to"));
        return result;
    }
    if (positionals.isEmpty())
        return fail(QStringLiteral("no input given: name video files or directories to convert"));
    // "0" and "0:00" are valid times for parseTimeText, so a length of zero has to be refused
    // here. --start has no such check, as 0 simply means the beginning.
    if (result.convert.range.duration && !(*result.convert.range.duration > 0.0))
        return fail(QStringLiteral("--duration must be longer than 0 seconds"));
    if (result.convert.fitBytes && !result.convert.dryRun)
        return fail(QStringLiteral("--fit needs --dry-run: it checks the planned sizes"));
    // The inputs are stored as typed, files and directories alike; nothing is looked up on disk
    // here.
    result.convert.inputs = positionals;
    return result;
}

// Takes the arguments as raw bytes, because damage done by decoding can no longer be seen in a
// QString. Arguments that decode cleanly go on to parseCommandLine.
CommandLine parseRawCommandLine(const QList<QByteArray>& arguments) {
    QStringList texts;
    qsizetype notUtf8 = -1;
    for (const QByteArray& argument : arguments) {
        texts << QString::fromUtf8(argument);
        // Decoding replaces invalid bytes with U+FFFD, so encoding the text again gives other
        // bytes: a lone FF comes back as EF BF BD. The index of the first such argument is kept
        // for the message.
        if (notUtf8 < 0 && texts.last().toUtf8() != argument)
            notUtf8 = texts.size() - 1;
    }
    // A request for help or the version still wins over a bad argument, just as it wins over other
    // errors in parseCommandLine.
    if (notUtf8 >= 0 && !helpOrVersion(texts)) {
        CommandLine result;
        result.error = QStringLiteral("the argument '%1' is not valid UTF-8")
                           .arg(shownBytes(arguments[notUtf8]));
        return result;
    }
    return parseCommandLine(texts);
}

namespace {

// "  -o, --output PATH             the output file ...", continuation lines under the text.
// --help and --version are shown once, with the conversion's options.
QString optionLines(Scope scope) {
    // The width of the left column in characters; the help, its continuation lines and the example
    // all start after it.
    constexpr int kColumn = 32;
    QString text;
    for (const CommandLineOption& option : commandLineOptions()) {
        // Compares the scope itself instead of calling optionInScope, which would list the options
        // shared with preview a second time. The preview section names those in its introduction.
        if (option.scope != scope && !(scope == Scope::Convert && option.scope == Scope::Any))
            continue;
        QStringList names;
        for (const QString& name : option.names)
            names << spelledOption(name);
        QString left = QStringLiteral("  ") + names.join(QStringLiteral(", "));
        if (!option.valueName.isEmpty())
            left += u' ' + option.valueName;
        // This blank keeps the option and its help apart even when the left part fills the column.
        // "  -o, --output PATH " has 20 characters and is padded to 32; a left part of more than
        // 32 gets a line of its own.
        left += u' ';
        const QStringList help = option.help.split(u'\n');
        if (left.size() > kColumn)
            text += left + u'\n' + QString(kColumn, u' ');
        else
            text += left.leftJustified(kColumn);
        text += help.join(u'\n' + QString(kColumn, u' ')) + u'\n';
        // An option used alone (--quiet) has no example beyond its own name.
        if (!option.example.isEmpty())
            text += QString(kColumn, u' ') + QStringLiteral("e.g. ") + option.example + u'\n';
    }
    return text;
}

}  // namespace

// The option lists come from the table, so a new option appears by itself. The text around them is
// written by hand: the sentence that lists the options preview shares with a conversion must
// follow the entries marked alsoPreview.
QString helpText() {
    return QStringLiteral(
               "Usage: vidlet-convert [options] INPUT...\n"
               "  or:  vidlet-convert inspect FILE.rvf [inspect options]\n"
               "  or:  vidlet-convert preview INPUT (--png OUT.png | --sheet OUT.png) [preview "
               "options]\n"
               "\n"
               "Converts videos for the Vidlet TV sets exactly as the Vidlet Converter window "
               "does.\n"
               "Each INPUT is a video file or a directory; a directory's whole tree is searched "
               "for\n"
               ".mp4, .mov, .mpg, .mpeg, .avi and .gif files (in any case), following links to\n"
               "folders and searching each folder once. Every name of a file is converted: a "
               "hard\n"
               "link or a link beside the file it leads to gets its own output.\n"
               "\n"
               "Options:\n") +
           optionLines(Scope::Convert) +
           QStringLiteral(
               "\n"
               "Each output is named after its input with the format's extension: clip.mpeg "
               "becomes\n"
               "clip.avi. An existing output file is replaced; an input file is never written "
               "over.\n"
               "An argument that is not valid UTF-8 is bad usage: as text it would name another "
               "file.\n"
               "FFmpeg is taken from the installed resource folder, else from the build's, "
               "else from\n"
               "PATH; never from the current directory. Only untrimmed outputs (without --start\n"
               "and --duration) are byte for byte the window's.\n"
               "\n"
               "Inspect options (an RVF file does not say how it was written; --png alone "
               "reads\n"
               "only its frame, by seeking to it, else every record's audio block is read, with\n"
               "the progress on a terminal; a write that fails ends the command at once):\n") +
           optionLines(Scope::Inspect) +
           QStringLiteral(
               "\n"
               "Preview options (the picture the window's preview shows, at the device's\n"
               "resolution; with --format rvf, or --bits, as the device shows the RVF frame;\n"
               "--model, --format, --scaling, --bits and --settings as for a conversion):\n") +
           optionLines(Scope::Preview) +
           QStringLiteral(
               "\n"
               "Exit status: 0 when every file converted (inspect: the file is a whole number "
               "of\n"
               "records; preview: the picture was written; --dry-run: every input was probed "
               "and,\n"
               "with --fit, the outputs fit), 1 when one did not, 2 for bad usage, 128 + the\n"
               "signal's number when interrupted (130 for Ctrl+C). A file is converted only when "
               "its\n"
               "output is whole as far as FFmpeg produced it and every FFmpeg run ended "
               "normally;\n"
               "an output shorter than its input by more than a frame is noted (\"the input "
               "ends\n"
               "early\"). Each output is written under a hidden temporary name beside it and "
               "renamed\n"
               "at the end.\n");
}

QString versionText() {
    return QStringLiteral("vidlet-convert %1\n").arg(programVersion());
}

// A code without a table entry is shown as its number, so the caller gets a usable text in either
// case.
QString modelLabel(int tvType) {
    for (const CodeLabel& entry : TVTypes) {
        if (entry.code == tvType)
            return QLatin1String(entry.label);
    }
    return QString::number(tvType);
}

// Uses the option's name in capitals, "rvf" as "RVF", and not the entry's label. An unknown code
// falls back to its number.
QString formatLabel(int outputFormat) {
    for (const CodeLabel& entry : formatTypes) {
        if (entry.code == outputFormat)
            return QString::fromLatin1(entry.name).toUpper();
    }
    return QString::number(outputFormat);
}

// Each layer overrides the one before: start profile, settings file, command line options. If the
// settings file fails, result.profile is left unfilled; the two checks at the end set an error on
// a profile that is already complete.
ProfileChoice chooseProfile(const ProfileChoices& choices) {
    ProfileChoice result;
    // The window's start profile, derived values computed.
    ProfileSnapshot profile;
    setStartCodes(profile);
    profile = calculatedVideoData(profile);

    if (!choices.settingsFile.isEmpty()) {
        const QString& path = choices.settingsFile;
        const SettingsFileRead read = readSettingsFile(path);
        if (!read.ok()) {
            result.error =
                QStringLiteral("cannot read the settings file %1: %2").arg(path, read.problem);
            return result;
        }
        const SettingsImport import = loadJSONSettings(profile, read.content);
        if (import.status != SettingsImport::Status::Complete) {
            // The window would keep a part of such a file, or nothing, without a word; a script
            // is better told.
            result.error =
                QStringLiteral("the settings file %1 cannot be used: %2").arg(path, import.problem);
            return result;
        }
        // The codes may have changed with the file, so the derived values are computed again
        // before they are checked.
        profile = calculatedVideoData(profile);
        // The window refuses such a file by the same rule.
        QString outside = settingsCodesOutsideTables(profile);
        // The window imports these codes by rules of its own; the tool uses none it cannot name.
        if (outside.isEmpty())
            outside = settingsChoicesOutsideTables(profile);
        // The check functions return an empty text when they find nothing, otherwise the rest of a
        // sentence that begins with the file's name.
        if (!outside.isEmpty())
            result.error = QStringLiteral("the settings file %1 ").arg(path) + outside;
        // A file with a bad code is refused even if an option, such as --model, would have
        // replaced that very code below.
        if (!result.ok())
            return result;
    }

    // Each test asks whether a choice was made, not what it is: --no-normalize stores 0, which
    // must override a 1 from the settings file. A choice that was not made leaves the profile's
    // value alone.
    if (choices.tvType)
        profile.TVTypeOption = *choices.tvType;
    if (choices.outputFormat)
        profile.outputFormat = *choices.outputFormat;
    if (choices.scalingMode)
        profile.videoWindowOption = *choices.scalingMode;
    if (choices.normalize)
        profile.normalizeAudio = *choices.normalize;
    if (choices.bitDepth)
        profile.videoBitDepth = *choices.bitDepth;
    if (choices.audio)
        profile.audioEnable = *choices.audio;
    // The derived values computed earlier belong to the codes from before the options, so they are
    // computed once more.
    result.profile = calculatedVideoData(profile);

    // The MP4 check looks at the finished profile, so it also catches a format from the settings
    // file combined with a model from the command line. A model without a row skips it. The RVF
    // check starts from the options themselves: a bit depth that came from the settings file is no
    // error with another format. If --bits and --no-audio were both given, the message names
    // --bits.
    const ModelRow* model = findModel(result.profile.TVTypeOption);
    if (model && !model->takesMP4 && result.profile.outputFormat == OutputFormat::MP4)
        result.error =
            QStringLiteral("%1 does not play MP4 files: choose --format %2 or --format %3")
                .arg(QLatin1String(model->label),
                     QLatin1String(formatOrAVI(OutputFormat::AVI).name),
                     QLatin1String(formatOrAVI(OutputFormat::RVF).name));
    else if ((choices.bitDepth || choices.audio) &&
             result.profile.outputFormat != OutputFormat::RVF)
        result.error =
            QStringLiteral("%1 is only for RVF files (--format rvf), not for %2")
                .arg(choices.bitDepth ? QStringLiteral("--bits") : QStringLiteral("--no-audio"),
                     formatLabel(result.profile.outputFormat));
    return result;
}

// Accepts one to three fields: "90", "1:30" and "1:02:03.5" give 90, 90 and 3723.5. The first
// field has no upper limit, so "90:00" is 5400.
std::optional<double> parseTimeText(const QString& text) {
    const QStringList fields = text.split(u':');
    if (fields.size() > 3)
        return std::nullopt;
    // Splitting an empty text gives one empty field, which the digit count below refuses. The same
    // count refuses "1:" and ":30".
    double seconds = 0.0;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const QString& field = fields[i];
        const bool last = i == fields.size() - 1;
        // Digits, and in the last field one point with digits on at least one side.
        qsizetype digits = 0;
        qsizetype points = 0;
        for (const QChar c : field) {
            if (c >= u'0' && c <= u'9')
                ++digits;
            else if (c == u'.' && last)
                ++points;
            else
                return std::nullopt;
        }
        // "5." and ".5" pass, "." alone does not.
        if (digits == 0 || points > 1)
            return std::nullopt;
        bool ok = false;
        const double value = field.toDouble(&ok);
        if (!ok)
            return std::nullopt;
        // Minutes and seconds after a colon are below 60.
        if (i > 0 && value >= 60.0)
            return std::nullopt;
        // Each further field moves the sum so far up by a factor of 60: "1:02:03.5" goes from 1 to
        // 62 to 3723.5.
        seconds = seconds * 60.0 + value;
    }
    // A first field of some 300 digits can still be finite by itself and overflow when multiplied
    // by 60.
    if (!std::isfinite(seconds))
        return std::nullopt;
    return seconds;
}

// Reads a number, an optional K, M or G and an optional B, in any case: "1.5K" and "1.5kb" are
// both 1536, and "100B" is 100. Parts of a byte are dropped.
std::optional<qint64> parseSizeText(const QString& text) {
    QString number = text;
    // The B has to go first, so that in "4GB" the unit letter is the last character.
    if (number.endsWith(u'B', Qt::CaseInsensitive))
        number.chop(1);
    double unit = 1.0;
    // A text of just "B" is empty by now, and back() must not be called on an empty string. The
    // digit count below then refuses it.
    if (!number.isEmpty()) {
        switch (number.back().toUpper().unicode()) {
            case u'K':
                unit = 1024.0;
                break;
            case u'M':
                unit = 1024.0 * 1024.0;
                break;
            case u'G':
                unit = 1024.0 * 1024.0 * 1024.0;
                break;
            default:
                break;
        }
        // A unit above 1 shows that a letter was matched; without one, the last character belongs
        // to the number and must stay.
        if (unit > 1.0)
            number.chop(1);
    }
    qsizetype digits = 0;
    qsizetype points = 0;
    for (const QChar c : number) {
        if (c >= u'0' && c <= u'9')
            ++digits;
        else if (c == u'.')
            ++points;
        else
            return std::nullopt;
    }
    if (digits == 0 || points > 1)
        return std::nullopt;
    // No ok flag is needed: the characters are already checked, and a number too large for a
    // double becomes infinity, which the upper limit refuses.
    const double bytes = std::floor(number.toDouble() * unit);
    // "0" and "0.5" both come down to 0 bytes and are refused. The upper limit itself is allowed;
    // it is exact as a double and lies within the range of qint64, so the conversion below cannot
    // overflow.
    if (!(bytes >= 1.0) || bytes > 4611686018427387904.0)  // 2^62
        return std::nullopt;
    return qint64(bytes);
}

}  // namespace batch
