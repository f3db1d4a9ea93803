# shellcheck shell=bash
# Shared by run.sh and compare.sh: input generation, fresh copies, manifest
# look-ups. Sourced, not run; expects the repository root as current directory.

BENCH_SCRATCH=${BENCH_SCRATCH:-scratch/bench}
# Every input the generator knows, in the order the benchmark runs them: the
# five sizes, then the three shapes of "large" (bench/generate.py --list).
# shellcheck disable=SC2034  # read by the scripts that source this file
BENCH_SIZES_ALL=$(python3 bench/generate.py --list | paste -s -d ,)

die() { echo "bench: $*" >&2; exit 2; }

# check_sizes LIST: every name in the comma list is an input the generator knows.
check_sizes() {
    local size
    for size in ${1//,/ }; do
        [[ ,$BENCH_SIZES_ALL, == *",$size,"* ]] || die "unknown size '$size' (known: $BENCH_SIZES_ALL)"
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

# disk_work_root: a new, empty directory on a real disk for the runs, printed:
# under BENCH_DISK when it is set, else under BENCH_SCRATCH (in the tree). The
# caller removes it. Fails, printing why, when that place is on tmpfs or
# another file system held in memory, which would not show what a sync costs.
disk_work_root() {
    local parent=${BENCH_DISK:-$BENCH_SCRATCH} kind
    mkdir -p "$parent"
    kind=$(stat -f -c %T "$parent")
    case $kind in
        tmpfs|ramfs|overlayfs)
            echo "$parent is on $kind, which keeps its files in memory (BENCH_DISK=DIR names a place on a disk)"
            return 1;;
    esac
    mktemp -d "$(realpath "$parent")/darudazo-bench-disk.XXXXXX"
}

# build_floor: compiles bench/floor.cpp into BENCH_SCRATCH when it is newer
# than the program there, and prints the program's path.
build_floor() {
    local floor=$BENCH_SCRATCH/floor
    mkdir -p "$BENCH_SCRATCH"
    if [[ ! -x $floor || bench/floor.cpp -nt $floor ]]; then
        "${CXX:-c++}" -O2 -std=c++20 -o "$floor" bench/floor.cpp || die "cannot build bench/floor.cpp"
    fi
    realpath "$floor"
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
    json_field "$1/manifest.json" "$2"
}

# json_field FILE KEY: one top-level value of a JSON file; a string as it
# is, anything else (a number, null, an object) as JSON.
json_field() {
    python3 -c 'import json, sys
value = json.load(open(sys.argv[1]))[sys.argv[2]]
print(value if isinstance(value, str) else json.dumps(value))' "$1" "$2"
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

# last_allowed_cpu: the highest-numbered CPU this process may run on. The
# last one rather than CPU 0, which takes more of the machine's interrupts
# and housekeeping.
last_allowed_cpu() {
    python3 -c 'import os; print(max(os.sched_getaffinity(0)))'
}

# pin_this_shell CPU: bind the calling script's shell to CPU, as taskset -c
# CPU would bind a command; everything it starts from here on (the copies,
# cat, the program, the measuring Python) inherits the binding. Fails loudly
# when the CPU is not one the process may use.
pin_this_shell() {
    local cpu=$1 now
    [[ $cpu =~ ^[0-9]+$ ]] || die "--cpu needs a CPU number or 'none', not '$cpu'"
    taskset -p -c "$cpu" $$ >/dev/null 2>&1 \
        || die "cannot pin to CPU $cpu (allowed: $(taskset -p -c $$ | sed 's/.*: //'))"
    now=$(taskset -p -c $$ | sed 's/.*: //')
    [[ $now == "$cpu" ]] || die "pinned to CPU $cpu, but the shell may run on $now"
}

# copy_board BOARD DIR: DIR becomes a copy of every file of BOARD, modes
# kept (a read-only file stays read-only), synced. For the small boards of
# bench/boards.py, whose tree is exactly what the program finds.
copy_board() {
    local board=$1 dir=$2
    rm -rf "$dir"
    mkdir -p "$dir"
    cp -a "$board/." "$dir/"
    sync -f "$dir"
}

# has_interpreter BINARY: true when BINARY is a dynamically linked ELF file
# (it names a program interpreter), so an LD_PRELOAD library such as
# faketime's reaches it; a static or static-pie build names none.
has_interpreter() {
    python3 - "$1" <<'PYTHON'
import struct, sys
with open(sys.argv[1], "rb") as f:
    data = f.read(1 << 16)
if data[:4] != b"\x7fELF" or data[4] != 2:
    sys.exit(1)                       # not a 64-bit ELF file
order = "<" if data[5] == 1 else ">"
phoff, = struct.unpack_from(order + "Q", data, 0x20)
phentsize, phnum = struct.unpack_from(order + "HH", data, 0x36)
for index in range(phnum):
    kind, = struct.unpack_from(order + "I", data, phoff + index * phentsize)
    if kind == 3:                     # PT_INTERP
        sys.exit(0)
sys.exit(1)
PYTHON
}
