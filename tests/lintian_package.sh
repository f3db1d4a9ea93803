#!/bin/sh
# Lints the Debian package as a user builds it, from an optimised build:
# lintian must report no error and no warning.
#   lintian_package.sh RELEASE_BUILD_DIR SOURCE_DIR CMAKE
set -eu

build=$1
source=$2
cmake=$3

. "$source/tests/install_steps.sh"
require_tools "the Debian package cannot be linted" lintian cpack dpkg-deb
make_work_dir

# The build of its own is kept between runs, so that a second run only
# builds what changed; its installation directories are those of a fresh
# build, as a user's is.
if ! { "$cmake" -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDARUDAZO_TESTS=OFF \
         -UCMAKE_INSTALL_LIBDIR &&
       "$cmake" --build "$build"; } >"$work/build.log" 2>&1; then
  cat "$work/build.log" >&2
  fail "the Release build for the package failed"
fi
build_deb "$build"

# Only errors (E:) and warnings (W:) count: lintian also says, on its own
# line, that it runs as root, which is no finding about the package.
lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 || status=$?
cat "$work/lintian.log"
[ "${status:-0}" -eq 0 ] || fail "lintian reports errors or warnings on $(basename "$deb")"
if grep -q '^[EW]: ' "$work/lintian.log"; then
  fail "lintian reports errors or warnings on $(basename "$deb")"
fi
echo "lintian finds no error and no warning in $(basename "$deb")"
