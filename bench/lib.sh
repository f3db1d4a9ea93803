# shellcheck shell=bash
# Shared by run.sh and compare.sh: input generation, fresh copies, manifest
# look-ups. Sourced, not run; expects the repository root as current directory.

BENCH_SCRATCH=${BENCH_SCRATCH:-scratch/bench}
# shellcheck disable=SC2034  # read by the scripts that source this file
BENCH_SIZES_ALL=small,medium,large

die() { echo "bench: $*" >&2; exit 2; }

# check_sizes LIST: every name in the comma list is a size the generator knows.
check_sizes() {
    local size
    for size in ${1//,/ }; do
        case $size in small|medium|large) ;; *) die "unknown size '$size'";; esac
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

# fresh_copy INPUT DIR: DIR becomes a copy of the program's input files only.
fresh_copy() {
    local input=$1 dir=$2
    rm -rf "$dir"
    mkdir -p "$dir"
    cp -R "$input/darudazo.cfg" "$input/nodes" "$input/data" "$dir/"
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
