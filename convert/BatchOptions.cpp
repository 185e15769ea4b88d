#include "convert/BatchOptions.h"

#include "profile/SettingsFile.h"

#include <QThread>

#include <limits>

namespace batch {

const NamedCode modelNames[3] = {
    {"plus", TVType::Plus}, {"nano", TVType::Nano}, {"builder", TVType::Builder}};
const NamedCode formatNames[3] = {
    {"avi", OutputFormat::AVI}, {"rvf", OutputFormat::RVF}, {"mp4", OutputFormat::MP4}};
const NamedCode scalingNames[3] = {
    {"contain", ScalingMode::Contain}, {"cover", ScalingMode::Cover}, {"fill", ScalingMode::Fill}};

namespace {

constexpr int kMaxJobs = 256;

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
    return std::nullopt;
}

std::optional<qint64> wholeNumber(const QString& text, qint64 min, qint64 max) {
    bool ok = false;
    // Digits only: no sign, blanks or "0x".
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    const qint64 v = text.toLongLong(&ok);
    if (!ok || v < min || v > max)
        return std::nullopt;
    return v;
}

// Reads one argument list option by option. The tables of each command say which options take
// a value; anything else that starts with "-" is unknown.
class ArgumentReader {
public:
    explicit ArgumentReader(const QStringList& args) : m_args(args) {}

    struct Item {
        bool isOption = false;
        QString name;   // "--model", "-o"
        QString value;  // the option's value, or the positional argument
        bool hasInlineValue = false;
    };

    // The next option or positional argument; nothing at the end.
    std::optional<Item> next() {
        if (m_index >= m_args.size())
            return std::nullopt;
        const QString arg = m_args[m_index++];
        Item item;
        if (m_optionsEnded || arg == u"-" || !arg.startsWith(u'-')) {
            item.value = arg;
            return item;
        }
        if (arg == u"--") {
            m_optionsEnded = true;
            return next();
        }
        item.isOption = true;
        if (arg.startsWith(u"--")) {
            const qsizetype eq = arg.indexOf(u'=');
            item.name = eq < 0 ? arg : arg.left(eq);
            if (eq >= 0) {
                item.value = arg.mid(eq + 1);
                item.hasInlineValue = true;
            }
        } else {
            // A short option: "-o PATH", "-oPATH" or "-o=PATH".
            item.name = arg.left(2);
            if (arg.size() > 2) {
                item.value = arg.mid(arg[2] == u'=' ? 3 : 2);
                item.hasInlineValue = true;
            }
        }
        return item;
    }

