# shellcheck shell=bash
# Shared by run.sh and compare.sh: input generation, fresh copies, manifest
# look-ups. Sourced, not run; expects the repository root as current directory.

BENCH_SCRATCH=${BENCH_SCRATCH:-scratch/bench}
# shellcheck disable=SC2034  # read by the scripts that source this file
BENCH_SIZES_ALL=small,medium,large,huge,giant
# How many times the worst case ("large") each size is.
declare -A BENCH_SIZE_FACTOR=([small]=0.25 [medium]=0.5 [large]=1 [huge]=2 [giant]=4)

die() { echo "bench: $*" >&2; exit 2; }

# check_sizes LIST: every name in the comma list is a size the generator knows.
check_sizes() {
    local size
    for size in ${1//,/ }; do
        [[ -n ${BENCH_SIZE_FACTOR[$size]:-} ]] || die "unknown size '$size'"
    done
}

# generate SIZE [ENDING]: (re)write the pristine input of SIZE, print its dir.
# The generator is deterministic, so regenerating gives the same bytes; doing it
# on every call keeps stale inputs from an older generator out of the figures.
generate() {
    local size=$1 ending=${2:-semicolon}
    local dir=$BENCH_SCRATCH/inputs/$size-$ending
    rm -rf "$dir"
    python3 bench/generate.py --size "$size" --ending "$ending" --out "$dir" >/dev/null
    echo "$dir"
}

# work_root: a new, empty directory for the runs, printed. On tmpfs
# (/dev/shm) when the machine has one, so that what is timed is the program's
# own cost and not the disk's (a sync of the list costs milliseconds on a
# real disk and next to nothing in memory); else under BENCH_SCRATCH.
# BENCH_WORK names a directory to use instead. The caller removes it.
work_root() {
    if [[ -n ${BENCH_WORK:-} ]]; then
        mkdir -p "$BENCH_WORK"
        mktemp -d "$BENCH_WORK/darudazo-bench.XXXXXX"
    elif [[ -d /dev/shm && -w /dev/shm && $(stat -f -c %T /dev/shm) == tmpfs ]]; then
        mktemp -d /dev/shm/darudazo-bench.XXXXXX
    else
        mkdir -p "$BENCH_SCRATCH"
        mktemp -d "$(realpath "$BENCH_SCRATCH")/darudazo-bench.XXXXXX"
    fi
}

# describe_place DIR: the directory and the kind of file system it is on.
describe_place() {
    echo "$1 ($(stat -f -c %T "$1") file system)"
}

# fresh_copy INPUT DIR: DIR becomes a copy of the program's input files only,
# synced, so that no write-back of the copy runs while the program is timed.
fresh_copy() {
    local input=$1 dir=$2
    rm -rf "$dir"
    mkdir -p "$dir"
    cp -R "$input/darudazo.cfg" "$input/nodes" "$input/data" "$dir/"
    # shellcheck disable=SC2046  # input_files yields paths without blanks
    sync $(input_files "$dir") "$dir"
}

# manifest INPUT KEY: a value the generator recorded about INPUT.
manifest() {
    python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])' \
        "$1/manifest.json" "$2"
}

# input_files DIR: the files the program reads, for the cat floor.
input_files() {
    local dir=$1
    echo "$dir/data/bbslist.bbs" "$dir"/nodes/NODELIST.* "$dir/darudazo.cfg" \
         "$dir/data/config.bbs"
}

# count_line CONSOLE: the program's closing count line, or "(none)".
count_line() {
    grep -a 'different systems listed now\.' "$1" | tail -n 1 || echo "(none)"
}
