#!/usr/bin/env bash
# Benchmark: the program against the I/O floor (cat of its inputs), per size.
#
#   bench/run.sh [--sizes small,medium,large,huge,giant] [--runs N]
#                [--timeout SECONDS] [--binary PATH]
#   bench/run.sh --compare OLD_BINARY NEW_BINARY [compare.sh options]
#
# Without --binary it builds the Release preset and measures
# build-release/darudazo. Every run gets a fresh, synced copy of the input on
# tmpfs where there is one (the copy is not timed), so each run appends to the
# same list. A run that exceeds the timeout ends the measurement of its size
# and skips the larger sizes, which would only take longer. See
# bench/README.md for how to read the output.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
# shellcheck source=bench/lib.sh
source bench/lib.sh

if [[ ${1:-} == --compare ]]; then
    shift
    exec bench/compare.sh "$@"
fi

sizes=$BENCH_SIZES_ALL
runs=9
timeout=600
binary=
while (($#)); do
    case $1 in
        --sizes) sizes=${2:?}; shift 2;;
        --runs) runs=${2:?}; shift 2;;
        --timeout) timeout=${2:?}; shift 2;;
        --binary) binary=${2:?}; shift 2;;
        -h|--help) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 0;;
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

root=$(work_root)
trap 'rm -rf "$root"' EXIT
work=$root/run
problems=()
rows=()
declare -A measured
skip_rest=
for size in ${sizes//,/ }; do
    if [[ -n $skip_rest ]]; then
        rows+=("$size|${BENCH_SIZE_FACTOR[$size]}|-|-|-|-|-|-|-|-|-|skipped: a smaller size timed out")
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

    # The program and the floor, cat of the same input files, take turns, so
    # that both see the machine in the same state. Each run of either reads
    # a fresh, synced copy: the first read of pages just written costs more
    # than reading them again (the kernel moves them to its active list), so
    # a copy that cat had read before would make the floor too low.
    times=()
    cat_times=()
    ratios=()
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
        fresh_copy "$input" "$root/cat"
        # shellcheck disable=SC2046  # input_files yields paths without blanks
        read -r cat_seconds _ _ < <(python3 bench/measure.py -- cat $(input_files "$root/cat"))
        echo "bench:   run $run: ${seconds}s (cat ${cat_seconds}s), exit $code, list +$((grown / 345)) records" >&2
        times+=("$seconds")
        cat_times+=("$cat_seconds")
        ratios+=("$(awk -v p="$seconds" -v c="$cat_seconds" 'BEGIN { printf "%.4f", p / c }')")
    done
    line=$(count_line "$console")
    if [[ $status == ok && $line != "$expected_line" ]]; then
        problems+=("$size: count line '$line', expected '$expected_line'")
    fi
    cat_median=$(median "${cat_times[@]}")

    if [[ $status != ok ]]; then
        rows+=("$size|${BENCH_SIZE_FACTOR[$size]}|$input_mb|$records|$lines|$added|-|$cat_median|-|-|$line|$status")
        continue
    fi

    # Peak memory: one more run, through /usr/bin/time (see measure.py).
    fresh_copy "$input" "$work"
    read -r _ rss_kib code < <(python3 bench/measure.py --rss --cwd "$work" \
        --set VARN=data --stdout "$console" --timeout "$timeout" -- "$binary")
    [[ $code == 0 ]] || problems+=("$size: memory run exited with $code")
    rss_mb=$(awk -v k="$rss_kib" 'BEGIN { if (k == "-") print "-"; else printf "%.1f", k / 1024 }')

    prog_median=$(median "${times[@]}")
    # The ratio of each run to the cat right after it, the median of those:
    # a machine that gets busier or quieter during the runs moves both sides.
    ratio=$(awk -v r="$(median "${ratios[@]}")" 'BEGIN { printf "%.2f", r }')
    rows+=("$size|${BENCH_SIZE_FACTOR[$size]}|$input_mb|$records|$lines|$added|$prog_median|$cat_median|$ratio|$rss_mb|$line|ok")
    measured[$size]="$prog_median $ratio $rss_mb $records $lines"
done

echo
echo "program: $binary"
echo "ran in: $(describe_place "$root")"
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //'), Linux $(uname -r)"
echo "runs per size: $runs (median shown), timeout ${timeout}s per run"
echo
{
    echo "size|times_worst|input_MB|records|nodelist_lines|added|program_s|cat_s|ratio|peak_MB|count line|status"
    printf '%s\n' "${rows[@]}"
} | column -t -s '|'

# Growth: the time per record plus nodelist line read, against the worst
# case's; a linear program stays near 1.0 at every size.
if [[ -n ${measured[large]:-} ]]; then
    read -r base_s _ _ base_records base_lines <<<"${measured[large]}"
    echo
    echo "growth (time per list record plus nodelist line, large = 1.00):"
    for size in ${sizes//,/ }; do
        [[ -n ${measured[$size]:-} ]] || continue
        read -r s _ _ r l <<<"${measured[$size]}"
        awk -v s="$s" -v r="$r" -v l="$l" -v bs="$base_s" -v br="$base_records" -v bl="$base_lines" \
            -v name="$size" 'BEGIN { printf "  %-7s %.2f\n", name, (s / (r + l)) / (bs / (br + bl)) }'
    done
fi

# The targets: the worst case within 2x cat and under 4 MB, four times it
# within 2.5x cat.
target() {  # SIZE FIELD LIMIT LABEL
    local values field
    [[ -n ${measured[$1]:-} ]] || return 0
    read -r -a values <<<"${measured[$1]}"
    field=${values[$2]}
    if awk -v v="$field" -v l="$3" 'BEGIN { exit !(v < l) }'; then
        echo "  met     $4: $field"
    else
        echo "  MISSED  $4: $field"
    fi
}
echo
echo "targets:"
target large 1 2 "large: ratio under 2"
target large 2 4 "large: peak_MB under 4"
target giant 1 2.5 "giant: ratio under 2.5"

if ((${#problems[@]})); then
    echo
    echo "problems:"
    printf '  %s\n' "${problems[@]}"
    exit 1
fi