    // The value of an option that takes one: inline, or the next argument.
    std::optional<QString> valueOf(const Item& item) {
        if (item.hasInlineValue)
            return item.value;
        if (m_index >= m_args.size())
            return std::nullopt;
        return m_args[m_index++];
    }

private:
    const QStringList m_args;
    qsizetype m_index = 0;
    bool m_optionsEnded = false;
};

// --help (-h) or --version anywhere before a "--", even where it would be an option's value.
std::optional<Command> helpOrVersion(const QStringList& args) {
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

}  // namespace

CommandLine parseCommandLine(const QStringList& arguments) {
    CommandLine result;
    if (const std::optional<Command> command = helpOrVersion(arguments)) {
        result.command = *command;
        return result;
    }

    const bool inspect = !arguments.isEmpty() && arguments.first() == u"inspect";
    result.command = inspect ? Command::Inspect : Command::Convert;
    ArgumentReader reader(inspect ? arguments.mid(1) : arguments);
    const auto fail = [&](const QString& message) {
        result.error = message;
        return result;
    };

    bool frameGiven = false;
    QStringList positionals;
    while (const std::optional<ArgumentReader::Item> item = reader.next()) {
        if (!item->isOption) {
            // An unset variable in a script; taken as a path it would be the current directory.
            if (item->value.isEmpty())
                return fail(inspect ? QStringLiteral("the RVF file name is an empty text")
                                    : QStringLiteral("an input is an empty text: name video "
                                                     "files or directories to convert"));
            positionals << item->value;
            continue;
        }
        const QString& name = item->name;
        const bool isFlag = name == u"--quiet" || name == u"--overwrite" ||
                            name == u"--normalize" || name == u"--no-normalize" ||
                            name == u"--no-audio";
        if (isFlag && item->hasInlineValue)
            return fail(QStringLiteral("%1 takes no value").arg(name));

        const bool takesValue =
            name == u"--model" ||
            (!inspect && (name == u"--format" || name == u"--scaling" || name == u"--settings" ||
                          name == u"-o" || name == u"--output" || name == u"--jobs")) ||
            (inspect &&
             (name == u"--bits" || name == u"--frame" || name == u"--png" || name == u"--wav"));
        QString value;
        if (takesValue) {
            const std::optional<QString> v = reader.valueOf(*item);
            if (!v)
                return fail(QStringLiteral("%1 needs a value").arg(name));
            if (v->isEmpty())
                return fail(QStringLiteral("%1 needs a value, not an empty text").arg(name));
            value = *v;
        }

        if (name == u"--model") {
            const std::optional<int> code = codeOfName(modelNames, value);
            if (!code)
                return fail(listValueError(name, modelNames, value));
            if (inspect)
                result.inspect.tvType = *code;
            else
                result.convert.choices.tvType = *code;
            continue;
        }
        if (inspect) {
            if (name == u"--no-audio") {
                result.inspect.audio = false;
            } else if (name == u"--bits") {
                if (value != u"8" && value != u"16")
                    return fail(QStringLiteral("--bits must be 8 or 16, not '%1'").arg(value));
                result.inspect.bits = value.toInt();
            } else if (name == u"--frame") {
                const std::optional<qint64> n =
                    wholeNumber(value, 0, std::numeric_limits<qint64>::max());
                if (!n)
                    return fail(QStringLiteral("--frame must be a frame number from 0 on, not '%1'")
                                    .arg(value));
                result.inspect.frame = *n;
                frameGiven = true;
            } else if (name == u"--png") {
                result.inspect.png = value;
            } else if (name == u"--wav") {
                result.inspect.wav = value;
            } else {
                return fail(QStringLiteral("unknown option %1 for inspect").arg(name));
            }
            continue;
        }

        ConvertOptions& c = result.convert;
        if (name == u"--format") {
            const std::optional<int> code = codeOfName(formatNames, value);
            if (!code)
                return fail(listValueError(name, formatNames, value));
            c.choices.outputFormat = *code;
        } else if (name == u"--scaling") {
            const std::optional<int> code = codeOfName(scalingNames, value);
            if (!code)
                return fail(listValueError(name, scalingNames, value));
            c.choices.scalingMode = *code;
        } else if (name == u"--normalize") {
            c.choices.normalize = 1;
        } else if (name == u"--no-normalize") {
            c.choices.normalize = 0;
        } else if (name == u"--settings") {
            c.choices.settingsFile = value;
        } else if (name == u"-o" || name == u"--output") {
            c.output = value;
        } else if (name == u"--jobs") {
            const std::optional<qint64> n = wholeNumber(value, 1, kMaxJobs);
            if (!n)
                return fail(QStringLiteral("--jobs must be a whole number from 1 to %1, not '%2'")
                                .arg(kMaxJobs)
                                .arg(value));
            c.jobs = int(*n);
        } else if (name == u"--quiet") {
            c.quiet = true;
        } else if (name == u"--overwrite") {
            c.overwrite = true;
        } else {
            return fail(QStringLiteral("unknown option %1").arg(name));
        }
    }

    if (inspect) {
        if (positionals.isEmpty())
            return fail(QStringLiteral("inspect needs an RVF file"));
        if (positionals.size() > 1)
            return fail(
                QStringLiteral("inspect takes one RVF file, not %1").arg(positionals.size()));
        result.inspect.file = positionals.first();
        if (frameGiven && result.inspect.png.isEmpty())
            return fail(QStringLiteral("--frame needs --png OUT.png to write the frame to"));
        return result;
    }
    if (positionals.isEmpty())
        return fail(QStringLiteral("no input given: name video files or directories to convert"));
    result.convert.inputs = positionals;
    return result;
}

QString helpText() {
    return QStringLiteral(
               "Usage: vidlet-convert [options] INPUT...\n"
               "       vidlet-convert inspect FILE.rvf [inspect options]\n"
               "\n"
               "Converts videos for the Vidlet TV sets exactly as the Vidlet Converter window "
               "does.\n"
               "Each INPUT is a video file or a directory; a directory's whole tree is searched "
               "for\n"
               ".mp4, .mov, .mpg, .mpeg, .avi and .gif files (in any case).\n"
               "\n"
               "Options:\n"
               "  --model plus|nano|builder     the Vidlet model (default: plus)\n"
               "  --format avi|rvf|mp4          the output format (default: avi); Vidlet "
               "Builder\n"
               "                                plays avi and rvf only\n"
               "  --scaling contain|cover|fill  how the picture fits the screen (default: "
               "contain)\n"
               "  --normalize, --no-normalize   raise each video's sound to just below full "
               "scale\n"
               "                                (default: on)\n"
               "  --settings FILE.json          a settings file exported by the window; the "
               "options\n"
               "                                above win over it\n"
               "  -o, --output PATH             the output file when there is one input file, "
               "else\n"
               "                                the output directory (default: the current "
               "directory)\n"
               "  --jobs N                      conversions at once (default: the number of "
               "cores, %1)\n"
               "  --overwrite                   let inputs with the same name write one output "
               "file,\n"
               "                                the later input last\n"
               "  --quiet                       no progress and no summary; failures are still "
               "shown\n"
               "  -h, --help                    this text\n"
               "  --version                     the version\n"
               "\n"
               "Each output is named after its input with the format's extension: clip.mpeg "
               "becomes\n"
               "clip.avi. An existing output file is replaced; an input file is never written "
               "over.\n"
               "FFmpeg is taken from the installed resource folder, else from the build's, "
               "else from\n"
               "PATH; never from the current directory.\n"
               "\n"
               "Inspect options (an RVF file does not say how it was written):\n"
               "  --model plus|nano|builder     the model it was written for (default: plus)\n"
               "  --bits 8|16                   its pixel depth (default: 16)\n"
               "  --no-audio                    it has no audio blocks\n"
               "  --frame N --png OUT.png       writes frame N (the first is 0) as a PNG "
               "picture\n"
               "  --wav OUT.wav                 writes the audio as 16-bit PCM at 30720 Hz\n"
               "\n"
               "Exit status: 0 when every file converted (inspect: the file is a whole number "
               "of\n"
               "records), 1 when one did not, 2 for bad usage, 128 + the signal's number when\n"
               "interrupted (130 for Ctrl+C). A file is converted only when its output is whole\n"
               "as far as FFmpeg produced it and every FFmpeg run ended normally.\n")
        .arg(QThread::idealThreadCount());
}

QString versionText() {
    return QStringLiteral("vidlet-convert " VIDLET_VERSION "\n");
}

QString modelLabel(int tvType) {
    for (const CodeLabel& entry : TVTypes) {
        if (entry.code == tvType)
            return QLatin1String(entry.label);
    }
    return QString::number(tvType);
}

QString formatLabel(int outputFormat) {
    for (const NamedCode& entry : formatNames) {
        if (entry.code == outputFormat)
            return QString::fromLatin1(entry.name).toUpper();
    }
    return QString::number(outputFormat);
}

namespace {

bool inTable(const CodeLabel (&table)[3], int code) {
    for (const CodeLabel& entry : table) {
        if (entry.code == code)
            return true;
    }
    return false;
}

}  // namespace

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
        const SettingsImport import = loadJSONSettings(profile, read.content);
        if (import.status != SettingsImport::Status::Complete) {
            // The window would keep a part of such a file, or nothing, without a word; a script
            // is better told.
            result.error =
                QStringLiteral("the settings file %1 cannot be used: %2").arg(path, import.problem);
            return result;
        }
        profile.calculateVideoData();
        const ProfileSnapshot imported = profile.snapshot();
        if (!inTable(TVTypes, imported.TVTypeOption))
            result.error = QStringLiteral(
                               "the settings file %1 names TV type %2; the models "
                               "are 3 (Vidlet Plus), 2 (Vidlet Nano) and 1 (Vidlet "
                               "Builder)")
                               .arg(path)
                               .arg(imported.TVTypeOption);
        else if (!inTable(formatTypes, imported.outputFormat))
            result.error = QStringLiteral(
                               "the settings file %1 names output format %2; the "
                               "formats are 1 (AVI), 2 (RVF) and 3 (MP4)")
                               .arg(path)
                               .arg(imported.outputFormat);
        else if (imported.videoBitDepth != 8 && imported.videoBitDepth != 16)
            result.error = QStringLiteral(
                               "the settings file %1 names an RVF pixel depth of %2 "
                               "bits; it must be 8 or 16")
                               .arg(path)
                               .arg(imported.videoBitDepth);
        if (!result.ok())
            return result;
    }

    if (choices.tvType)
        profile.TVTypeOption = *choices.tvType;
    if (choices.outputFormat)
        profile.outputFormat = *choices.outputFormat;
    if (choices.scalingMode)
        profile.videoWindowOption = *choices.scalingMode;
    if (choices.normalize)
        profile.normalizeAudio = *choices.normalize;
    profile.calculateVideoData();
    result.profile = profile.snapshot();

    if (result.profile.TVTypeOption == TVType::Builder &&
        result.profile.outputFormat == OutputFormat::MP4)
        result.error = QStringLiteral(
            "Vidlet Builder does not play MP4 files: choose --format avi or --format rvf");
    return result;
}

}  // namespace batch
