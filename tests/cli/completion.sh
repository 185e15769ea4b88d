#!/usr/bin/env bash
# The bash completion of vidlet-convert, run by bash-completion as an interactive shell would:
# option names per command, the values of the list options (also after "="), and file names
# narrowed by the option's extension.
#
#   completion.sh <completion file>
set -uo pipefail
completion="$1"
# shellcheck disable=SC1091
source /usr/share/bash-completion/bash_completion || { echo "FAIL: no bash-completion" >&2; exit 1; }
# shellcheck disable=SC1090
source "$completion"

dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1
mkdir sub
touch a.json b.mp4 c.rvf d.png

# As an interactive shell has it: "=" separates words, which _init_completion -s joins again.
COMP_WORDBREAKS=$' \t\n"\'><=;|&(:'
fail=0
# check "EXPECTED (sorted, blank-separated)" WORD...: completes the last word of the line.
check() {
    local expected="$1"
    shift
    COMP_WORDS=(vidlet-convert "$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    # The line as typed: no blanks around a "=" that readline split off.
    COMP_LINE="$(sed 's/ = /=/g; s/ =$/=/' <<<"${COMP_WORDS[*]}")"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    _vidlet_convert vidlet-convert "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    local got
    got="$(printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort | tr '\n' ' ' | sed 's/ $//')"
    if [ "$got" != "$expected" ]; then
        echo "FAIL: vidlet-convert $* -> '$got', expected '$expected'" >&2
        fail=1
    fi
}

check "--model" --mo
check "--no-audio --no-normalize --normalize" --no
check "--output --overwrite" --o
check "builder nano plus" --model ""
check "rvf" --format = r
check "builder nano plus" --model = ""
check "contain cover" a.mp4 --scaling c
check "a.json sub" --settings ""
check "a.json b.mp4 c.rvf d.png inspect preview sub" ""
check "a.json b.mp4 c.rvf d.png sub" b.mp4 ""
check "" --jobs ""
# inspect: its own options and values; RVF files as its input.
check "--bits" inspect c.rvf --b
check "" inspect c.rvf --jo
check "16 8" inspect c.rvf --bits ""
check "d.png sub" inspect c.rvf --png ""
check "c.rvf sub" inspect ""
check "--duration" a.mp4 --du
check "--dry-run" a.mp4 --dr
check "16 8" a.mp4 --format rvf --bits ""
# preview: its own options and the profile's.
check "--scale --scaling" preview b.mp4 --sca
check "--scale --scaling --settings --sheet" preview b.mp4 --s
check "contain cover fill" preview b.mp4 --scaling ""
check "d.png sub" preview b.mp4 --sheet ""
check "" preview b.mp4 --jo
# "inspect" is a command only as the first word.
check "" a.mp4 ins

[ "$fail" -eq 0 ] && echo "PASS: completion"
exit "$fail"
