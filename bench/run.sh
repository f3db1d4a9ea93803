#!/usr/bin/env bash
# Benchmark: the program against the I/O floor (cat of its inputs) and the
# floor of its job (bench/floor.cpp: the inputs read, the records appended
# with one write and one fdatasync), per input, on tmpfs and on the real disk.
#
#   bench/run.sh [--sizes LIST] [--disk-sizes LIST|none] [--runs N]
#                [--cpu N|none] [--timeout SECONDS] [--binary PATH]
#   bench/run.sh --compare OLD_BINARY NEW_BINARY [compare.sh options]
#
# LIST: a comma list of inputs (default: the five sizes small, medium, large,
# huge, giant and the three shapes large-list4, large-lines4, large-net4),
# each measured on tmpfs where there is one; --disk-sizes (default large)
# names those measured on the real disk as well (BENCH_DISK, else
# scratch/bench in the tree). Without --binary it builds the Release preset
# and measures build-release/darudazo. Everything after the inputs are
# generated runs on one CPU (--cpu N, default the last CPU this process may
# use; --cpu none leaves the scheduler to choose): the copies, cat, the floor
# and the program, in turns, N rounds per input and place (default 15), each
# run on a fresh, synced copy (the copy is not timed). A run over the
# timeout ends the measurement and skips the inputs after it. Exit status: 0
# when every run was right and every target met, 1 when a run went wrong, 3
# when the runs were right but a target was missed, 2 on wrong usage. See
# bench/README.md.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
# shellcheck source=bench/lib.sh
source bench/lib.sh

if [[ ${1:-} == --compare ]]; then
    shift
    exec bench/compare.sh "$@"
fi

sizes=$BENCH_SIZES_ALL
disk_sizes=large
runs=15
cpu=last
timeout=600
binary=
while (($#)); do
    case $1 in
        --sizes) sizes=${2:?}; shift 2;;
        --disk-sizes) disk_sizes=${2:?}; shift 2;;
        --runs) runs=${2:?}; shift 2;;
        --cpu) cpu=${2:?}; shift 2;;
        --timeout) timeout=${2:?}; shift 2;;
        --binary) binary=${2:?}; shift 2;;
        -h|--help) sed -n '2,24p' "$0" | sed 's/^# \{0,1\}//'; exit 0;;
        *) die "unknown option '$1' (try --help)";;
    esac
done
check_sizes "$sizes"
[[ $disk_sizes == none ]] && disk_sizes=
check_sizes "$disk_sizes"
[[ $runs =~ ^[1-9][0-9]*$ ]] || die "--runs needs a positive number"
[[ $cpu == last || $cpu == none || $cpu =~ ^[0-9]+$ ]] || die "--cpu needs a CPU number or 'none'"

if [[ -z $binary ]]; then
    echo "bench: building the Release preset" >&2
    cmake --preset release >/dev/null
    cmake --build --preset release >/dev/null
    binary=build-release/darudazo
fi
[[ -x $binary ]] || die "no program at $binary"
binary=$(realpath "$binary")
floor=$(build_floor)

cores=$(nproc)
# The inputs first, on every CPU: generating giant alone takes seconds.
declare -A input_dir
for size in $(echo "${sizes},${disk_sizes}" | tr ',' '\n' | awk 'NF && !seen[$0]++'); do
    echo "bench: generating $size" >&2
    input_dir[$size]=$(generate "$size")
done

# One CPU for all that follows. Unpinned, cat's own time on a machine of
# many cores depends on the CPU it lands on (on the machine this was written
# on, 19 or 30 ms for giant), which moves a single ratio by tenths.
if [[ $cpu == none ]]; then
    pinning="none: the scheduler places every run (--cpu none)"
else
    [[ $cpu == last ]] && cpu=$(last_allowed_cpu)
    pin_this_shell "$cpu"
    pinning="CPU $cpu (taskset -c $cpu): the copies, cat and the program"
fi
load_before=$(cut -d ' ' -f 1-3 /proc/loadavg)

root=$(work_root)
disk_root=
disk_note=
if [[ -n $disk_sizes ]]; then
    disk_root=$(disk_work_root) || disk_note=$disk_root
    [[ -n $disk_note ]] && disk_root=
fi
trap 'rm -rf "$root" ${disk_root:+"$disk_root"}' EXIT
results=$BENCH_SCRATCH/results/$(date +%Y%m%d-%H%M%S)
mkdir -p "$results"
samples=$results/samples.tsv
inputs=$results/inputs.tsv
printf 'input\tplace\trun\tprogram_s\tcat_s\tfloor_s\n' >"$samples"
printf 'input\tplace\tdir\tstatus\tpeak_kib\n' >"$inputs"
problems=()
skip_rest=

