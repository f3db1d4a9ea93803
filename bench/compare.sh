#!/usr/bin/env bash
# Run two builds of the program on the same fresh inputs and compare, byte for
# byte, everything they leave: every file in the run directory afterwards
# (bbslist.bbs, varn.ans, varn.asc and anything else, with its type and
# permissions), the console output, the error output and the exit code.
#
#   bench/compare.sh OLD_BINARY NEW_BINARY [--sizes LIST|none]
#                    [--boards LIST|none] [--mask-places] [--timeout SECONDS]
#
# The cases: the benchmark inputs (--sizes, default all of them); the small
# input whose operator's net ends at a phone number that is already listed,
# so the duplicate answer is compared where it is true, not only where it is
# false; and the boards of bench/boards.py (--boards, default all): the
# sample board, run twice on the same copy as the demo does, and copies of it
# with one thing wrong or changed (a missing or read-only file, a damaged
# list, LF line ends, a weekly nodelist, WHOLENET, ...). The weekly boards run
# under a fixed date through faketime; they are skipped, with a note, where
# faketime is missing or a build is statically linked (its LD_PRELOAD cannot
# reach such a build).
#
# --mask-places: the place in a run-time error report ("at SSSS:OOOO") names
# a line of the source, which moves between builds; with this option it is
# read as "at SSSS:OOOO" on both sides. Off by default: two builds of the
# same source must agree on it too.
#
# Exit status 0 when every case compared is identical, 1 otherwise, 2 on
# wrong usage. The evidence of the first difference is kept in
# scratch/bench/compare-failed/.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
# shellcheck source=bench/lib.sh
source bench/lib.sh

usage="usage: bench/compare.sh OLD_BINARY NEW_BINARY [--sizes LIST|none] [--boards LIST|none] [--mask-places] [--timeout SECONDS]"
(($# >= 2)) || die "$usage"
[[ -x $1 ]] || die "no program at $1"
[[ -x $2 ]] || die "no program at $2"
old=$(realpath "$1")
new=$(realpath "$2")
shift 2
sizes=$BENCH_SIZES_ALL
boards=all
mask_places=
timeout=600
while (($#)); do
    case $1 in
        --sizes) sizes=${2?}; shift 2;;
        --boards) boards=${2?}; shift 2;;
        --mask-places) mask_places=1; shift;;
        --timeout) timeout=${2:?}; shift 2;;
        -h|--help) sed -n '2,28p' "$0" | sed 's/^# \{0,1\}//'; exit 0;;
        *) die "unknown option '$1' ($usage)";;
    esac
