#!/bin/sh
# What a machine with only CMake, Ninja and a compiler gets: the program
# builds without libarchive (one notice at its configure) and runs, reading
# plain nodelists; UNPACK then says that this build reads no archives. The
# tests, and the package's build, stop at the configure with one message
# that names the Debian packages they lack.
#   build_prerequisites.sh BUILD_DIR SOURCE_DIR CMAKE
set -eu

build=$1
source=$2
cmake=$3

. "$source/tests/install_steps.sh"
make_work_dir

# A configure that must fail with one message naming the Debian package,
# and no backtrace of CMake's own.
expect_refusal() {
  what=$1
  package=$2
  shift 2
  if "$cmake" -S "$source" -B "$work/refused" -G Ninja "$@" >"$work/refused.log" 2>&1; then
    fail "the configure without $what succeeded"
  fi
  grep -q "$package" "$work/refused.log" || fail "the configure without $what names no $package: $(cat "$work/refused.log")"
  [ "$(grep -c '^CMake Error' "$work/refused.log")" -eq 1 ] ||
    fail "the configure without $what gives more than one error: $(cat "$work/refused.log")"
  if grep -q 'Call Stack' "$work/refused.log"; then
    fail "the configure without $what shows a backtrace: $(cat "$work/refused.log")"
  fi
  rm -rf "$work/refused"
}
expect_refusal GoogleTest libgtest-dev -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
expect_refusal "libarchive, for the tests" libarchive-dev -DCMAKE_DISABLE_FIND_PACKAGE_LibArchive=ON
expect_refusal "libarchive, for the package" libarchive-dev -DCMAKE_DISABLE_FIND_PACKAGE_LibArchive=ON \
  -DDARUDAZO_TESTS=OFF -DDARUDAZO_REQUIRE_ARCHIVES=ON

# The program alone, as scripts/demo builds it, without libarchive. The
# build is kept between runs, so that a second run only builds what changed.
if ! "$cmake" -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDARUDAZO_TESTS=OFF \
       -DCMAKE_DISABLE_FIND_PACKAGE_LibArchive=ON >"$work/configure.log" 2>&1; then
  cat "$work/configure.log" >&2
  fail "the configure without libarchive failed"
fi
[ "$(grep -c '^libarchive or zlib was not found: darudazo is built without reading archives' "$work/configure.log")" -eq 1 ] ||
  fail "the configure without libarchive gives not one notice: $(cat "$work/configure.log")"
if ! "$cmake" --build "$build" --target darudazo >"$work/build.log" 2>&1; then
  cat "$work/build.log" >&2
  fail "the program does not build without libarchive"
fi
[ ! -e "$build/darudazo-unpack.so" ] || fail "a build without libarchive made the archive plugin"

# The sample board converts as ever; with UNPACK the run says once that it
# reads no archives, and reads the plain list all the same.
board=$work/board
cp -R "$source/sample" "$board"
(cd "$board" && VARN=data "$build/darudazo" >"$work/plain.out" 2>"$work/plain.err") ||
  fail "the run on the sample board failed: $(cat "$work/plain.out" "$work/plain.err")"
rm -rf "$board"
cp -R "$source/sample" "$board"
printf 'UNPACK\r\n' >>"$board/darudazo.cfg"
(cd "$board" && VARN=data "$build/darudazo" >"$work/unpack.out" 2>"$work/unpack.err") ||
  fail "the run with UNPACK failed: $(cat "$work/unpack.out" "$work/unpack.err")"
cmp -s "$work/plain.out" "$work/unpack.out" || fail "UNPACK changed the console of a build without libarchive"
[ ! -s "$work/plain.err" ] || fail "the run without UNPACK wrote on its standard error: $(cat "$work/plain.err")"
expected="darudazo: UNPACK in darudazo.cfg: this build of darudazo reads no archives (it was built without libarchive), so only plain nodelists are looked for"
[ "$(cat "$work/unpack.err")" = "$expected" ] || fail "the run with UNPACK says: $(cat "$work/unpack.err")"
echo "without libarchive the program builds, with one notice, and UNPACK says that it reads no archives;"
echo "the tests and the package's build name the Debian packages they lack"