# measure SIZE PLACE ROOT: the rounds of one input in one place: in each, the
# program, cat and the floor on a fresh copy of their own.
measure() {
    local size=$1 place=$2 place_root=$3
    local input=${input_dir[$size]}
    if [[ -n $skip_rest ]]; then
        printf '%s\t%s\t%s\t%s\t-\n' "$size" "$place" "$input" "skipped: an input before it timed out" >>"$inputs"
        return
    fi
    local records added expected_line list_bytes work=$place_root/run
    records=$(manifest "$input" records)
    added=$(manifest "$input" added)
    expected_line=$(manifest "$input" count_line)
    list_bytes=$((records * 345))
    echo "bench: $size on $place: $records records, $(manifest "$input" nodelist_lines) nodelist lines, $added nodes to add" >&2

    # The program, cat of the same input files and the floor take turns, so
    # that all see the machine in the same state. Each run of any of them
    # reads a fresh, synced copy: the first read of pages just written costs
    # more than reading them again (the kernel moves them to its active
    # list), so a copy that cat had read before would make the floor too low.
    local status=ok run seconds code grown line cat_seconds floor_seconds floor_code
    local console=$BENCH_SCRATCH/console-$size.txt
    for ((run = 1; run <= runs; run++)); do
        fresh_copy "$input" "$work"
        read -r seconds _ code < <(python3 bench/measure.py --cwd "$work" \
            --set VARN=data --stdout "$console" --timeout "$timeout" -- "$binary")
        if [[ $code == timeout ]]; then
            status="timeout after ${timeout}s (run $run)"
            problems+=("$size on $place: run $run exceeded ${timeout}s")
            skip_rest=1
            break
        fi
        grown=$(( $(stat -c %s "$work/data/bbslist.bbs") - list_bytes ))
        if [[ $code != 0 ]]; then
            problems+=("$size on $place: run $run exited with $code")
        fi
        if ((grown != 345 * added)); then
            problems+=("$size on $place: run $run: bbslist.bbs grew by $grown bytes, expected $((345 * added)) ($added records)")
        fi
        line=$(count_line "$console")
        if [[ $line != "$expected_line" ]]; then
            problems+=("$size on $place: run $run: count line '$line', expected '$expected_line'")
        fi
        fresh_copy "$input" "$place_root/cat"
        # shellcheck disable=SC2046  # input_files yields paths without blanks
        read -r cat_seconds _ _ < <(python3 bench/measure.py -- cat $(input_files "$place_root/cat"))
        fresh_copy "$input" "$place_root/floor"
        # shellcheck disable=SC2046  # input_files yields paths without blanks
        read -r floor_seconds _ floor_code < <(python3 bench/measure.py -- "$floor" \
            "$place_root/floor/data/bbslist.bbs" $((345 * added)) $(input_files "$place_root/floor" | cut -d ' ' -f 2-))
        [[ $floor_code == 0 ]] || problems+=("$size on $place: the floor's run $run exited with $floor_code")
        echo "bench:   run $run: ${seconds}s (cat ${cat_seconds}s, floor ${floor_seconds}s), exit $code, list +$((grown / 345)) records" >&2
        printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$size" "$place" "$run" "$seconds" "$cat_seconds" "$floor_seconds" >>"$samples"
    done

    local rss_kib=-
    if [[ $status == ok && $place == tmpfs ]]; then
        # Peak memory: one more run, through /usr/bin/time (see measure.py).
        fresh_copy "$input" "$work"
        read -r _ rss_kib code < <(python3 bench/measure.py --rss --cwd "$work" \
            --set VARN=data --stdout "$console" --timeout "$timeout" -- "$binary")
        [[ $code == 0 ]] || problems+=("$size: memory run exited with $code")
    fi
    printf '%s\t%s\t%s\t%s\t%s\n' "$size" "$place" "$input" "$status" "$rss_kib" >>"$inputs"
}

for size in ${sizes//,/ }; do
    measure "$size" tmpfs "$root"
done
if [[ -n $disk_root ]]; then
    for size in ${disk_sizes//,/ }; do
        measure "$size" disk "$disk_root"
    done
fi

echo
echo "program: $binary"
echo "ran in: $(describe_place "$root") (tmpfs)"
if [[ -n $disk_root ]]; then
    echo "and in: $(describe_place "$disk_root") (disk, for ${disk_sizes})"
elif [[ -n $disk_note ]]; then
    echo "not on a real disk: $disk_note"
fi
echo "floor: $floor (bench/floor.cpp: the inputs read, the records appended with one write and one fdatasync)"
echo "machine: $cores cores, $(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //'), Linux $(uname -r)"
echo "load average (1, 5, 15 min): $load_before before, $(cut -d ' ' -f 1-3 /proc/loadavg) after"
echo "pinned: $pinning"
echo "runs per input and place: $runs rounds of the program, cat and the floor in turns, timeout ${timeout}s per run"
echo "raw figures: $results"
echo
verdict=0
python3 bench/report.py --samples "$samples" --inputs "$inputs" --markdown "$results/table.md" \
    || verdict=$?
((verdict == 0 || verdict == 3)) || die "the report failed (exit $verdict)"

if ((${#problems[@]})); then
    echo
    echo "problems:"
    printf '  %s\n' "${problems[@]}"
    exit 1
fi
exit "$verdict"
