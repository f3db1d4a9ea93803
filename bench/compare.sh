#!/usr/bin/env bash
# Run two builds of the program on the same fresh inputs and compare, byte for
# byte, everything they produce: every file in the run directory afterwards
# (bbslist.bbs, varn.ans, varn.asc and anything else), the console output, the
# error output and the exit code.
#
#   bench/compare.sh OLD_BINARY NEW_BINARY [--sizes small,medium,large,huge,giant]
#                    [--timeout SECONDS]
#
# Besides the benchmark inputs it runs the small input whose operator's net
# ends at a phone number that is already listed (the scan stops there), so
# the duplicate answer is compared where it is true, not only where it is
# false, and the sample board (sample/), twice on the same copy as the demo
# does: the second run finds the first new system listed already. Exit
# status 0 when every case is identical, 1 otherwise.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
# shellcheck source=bench/lib.sh
source bench/lib.sh

(($# >= 2)) || die "usage: bench/compare.sh OLD_BINARY NEW_BINARY [--sizes LIST] [--timeout SECONDS]"
old=$(realpath "$1")
new=$(realpath "$2")
shift 2
[[ -x $old ]] || die "no program at $old"
[[ -x $new ]] || die "no program at $new"
sizes=$BENCH_SIZES_ALL
timeout=600
while (($#)); do
    case $1 in
        --sizes) sizes=${2:?}; shift 2;;
        --timeout) timeout=${2:?}; shift 2;;
        *) die "unknown option '$1'";;
    esac
done
check_sizes "$sizes"

cases=()
for size in ${sizes//,/ }; do cases+=("$size:semicolon"); done
cases+=("small:duplicate" "sample:board")

root=$(work_root)
trap 'rm -rf "$root"' EXIT
mkdir -p "$BENCH_SCRATCH"
rm -rf "$BENCH_SCRATCH/compare-failed"
echo "ran in: $(describe_place "$root")"
differ=0
declare -A seconds
for case in "${cases[@]}"; do
    size=${case%%:*}
    ending=${case##*:}
    # The sample board runs twice on one copy; a benchmark input once.
    passes=1
    if [[ $size == sample ]]; then
        input=sample
        passes=2
    else
        input=$(generate "$size" "$ending")
    fi
    for side in old new; do
        fresh_copy "$input" "$root/$side/run"
        binary=$old
        [[ $side == new ]] && binary=$new
        : >"$root/$side/console"
        : >"$root/$side/stderr"
        : >"$root/$side/exit"
        for ((pass = 1; pass <= passes; pass++)); do
            read -r "seconds[$side]" _ code < <(python3 bench/measure.py --cwd "$root/$side/run" \
                --set VARN=data --stdout "$root/$side/console.$pass" --stderr "$root/$side/stderr.$pass" \
                --timeout "$timeout" -- "$binary")
            cat "$root/$side/console.$pass" >>"$root/$side/console"
            cat "$root/$side/stderr.$pass" >>"$root/$side/stderr"
            rm "$root/$side/console.$pass" "$root/$side/stderr.$pass"
            echo "$code" >>"$root/$side/exit"
        done
    done

    found=()
    diff -r -q "$root/old/run" "$root/new/run" >"$root/tree.diff" 2>&1 \
        || found+=("files: $(tr '\n' ';' <"$root/tree.diff")")
    for part in console stderr exit; do
        cmp -s "$root/old/$part" "$root/new/$part" || found+=("$part differs")
    done
    if grep -qx timeout "$root/old/exit" "$root/new/exit"; then found+=("a run timed out"); fi

    label="$size ($ending)"
    if ((${#found[@]})); then
        differ=1
        echo "DIFFERENT  $label: old ${seconds[old]}s, new ${seconds[new]}s"
        printf '    %s\n' "${found[@]}"
        # Keep the evidence of the first difference for a look.
        [[ -d $BENCH_SCRATCH/compare-failed ]] || cp -R "$root" "$BENCH_SCRATCH/compare-failed"
    else
        echo "identical  $label: $(count_line "$root/new/console"), exit $(paste -s -d ' ' "$root/new/exit"), old ${seconds[old]}s, new ${seconds[new]}s"
    fi
done
rm -rf "$root"
if ((differ)); then
    echo "evidence of the first difference kept in $BENCH_SCRATCH/compare-failed"
fi
exit "$differ"
