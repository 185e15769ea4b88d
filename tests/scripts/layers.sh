#!/usr/bin/env bash
# Checks that the program's folders stay layered, each a library of its own side:
#   app/, app/cli/, benchlib/   the window, the command-line tool, the bench library
#   convert/, source/           the conversion and the source selection, side by side
#   device/
#   ffmpeg/
#   profile/
#   common/                     the ground
# A file may include a file of its own folder or of a folder below it; never one above it or
# beside it. A CMake target may link a target of its own folders or below, never one above or
# beside. Each folder's files go into one library, and the core folders' library has no widgets.
# Inside a folder the includes form no loop: a header and its sources (one name) are one module,
# and no module reaches itself through the includes of its folder.
#
#   layers.sh SOURCE_FOLDER
set -uo pipefail
root="$1"
cd "$root" || exit 1
fail=0

declare -A rank=([app]=6 [app/cli]=6 [benchlib]=6 [convert]=4 [source]=4 [device]=3 [ffmpeg]=2
                 [profile]=1 [common]=0)
core_folders=(common profile ffmpeg device convert)

# The folder a path belongs to: app/cli is a folder of its own, otherwise the first component.
folder_of() {
    case "$1" in
        app/cli/*) echo app/cli ;;
        */*) echo "${1%%/*}" ;;
        *) echo . ;;
    esac
}

# A folder may use another when both are one, or the other is lower.
allowed() {
    [ "$1" = "$2" ] || ((${rank[$2]} < ${rank[$1]}))
}

direction() {
    if ((${rank[$2]} > ${rank[$1]})); then echo "above"; else echo "beside"; fi
}

# 1. The includes.
for folder in "${!rank[@]}"; do
    for file in "$folder"/*.cpp "$folder"/*.h; do
        [ -f "$file" ] || continue
        while IFS=: read -r line target; do
            included="$(folder_of "$target")"
            [ -n "${rank[$included]+set}" ] || continue
            if ! allowed "$folder" "$included"; then
                echo "FAIL: $file:$line includes \"$target\", a folder $(direction "$folder" "$included") $folder/" >&2
                fail=1
            fi
        done < <(sed -n -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1/p;t;s/.*//p' "$file" |
                 awk 'NF { print NR ":" $0 }')
    done
done

# 2. The targets. Each CMake list's commands with their arguments on one line, comments taken off.
commands() {
    sed -e 's/#.*//' "$1" | tr '\n' ' ' |
        grep -o -E '(add_library|add_executable|target_sources|target_link_libraries)\([^)]*\)' |
        sed -E 's/\(/ /; s/\)$//; s/[[:space:]]+/ /g'
}

declare -A target_folders   # target -> its folders, blank-separated
declare -A libraries        # library targets
declare -A links            # target -> what it links
for list in CMakeLists.txt "${!rank[@]}"; do
    [ "$list" = CMakeLists.txt ] || list="$list/CMakeLists.txt"
    [ -f "$list" ] || continue
    folder="$(folder_of "$list")"
    while read -r command target rest; do
        case "$command" in
            add_library) libraries[$target]=1 ;;
        esac
        case "$command" in
            add_library | add_executable | target_sources)
                if [ "$folder" != . ] && [[ " ${target_folders[$target]:-} " != *" $folder "* ]]; then
                    target_folders[$target]+=" $folder"
                fi
                ;;
            target_link_libraries)
                links[$target]+=" $rest"
                ;;
        esac
    done < <(commands "$list")
done

# A target's place: the highest of its folders, and which folders are that high.
top_rank() {
    local best=-1 f
    for f in ${target_folders[$1]}; do
        ((${rank[$f]} > best)) && best=${rank[$f]}
    done
    echo "$best"
}
top_folders() {
    local best f
    best="$(top_rank "$1")"
    for f in ${target_folders[$1]}; do
        ((${rank[$f]} == best)) && echo "$f"
    done | sort
}

for target in "${!links[@]}"; do
    [ -n "${target_folders[$target]:-}" ] || continue
    for linked in ${links[$target]}; do
        [ -n "${target_folders[$linked]:-}" ] || continue
        mine="$(top_rank "$target")"
        theirs="$(top_rank "$linked")"
        if ((theirs > mine)); then
            echo "FAIL: the target $target links $linked, a target above it" >&2
            fail=1
        elif ((theirs == mine)) && [ -n "$(comm -13 <(top_folders "$target") <(top_folders "$linked"))" ]; then
            echo "FAIL: the target $target links $linked, a target beside it" >&2
            fail=1
        fi
    done
done

# 3. One library per folder; the core folders' library without widgets.
for folder in "${!rank[@]}"; do
    [ -f "$folder/CMakeLists.txt" ] || continue
    owners=()
    for target in "${!target_folders[@]}"; do
        if [ -n "${libraries[$target]:-}" ] && [[ " ${target_folders[$target]} " == *" $folder "* ]]; then
            owners+=("$target")
        fi
    done
    if ((${#owners[@]} != 1)); then
        echo "FAIL: the files of $folder/ go into ${#owners[@]} libraries (${owners[*]}), not one" >&2
        fail=1
    fi
done
for folder in "${core_folders[@]}"; do
    for target in "${!target_folders[@]}"; do
        if [[ " ${target_folders[$target]} " == *" $folder "* ]] &&
            [[ " ${links[$target]:-} " == *" Qt6::Widgets "* ]]; then
            echo "FAIL: $folder/ is a core folder, but its target $target links Qt6::Widgets" >&2
            fail=1
        fi
    done
done

# 4. No include loop inside a folder.
for folder in "${!rank[@]}"; do
    loops="$(
        for file in "$folder"/*.cpp "$folder"/*.h; do
            [ -f "$file" ] || continue
            from="$(basename "${file%.*}")"
            sed -n -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1/p' "$file" |
                while read -r target; do
                    [ "$(folder_of "$target")" = "$folder" ] || continue
                    to="$(basename "${target%.*}")"
                    [ "$to" = "$from" ] || echo "$from $to"
                done
        done | sort -u |
            awk '{ node[$1]; node[$2]; reach[$1, $2] = 1 }
                 END {
                     for (k in node) for (i in node) if ((i, k) in reach)
                         for (j in node) if ((k, j) in reach) reach[i, j] = 1
                     for (i in node) if ((i, i) in reach) print i
                 }' | sort | tr '\n' ' '
    )"
    if [ -n "$loops" ]; then
        echo "FAIL: the includes of $folder/ go round in a loop through: $loops" >&2
        fail=1
    fi
done

exit "$fail"
