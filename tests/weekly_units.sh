#!/bin/sh
# The weekly run as installed: systemd accepts the template units of the
# user and the system manager for a board's directory, and the example
# service and timer; the templates' ExecStart, run in their working
# directory with their environment file, converts the board; the crontab
# line, with the board's directory and VARN edited in, runs the installed
# program and names a failure's exit code.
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

# All name the installed program by its full path.
for service in "$weekly/darudazo.service" "$prefix/lib/systemd/user/darudazo@.service" \
               "$prefix/lib/systemd/system/darudazo@.service"; do
  grep -qx "ExecStart=$program" "$service" ||
    fail "$service does not start $program: $(grep ExecStart "$service")"
done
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

# The templates' instance for a board: its directory, escaped. A name with a
# dash and a blank shows that the escaping comes back whole. What the
# service runs, by hand: ExecStart in WorkingDirectory (the instance,
# unescaped), with the variables of darudazo.env there and nothing else.
template_board=$stage/the-board\ one
cp -R "$prefix/share/doc/darudazo/examples" "$template_board"
cp "$weekly/darudazo.env" "$template_board/darudazo.env"
instance=
if command -v systemd-escape >/dev/null 2>&1; then
  instance=$(systemd-escape --path "$template_board")
  [ "$(systemd-escape --unescape --path "$instance")" = "$template_board" ] ||
    fail "the instance $instance does not name $template_board"
  for manager in user system; do
    unit=$prefix/lib/systemd/$manager/darudazo@.service
    grep -qx 'WorkingDirectory=%f' "$unit" || fail "the $manager template does not run in the instance's directory"
    grep -qx 'EnvironmentFile=-%f/darudazo.env' "$unit" || fail "the $manager template does not read darudazo.env"
    grep -qx 'ReadWritePaths=%f' "$unit" || fail "the $manager template does not let the run write its board"
    command=$(sed -n 's/^ExecStart=//p' "$unit")
    rm -f "$template_board/varn.ans" "$template_board/varn.asc"
    cp "$prefix/share/doc/darudazo/examples/data/bbslist.bbs" "$template_board/data/bbslist.bbs"
    (cd "$(systemd-escape --unescape --path "$instance")" &&
      env -i PATH=/usr/bin:/bin $(grep -v '^#' darudazo.env | grep .) "$command") >"$stage/template.out" 2>&1 ||
      fail "the $manager template's ExecStart failed in its directory: $(cat "$stage/template.out")"
    tail -n 1 "$stage/template.out" | grep -qx 'Finished\.' ||
      fail "the $manager template's run did not finish: $(cat "$stage/template.out")"
    [ -s "$template_board/varn.asc" ] || fail "the $manager template's run wrote no display list in its board"
  done
fi

# Without its data directory the run ends with error 103, and the line says so.
rm -r "$board/data"
(cd / && sh -c "$edited") >"$stage/cron.out" 2>&1 || fail "the crontab line itself failed on a failing run"
tail -n 1 "$stage/cron.out" | grep -qx 'darudazo ended with exit code 103' ||
  fail "the crontab line does not name the failing run's exit code: $(cat "$stage/cron.out")"

if ! command -v systemd-analyze >/dev/null 2>&1 || [ -z "$instance" ]; then
  echo "SKIP: systemd-analyze or systemd-escape is not installed, the unit files cannot be verified (the crontab line works)"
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
  # An instance of each template for the board, found beside the template.
  templates=$prefix/lib/systemd/${manager#--}
  if ! report=$(cd "$templates" && MANPATH=$prefix/share/man XDG_RUNTIME_DIR=$runtime \
                systemd-analyze "$manager" verify "darudazo@$instance.service" "darudazo@$instance.timer" 2>&1) ||
     [ -n "$report" ]; then
    fail "systemd-analyze $manager verify complains about the instance darudazo@$instance: $report"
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
# The templates' instances, rated as their manager runs them: the user's
# lacks the settings only the system manager applies and counts as root
# (offline, no User= tells otherwise), the system's runs as a user of its
# own; neither may rate above 1.0.
max_template_exposure=1.0
figures=
for manager in user system; do
  unit=darudazo@$instance.service
  if ! report=$(cd "$prefix/lib/systemd/$manager" && MANPATH=$prefix/share/man XDG_RUNTIME_DIR=$runtime \
                systemd-analyze security --offline=yes "$unit" 2>&1); then
    fail "systemd-analyze security --offline=yes failed on the $manager template's $unit: $report"
  fi
  figure=$(printf '%s\n' "$report" | sed -n 's/.*Overall exposure level for .*: \([0-9][0-9.]*\) .*/\1/p')
  [ -n "$figure" ] || fail "systemd-analyze security names no overall exposure of the $manager template: $report"
  if ! awk -v exposure="$figure" -v most="$max_template_exposure" 'BEGIN { exit !(exposure <= most) }'; then
    fail "the $manager template is rated $figure, above $max_template_exposure; the settings it lacks: $(printf '%s\n' "$report" | grep '✗')"
  fi
  figures="$figures, the $manager template's $figure"
done
echo "the weekly run is sound: the crontab line runs, the templates' ExecStart converts the board, systemd-analyze verify is clean, the exposure of the example service is $exposure$figures"
