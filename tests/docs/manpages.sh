#!/usr/bin/env bash
# The manual pages as man shows them on an 80-column terminal: groff reports no warning, no word
# is hyphenated (an option's name split at a line's end reads as another option), every "e.g."
# example of an option starts a line of its own under the description and shows more than the
# option's own name, and each command of EXAMPLES stands on one line.
#
#   manpages.sh <folder of the built pages>
set -uo pipefail
folder="$1"
fail=0
for page in vidlet-converter.1 vidlet-convert.1; do
    file="$folder/$page"
    if [ ! -f "$file" ]; then
        echo "FAIL: $page was not built (is help2man installed? scripts/setup installs it)"
        fail=1
        continue
    fi
    warnings="$(MANWIDTH=80 man --warnings -l "$file" 2>&1 >/dev/null)"
    if [ -n "$warnings" ]; then
        echo "FAIL: $page: groff warns:"; echo "$warnings"; fail=1
    fi
    text="$(MANWIDTH=80 man -l "$file" 2>/dev/null)"
    if [ -z "$text" ]; then
        echo "FAIL: $page shows nothing"; fail=1; continue
    fi
    if hyphenated="$(grep -n $'\u2010$\\|[[:alpha:]]-$' <<<"$text")"; then
        echo "FAIL: $page: words hyphenated at a line's end:"; echo "$hyphenated"; fail=1
    fi
    if inline="$(grep -n '[^[:space:]].*e\.g\. ' <<<"$text")"; then
        echo "FAIL: $page: an example runs on after its description:"; echo "$inline"; fail=1
    fi
    if empty="$(grep -nE '^ +e\.g\. -[-[:alnum:]]+$' <<<"$text")"; then
        echo "FAIL: $page: an example that is only its option's name:"; echo "$empty"; fail=1
    fi
    # EXAMPLES: a command at the section's indent, its description indented under it.
    if broken="$(awk '/^[A-Z]/ { section = $0; next }
                      section == "EXAMPLES" && /^       [^ ]/ && !/^       vidlet-convert / { print }' \
                     <<<"$text")" && [ -n "$broken" ]; then
        echo "FAIL: $page: an example command runs onto a second line:"; echo "$broken"; fail=1
    fi
done
[ "$fail" -eq 0 ] && echo "manual pages: no warning, no hyphenation, examples on lines of their own"
exit "$fail"