done
[[ $sizes == none ]] && sizes=
check_sizes "$sizes"
all_boards=$(python3 bench/boards.py --list | cut -f 1 | paste -s -d ,)
[[ $boards == all ]] && boards=$all_boards
[[ $boards == none ]] && boards=
for board in ${boards//,/ }; do
    [[ ,$all_boards, == *",$board,"* ]] || die "unknown board '$board' (known: $all_boards)"
done

# A fixed date reaches a build only through faketime's preload library.
dates_note=
if ! command -v faketime >/dev/null; then
    dates_note="faketime is not installed"
elif ! has_interpreter "$old"; then
    dates_note="$old is statically linked, faketime cannot reach it"
elif ! has_interpreter "$new"; then
    dates_note="$new is statically linked, faketime cannot reach it"
fi

cases=()
for size in ${sizes//,/ }; do cases+=("input:$size:semicolon"); done
[[ -n $sizes ]] && cases+=("input:small:duplicate")
for board in ${boards//,/ }; do cases+=("board:$board"); done

root=$(work_root)
trap 'rm -rf "$root"' EXIT
mkdir -p "$BENCH_SCRATCH"
rm -rf "$BENCH_SCRATCH/compare-failed"
boards_dir=$BENCH_SCRATCH/boards
rm -rf "$boards_dir"
[[ -n $boards ]] && python3 bench/boards.py --out "$boards_dir"
echo "old: $old"
echo "new: $new"
echo "ran in: $(describe_place "$root")"
[[ -n $mask_places ]] && echo "places of run-time error reports masked (--mask-places)"

# tree DIR: every entry under DIR with its type, permissions and link target,
# one a line, in a fixed order.
tree() {
    (cd "$1" && find . -mindepth 1 -printf '%P %y %m %l\n' | LC_ALL=C sort)
}

# comparable FILE: the file as it is compared, the places masked on request.
comparable() {
    if [[ -n $mask_places ]]; then
        sed -E 's/ at [0-9A-F]{4}:[0-9A-F]{4}\./ at SSSS:OOOO./g' "$1"
    else
        cat "$1"
    fi
}

differ=0
identical=0
skipped=0
declare -A seconds
for case in "${cases[@]}"; do
    kind=${case%%:*}
    passes=1
    varn=data
    date=
    stdin=
    if [[ $kind == input ]]; then
        rest=${case#input:}
        size=${rest%%:*}
        ending=${rest##*:}
        label="$size ($ending)"
        source_dir=$(generate "$size" "$ending")
    else
        name=${case#board:}
        label="board $name"
        source_dir=$boards_dir/$name
        settings=$boards_dir/$name.json
        passes=$(json_field "$settings" passes)
        varn=$(json_field "$settings" varn)
        date=$(json_field "$settings" date)
        stdin=$(json_field "$settings" stdin)
        [[ $date == null ]] && date=
        [[ $stdin == null ]] && stdin=
        if [[ -n $date && -n $dates_note ]]; then
            echo "skipped    $label: it needs the date $date and $dates_note"
            skipped=$((skipped + 1))
            continue
        fi
    fi
    environment=(--set "VARN=$varn")
    [[ $varn == null ]] && environment=(--unset VARN)
    # Both sides run in the same directory, one after the other, since a
    # run may name its directory (the hint of a missing darudazo.cfg does);
    # each side's directory is then moved aside for the comparison.
    run_dir=$root/run
    for side in old new; do
        mkdir -p "$root/$side"
        rm -rf "$root/$side/run"
        if [[ $kind == input ]]; then
            fresh_copy "$source_dir" "$run_dir"
        else
            copy_board "$source_dir" "$run_dir"
        fi
        binary=$old
        [[ $side == new ]] && binary=$new
        command=("$binary")
        [[ -n $date ]] && command=(env TZ=UTC faketime "$date" "$binary")
        input_file=/dev/null
        [[ -n $stdin ]] && input_file=$run_dir/$stdin
        : >"$root/$side/console"
        : >"$root/$side/stderr"
        : >"$root/$side/exit"
        for ((pass = 1; pass <= passes; pass++)); do
            read -r "seconds[$side]" _ code < <(python3 bench/measure.py --cwd "$run_dir" \
                "${environment[@]}" --stdin "$input_file" \
                --stdout "$root/$side/console.$pass" --stderr "$root/$side/stderr.$pass" \
                --timeout "$timeout" -- "${command[@]}")
            cat "$root/$side/console.$pass" >>"$root/$side/console"
            cat "$root/$side/stderr.$pass" >>"$root/$side/stderr"
            rm "$root/$side/console.$pass" "$root/$side/stderr.$pass"
            echo "$code" >>"$root/$side/exit"
        done
        tree "$run_dir" >"$root/$side/tree"
        mv "$run_dir" "$root/$side/run"
    done

    found=()
    cmp -s "$root/old/tree" "$root/new/tree" \
        || found+=("entries, types or permissions: $(diff "$root/old/tree" "$root/new/tree" | grep '^[<>]' | tr '\n' ';')")
    diff -r -q "$root/old/run" "$root/new/run" >"$root/contents.diff" 2>&1 \
        || found+=("files: $(tr '\n' ';' <"$root/contents.diff")")
    for part in console stderr exit; do
        if ! cmp -s <(comparable "$root/old/$part") <(comparable "$root/new/$part"); then
            # The first lines that differ, old (<) and new (>), to see at once.
            found+=("$part differs: $(diff <(comparable "$root/old/$part") <(comparable "$root/new/$part") \
                | grep -a '^[<>]' | head -n 4 | tr -d '\r' | tr '\n' ';' || true)")
        fi
    done
    if grep -qx timeout "$root/old/exit" "$root/new/exit"; then found+=("a run timed out"); fi

    if ((${#found[@]})); then
        differ=1
        echo "DIFFERENT  $label: old ${seconds[old]}s, new ${seconds[new]}s"
        printf '    %s\n' "${found[@]}"
        # Keep the evidence of the first difference for a look.
        [[ -d $BENCH_SCRATCH/compare-failed ]] || cp -R "$root" "$BENCH_SCRATCH/compare-failed"
    else
        identical=$((identical + 1))
        last_line=$(tr -d '\r' <"$root/new/console" | grep -a -v '^[[:space:]]*$' | tail -n 1 || true)
        echo "identical  $label: exit $(paste -s -d ' ' "$root/new/exit"), \"$last_line\", old ${seconds[old]}s, new ${seconds[new]}s"
    fi
done
rm -rf "$root"
echo
echo "$identical identical, $((${#cases[@]} - identical - skipped)) different, $skipped skipped"
if ((differ)); then
    echo "evidence of the first difference kept in $BENCH_SCRATCH/compare-failed"
fi
exit "$differ"
