#!/bin/sh
# The manual pages format without a single warning, on the devices that man
# uses for a terminal and on groff's default one.
#   man_pages.sh MAN_DIR
set -eu

if ! command -v groff >/dev/null 2>&1; then
  echo "SKIP: groff is not installed, the manual pages cannot be checked"
  exit 77
fi

status=0
for page in "$1/darudazo.1" "$1/bbslist.1" "$1/darudazo.cfg.5"; do
  for device in ps utf8 ascii; do
    warnings=$(groff -ww -man -z -T"$device" "$page" 2>&1) || {
      echo "FAIL: groff -T$device failed on $page" >&2
      status=1
    }
    if [ -n "$warnings" ]; then
      echo "FAIL: groff -ww -man -z -T$device warns on $page:" >&2
      echo "$warnings" >&2
      status=1
    fi
  done
done
[ "$status" -eq 0 ] && echo "the three manual pages are clean"
exit "$status"
