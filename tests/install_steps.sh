# The steps that the install and package tests share; sourced by them.

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Ends the test as skipped (exit 77) unless every named tool is there:
#   require_tools "what cannot be done without them" TOOL...
require_tools() {
  reason=$1
  shift
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "SKIP: $tool is not installed, $reason"
      exit 77
    fi
  done
}

# A scratch directory in $work, removed when the test ends.
make_work_dir() {
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
}

# Installs the build directory $1 under the prefix $2.
install_build() {
  if ! cmake --install "$1" --prefix "$2" >"$work/install.log" 2>&1; then
    cat "$work/install.log" >&2
    fail "cmake --install failed"
  fi
}

# Packs the build directory $1 into a .deb in $work, named by $deb.
build_deb() {
  if ! cpack --config "$1/CPackConfig.cmake" -G DEB -B "$work" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log" >&2
    fail "cpack -G DEB failed"
  fi
  set -- "$work"/*.deb
  [ $# -eq 1 ] && [ -f "$1" ] || fail "cpack made no single .deb: $*"
  deb=$1
}
