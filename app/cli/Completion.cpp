/*
 * Builds the bash completion script from the option table. bashCompletion() calls commandPart()
 * once per command; each call filters the table by scope and returns the option words and the case
 * branches that complete their values, made with spellings() and valueAction(). The pieces fill
 * one script template, whose inspect and preview blocks return before the conversion's part is
 * reached. Table text enters the shell code unescaped, so a single quote in a word or extension
 * would break the script.
 */
#include "app/cli/Completion.h"

#include "app/cli/BatchOptions.h"

#include <QStringList>

using namespace batch;

namespace {

// The case pattern of an option's spellings: "-o|--output".
QString spellings(const CommandLineOption& option) {
    QStringList names;
    for (const QString& name : option.names)
        names << spelledOption(name);
    return names.join(u'|');
}

// What the completion offers after an option: its words, file names, or nothing.
QString valueAction(const CommandLineOption& option) {
    switch (option.completion) {
        case ValueCompletion::Words:
            // compgen splits the list at blanks, so a value with a space in it would be offered as
            // two.
            return QStringLiteral("COMPREPLY=($(compgen -W '%1' -- \"$cur\"))")
                .arg(option.words.join(u' '));
        case ValueCompletion::Files:
            return option.fileExtension.isEmpty()
                       ? QStringLiteral("_filedir")
                       : QStringLiteral("_filedir '%1'").arg(option.fileExtension);
        case ValueCompletion::None:
            break;
    }
    // ":" is the shell's no-op; with the return after it in the branch, nothing is offered, not
    // even file names.
    return QStringLiteral(":");
}

// The options of one command, as completion words and as case branches for their values.
struct CommandPart {
    QStringList words;
    QString valueCases;
};

CommandPart commandPart(Scope scope, int indent) {
    CommandPart part;
    for (const CommandLineOption& option : commandLineOptions()) {
        if (!optionInScope(option, scope))
            continue;
        for (const QString& name : option.names) {
            // One-letter names are not offered as words but stay in the case pattern, so the value
            // after -o is still completed.
            if (name.size() > 1)
                part.words << spelledOption(name);
        }
        // Without a value there is no branch, and the next word is completed as usual. The names o
        // and output with plain file values give "-o|--output) _filedir; return ;;".
        if (!option.valueName.isEmpty())
            part.valueCases +=
                QStringLiteral("%1%2) %3; return ;;\n")
                    .arg(QString(indent, u' '), spellings(option), valueAction(option));
    }
    return part;
}

}  // namespace

QString bashCompletion() {
    const CommandPart convert = commandPart(Scope::Convert, 8);
    const CommandPart inspect = commandPart(Scope::Inspect, 12);
    const CommandPart preview = commandPart(Scope::Preview, 12);
    // The texts go in by placeholder number, not by position: %5 and %6 (preview) stand before %3
    // and %4 (convert). With -s, _init_completion splits --name=value into prev and cur, and
    // $split then ends the completion where no branch matched. The cword test leaves the word
    // "inspect" itself to be completed while it is being typed.
    return QStringLiteral(
               "# bash completion for vidlet-convert: its options, their values and file "
               "names.\n"
               "# Written at build time from the tool's option table.\n"
               "\n"
               "_vidlet_convert() {\n"
               "    local cur prev words cword split\n"
               "    _init_completion -s || return\n"
               "\n"
               "    if [[ ${words[1]-} == inspect && $cword -gt 1 ]]; then\n"
               "        case $prev in\n"
               "%1"
               "        esac\n"
               "        $split && return\n"
               "        if [[ $cur == -* ]]; then\n"
               "            COMPREPLY=($(compgen -W '%2' -- \"$cur\"))\n"
               "        else\n"
               "            _filedir rvf\n"
               "        fi\n"
               "        return\n"
               "    fi\n"
               "\n"
               "    if [[ ${words[1]-} == preview && $cword -gt 1 ]]; then\n"
               "        case $prev in\n"
               "%5"
               "        esac\n"
               "        $split && return\n"
               "        if [[ $cur == -* ]]; then\n"
               "            COMPREPLY=($(compgen -W '%6' -- \"$cur\"))\n"
               "        else\n"
               "            _filedir\n"
               "        fi\n"
               "        return\n"
               "    fi\n"
               "\n"
               "    case $prev in\n"
               "%3"
               "    esac\n"
               "    $split && return\n"
               "    if [[ $cur == -* ]]; then\n"
               "        COMPREPLY=($(compgen -W '%4' -- \"$cur\"))\n"
               "        return\n"
               "    fi\n"
               "    # Inputs: video files and directories; the commands only as the first word.\n"
               "    _filedir\n"
               "    if ((cword == 1)); then\n"
               "        COMPREPLY+=($(compgen -W 'inspect preview' -- \"$cur\"))\n"
               "    fi\n"
               "} &&\n"
               "    complete -F _vidlet_convert vidlet-convert\n")
        .arg(inspect.valueCases, inspect.words.join(u' '), convert.valueCases,
             convert.words.join(u' '), preview.valueCases, preview.words.join(u' '));
}
