#!/usr/bin/env bash
# Where the time of one run goes: the share of each phase, and each as a
# multiple of cat of the same inputs.
#
#   bench/profile.sh [--size large] [--runs 15] [--cpu N|none]
#
# Builds an optimised program with frame pointers (and without the inlining
# of functions called once, so that the steps keep their own frames) in
# build-profile/, samples N runs of it under `perf record` on fresh copies of
# the input (on tmpfs where there is one), times N more runs of it and of cat
# in turns, and files the samples by phase (bench/phases.py). Everything
# after the build runs on one CPU, as in bench/run.sh (default the last one
# this process may use). Needs perf.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
# shellcheck source=bench/lib.sh
source bench/lib.sh

size=large
runs=15
cpu=last
while (($#)); do
    case $1 in
        --size) size=${2:?}; shift 2;;
        --runs) runs=${2:?}; shift 2;;
        --cpu) cpu=${2:?}; shift 2;;
        -h|--help) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 0;;
        *) die "unknown option '$1' (try --help)";;
    esac
done
check_sizes "$size"
command -v perf >/dev/null || die "perf is not installed"

echo "profile: building build-profile/darudazo" >&2
cmake -S . -B build-profile -G Ninja -DCMAKE_BUILD_TYPE=Release -DDARUDAZO_TESTS=OFF \
    -DCMAKE_CXX_FLAGS="-fno-omit-frame-pointer -g -fno-inline-functions-called-once" >/dev/null
cmake --build build-profile --target darudazo >/dev/null
binary=$(realpath build-profile/darudazo)

input=$(generate "$size")
if [[ $cpu == none ]]; then
    pinning="none (--cpu none)"
else
    [[ $cpu == last ]] && cpu=$(last_allowed_cpu)
    pin_this_shell "$cpu"
    pinning="CPU $cpu (taskset -c $cpu)"
fi
root=$(work_root)
trap 'rm -rf "$root"' EXIT

for ((run = 1; run <= runs; run++)); do
    fresh_copy "$input" "$root/run"
    (cd "$root/run" && VARN=data perf record -q -F 20000 -g -o "$root/perf.$run.data" \
        -- "$binary" >/dev/null 2>&1)
done
walls=()
cats=()
for ((run = 1; run <= runs; run++)); do
    fresh_copy "$input" "$root/run"
    read -r seconds _ _ < <(python3 bench/measure.py --cwd "$root/run" --set VARN=data -- "$binary")
    walls+=("$seconds")
    # A fresh copy for cat too, as bench/run.sh does.
    fresh_copy "$input" "$root/cat"
    # shellcheck disable=SC2046  # input_files yields paths without blanks
    read -r seconds _ _ < <(python3 bench/measure.py -- cat $(input_files "$root/cat"))
    cats+=("$seconds")
done
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
wall=$(median "${walls[@]}")
cat_wall=$(median "${cats[@]}")

echo "size $size, $runs sampled runs; program ${wall}s, cat ${cat_wall}s (medians)"
echo "ran in: $(describe_place "$root")"
echo "pinned: $pinning"
for ((run = 1; run <= runs; run++)); do
    perf script -i "$root/perf.$run.data" -F comm,period,ip,sym 2>/dev/null
    echo
done | python3 bench/phases.py --wall "$wall" --cat "$cat_wall"
