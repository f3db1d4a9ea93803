#!/usr/bin/env bash
# Benchmark: the program against the I/O floor (cat of its inputs), per size.
#
#   bench/run.sh [--sizes small,medium,large] [--runs N] [--timeout SECONDS]
#                [--binary PATH]
#   bench/run.sh --compare OLD_BINARY NEW_BINARY [compare.sh options]
#
# Without --binary it builds the Release preset and measures
# build-release/darudazo. Every run gets a fresh copy of the input (the copy is
# not timed), so each run appends to the same list. A run that exceeds the
# timeout ends the measurement of its size and skips the larger sizes, which
# would only take longer. See bench/README.md for how to read the output.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
# shellcheck source=bench/lib.sh
source bench/lib.sh

if [[ ${1:-} == --compare ]]; then
    shift
    exec bench/compare.sh "$@"
fi

sizes=$BENCH_SIZES_ALL
runs=5
timeout=600
binary=
while (($#)); do
    case $1 in
        --sizes) sizes=${2:?}; shift 2;;
        --runs) runs=${2:?}; shift 2;;
        --timeout) timeout=${2:?}; shift 2;;
        --binary) binary=${2:?}; shift 2;;
        -h|--help) sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'; exit 0;;
        *) die "unknown option '$1' (try --help)";;
    esac
done
check_sizes "$sizes"
[[ $runs =~ ^[1-9][0-9]*$ ]] || die "--runs needs a positive number"

if [[ -z $binary ]]; then
    echo "bench: building the Release preset" >&2
    cmake --preset release >/dev/null
    cmake --build --preset release >/dev/null
    binary=build-release/darudazo
fi
[[ -x $binary ]] || die "no program at $binary"
binary=$(realpath "$binary")

median() {
    printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 }
        END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

work=$BENCH_SCRATCH/work
problems=()
rows=()
skip_rest=
for size in ${sizes//,/ }; do
    if [[ -n $skip_rest ]]; then
        rows+=("$size|-|-|-|-|-|-|-|-|-|skipped: a smaller size timed out")
        continue
    fi
    input=$(generate "$size")
    records=$(manifest "$input" records)
    added=$(manifest "$input" added)
    expected_line=$(manifest "$input" count_line)
    list_bytes=$((records * 345))
    input_mb=$(awk -v b="$(manifest "$input" input_bytes)" 'BEGIN { printf "%.1f", b / 1048576 }')
    lines=$(manifest "$input" nodelist_lines)
    echo "bench: $size: $records records, $lines nodelist lines, $added nodes to add" >&2

    times=()
    status=ok
    console=$BENCH_SCRATCH/console-$size.txt
    for ((run = 1; run <= runs; run++)); do
        fresh_copy "$input" "$work"
        read -r seconds _ code < <(python3 bench/measure.py --cwd "$work" \
            --set VARN=data --stdout "$console" --timeout "$timeout" -- "$binary")
        if [[ $code == timeout ]]; then
            status="timeout after ${timeout}s (run $run)"
            problems+=("$size: run $run exceeded ${timeout}s")
            skip_rest=1
            break
        fi
        grown=$(( $(stat -c %s "$work/data/bbslist.bbs") - list_bytes ))
        if [[ $code != 0 ]]; then
            problems+=("$size: run $run exited with $code")
        fi
        if ((grown != 345 * added)); then
            problems+=("$size: run $run: bbslist.bbs grew by $grown bytes, expected $((345 * added)) ($added records)")
        fi
        echo "bench:   run $run: ${seconds}s, exit $code, list +$((grown / 345)) records" >&2
        times+=("$seconds")
    done
    line=$(count_line "$console")
    if [[ $status == ok && $line != "$expected_line" ]]; then
        problems+=("$size: count line '$line', expected '$expected_line'")
    fi

    # The floor: the same input files, read whole, from the same page cache.
    fresh_copy "$input" "$work"
    cat_times=()
    for ((run = 1; run <= runs; run++)); do
        # shellcheck disable=SC2046  # input_files yields paths without blanks
        read -r seconds _ _ < <(python3 bench/measure.py -- cat $(input_files "$work"))
        cat_times+=("$seconds")
    done
    cat_median=$(median "${cat_times[@]}")

    if [[ $status != ok ]]; then
        rows+=("$size|$input_mb|$records|$lines|$added|-|$cat_median|-|-|$line|$status")
        continue
    fi

    # Peak memory: one more run, through /usr/bin/time (see measure.py).
    fresh_copy "$input" "$work"
    read -r _ rss_kib code < <(python3 bench/measure.py --rss --cwd "$work" \
        --set VARN=data --stdout "$console" --timeout "$timeout" -- "$binary")
    [[ $code == 0 ]] || problems+=("$size: memory run exited with $code")
    rss_mb=$(awk -v k="$rss_kib" 'BEGIN { if (k == "-") print "-"; else printf "%.1f", k / 1024 }')

    prog_median=$(median "${times[@]}")
    ratio=$(awk -v p="$prog_median" -v c="$cat_median" 'BEGIN { printf "%.1f", p / c }')
    rows+=("$size|$input_mb|$records|$lines|$added|$prog_median|$cat_median|$ratio|$rss_mb|$line|ok")
done
rm -rf "$work"

echo
echo "program: $binary"
echo "runs per size: $runs (median shown), timeout ${timeout}s per run"
echo
{
    echo "size|input_MB|records|nodelist_lines|added|program_s|cat_s|ratio|peak_MB|count line|status"
    printf '%s\n' "${rows[@]}"
} | column -t -s '|'

if ((${#problems[@]})); then
    echo
    echo "problems:"
    printf '  %s\n' "${problems[@]}"
    exit 1
fi
