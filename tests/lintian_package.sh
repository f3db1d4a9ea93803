#!/bin/sh
# Lints the Debian package as a user builds it, from an optimised build:
# lintian must report no error and no warning.
#   lintian_package.sh RELEASE_BUILD_DIR SOURCE_DIR CMAKE
set -eu

build=$1
source=$2
cmake=$3

for tool in lintian cpack dpkg-deb; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed, the Debian package cannot be linted"
    exit 77
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The build of its own is kept between runs, so that a second run only
# builds what changed.
if ! { "$cmake" -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDARUDAZO_TESTS=OFF &&
       "$cmake" --build "$build"; } >"$work/build.log" 2>&1; then
  cat "$work/build.log" >&2
  fail "the Release build for the package failed"
fi
if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  fail "cpack -G DEB failed"
fi
set -- "$work"/*.deb
[ $# -eq 1 ] && [ -f "$1" ] || fail "cpack made no single .deb: $*"

# lintian warns that it runs as root, which is no finding about the package.
lintian --fail-on error,warning "$1" >"$work/lintian.log" 2>&1 || status=$?
cat "$work/lintian.log"
[ "${status:-0}" -eq 0 ] || fail "lintian reports errors or warnings on $(basename "$1")"
if grep -q '^[EW]: ' "$work/lintian.log"; then
  fail "lintian reports errors or warnings on $(basename "$1")"
fi
echo "lintian finds no error and no warning in $(basename "$1")"
