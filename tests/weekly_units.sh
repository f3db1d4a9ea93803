#!/bin/sh
# The weekly run as installed: systemd accepts the service and the timer,
# and the crontab line, with the board's directory and VARN edited in, runs
# the installed program and names a failure's exit code.
#   weekly_units.sh BUILD_DIR SOURCE_DIR
set -eu

build=$1
source=$2
. "$source/tests/install_steps.sh"
make_work_dir
stage=$work
prefix=$stage/prefix
install_build "$build" "$prefix"
weekly=$prefix/share/doc/darudazo/examples/weekly
program=$prefix/bin/darudazo

# Both name the installed program by its full path.
grep -qx "ExecStart=$program" "$weekly/darudazo.service" ||
  fail "darudazo.service does not start $program: $(grep ExecStart "$weekly/darudazo.service")"
line=$(grep -v '^#' "$weekly/darudazo.crontab" | grep -v '^$')
[ "$(printf '%s\n' "$line" | wc -l)" -eq 1 ] || fail "darudazo.crontab holds more than one line: $line"
case $line in
  *%*) fail "the crontab line holds a %, which cron turns into a line end: $line" ;;
esac

# The crontab line as a sysop edits it: the board's directory and VARN.
board=$stage/board
cp -R "$prefix/share/doc/darudazo/examples" "$board"
command=$(printf '%s\n' "$line" | sed -n 's|^30 20 \* \* 5  *||p')
[ -n "$command" ] || fail "the crontab line does not run on Fridays at 20:30: $line"
edited=$(printf '%s\n' "$command" | sed "s|/srv/bbs/data|$board/data|; s|/srv/bbs|$board|")
(cd / && sh -c "$edited") >"$stage/cron.out" 2>&1 || fail "the crontab line failed: $(cat "$stage/cron.out")"
tail -n 1 "$stage/cron.out" | grep -qx 'Finished\.' || fail "the crontab line's run did not finish: $(cat "$stage/cron.out")"
# Without its data directory the run ends with error 103, and the line says so.
rm -r "$board/data"
(cd / && sh -c "$edited") >"$stage/cron.out" 2>&1 || fail "the crontab line itself failed on a failing run"
tail -n 1 "$stage/cron.out" | grep -qx 'darudazo ended with exit code 103' ||
  fail "the crontab line does not name the failing run's exit code: $(cat "$stage/cron.out")"

if ! command -v systemd-analyze >/dev/null 2>&1; then
  echo "SKIP: systemd-analyze is not installed, the unit files cannot be verified (the crontab line works)"
  exit 77
fi
# verify also looks up the man page in Documentation= and the program in
# ExecStart=, so both must be the installed ones. A user manager needs a
# runtime directory of its own.
runtime=$stage/runtime
mkdir -m 700 "$runtime"
for manager in --system --user; do
  if ! report=$(cd "$weekly" && MANPATH=$prefix/share/man XDG_RUNTIME_DIR=$runtime \
                systemd-analyze "$manager" verify darudazo.service darudazo.timer 2>&1) ||
     [ -n "$report" ]; then
    fail "systemd-analyze $manager verify complains about the unit files: $report"
  fi
done

# The sandbox: systemd-analyze rates the service from its file alone. The
# figure may only go down; 0.5 is what the unit reaches (a user manager
# leaves out the few settings only the system manager applies).
max_exposure=0.5
if ! systemd-analyze security --help 2>&1 | grep -q -- '--offline'; then
  echo "systemd-analyze verify is clean"
  echo "SKIP: this systemd-analyze has no --offline (systemd 252 has it), the service's exposure cannot be rated"
  exit 77
fi
if ! report=$(cd "$weekly" && MANPATH=$prefix/share/man XDG_RUNTIME_DIR=$runtime \
              systemd-analyze security --offline=yes darudazo.service 2>&1); then
  fail "systemd-analyze security --offline=yes failed on darudazo.service: $report"
fi
exposure=$(printf '%s\n' "$report" |
           sed -n 's/.*Overall exposure level for darudazo\.service: \([0-9][0-9.]*\) .*/\1/p')
[ -n "$exposure" ] || fail "systemd-analyze security names no overall exposure: $report"
if ! awk -v exposure="$exposure" -v most="$max_exposure" 'BEGIN { exit !(exposure <= most) }'; then
  fail "darudazo.service is rated $exposure, above $max_exposure; the settings it lacks: $(printf '%s\n' "$report" | grep '✗')"
fi
echo "the weekly run is sound: the crontab line runs, systemd-analyze verify is clean, the service's exposure is $exposure"
