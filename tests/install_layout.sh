#!/bin/sh
# Installs the build into a staging prefix and checks that everything lands
# where a sysop expects it, byte for byte, and nothing else.
#   install_layout.sh BUILD_DIR SOURCE_DIR PLUGIN_DIR
# PLUGIN_DIR: where the build installs the program's plugin, under the prefix.
set -eu

build=$1
source=$2
plugin_dir=$3
. "$source/tests/install_steps.sh"
make_work_dir
stage=$work
prefix=$stage/prefix
install_build "$build" "$prefix"

examples=share/doc/darudazo/examples

# What must be there: the two programs, the program's plugin for archives,
# their pages and that of the configuration file, the copyright and
# changelog, the weekly run (the template units for the user and the
# system manager, the examples for a unit of one's own and cron), and every
# sample file except what the generator scripts leave behind.
{
  echo bin/bbslist
  echo bin/darudazo
  echo "$plugin_dir/darudazo-unpack.so"
  echo share/man/man1/bbslist.1.gz
  echo share/man/man1/darudazo.1.gz
  echo share/man/man5/darudazo.cfg.5.gz
  echo share/doc/darudazo/copyright
  echo share/doc/darudazo/changelog.Debian.gz
  echo share/lintian/overrides/darudazo
  echo lib/systemd/user/darudazo@.service
  echo lib/systemd/user/darudazo@.timer
  echo lib/systemd/system/darudazo@.service
  echo lib/systemd/system/darudazo@.timer
  echo $examples/weekly/darudazo.service
  echo $examples/weekly/darudazo.timer
  echo $examples/weekly/darudazo.crontab
  echo $examples/weekly/darudazo.env
  (cd "$source/sample" &&
    find . -type f ! -path '*/__pycache__/*' ! -name '*.pyc' ! -path '*/.*' | sed "s|^\./|$examples/|")
} | LC_ALL=C sort >"$stage/expected"
(cd "$prefix" && find . -type f | sed 's|^\./||' | LC_ALL=C sort) >"$stage/installed"
if ! diff -u "$stage/expected" "$stage/installed" >&2; then
  fail "the installed files differ from the expected layout (- expected, + installed)"
fi
test -d "$prefix/$examples" || fail "$examples is missing"

for program in darudazo bbslist; do
  test -x "$prefix/bin/$program" || fail "bin/$program is not executable"
done
if [ -x "$prefix/$plugin_dir/darudazo-unpack.so" ]; then
  fail "$plugin_dir/darudazo-unpack.so is executable"
fi
for page in man1/darudazo.1 man1/bbslist.1 man5/darudazo.cfg.5; do
  gzip -dc "$prefix/share/man/$page.gz" | cmp "$source/man/${page#*/}" - ||
    fail "share/man/$page.gz does not hold man/${page#*/}"
done
gzip -dc "$prefix/share/doc/darudazo/changelog.Debian.gz" | cmp "$source/packaging/debian/changelog" - ||
  fail "changelog.Debian.gz does not hold packaging/debian/changelog"
cmp "$source/packaging/debian/copyright" "$prefix/share/doc/darudazo/copyright" ||
  fail "the installed copyright file differs from packaging/debian/copyright"
# The licence in the copyright file is the project's own, word for word.
sed -n '/^ Permission is hereby granted/,$p' "$prefix/share/doc/darudazo/copyright" |
  sed 's/^ //; s/^\.$//' >"$stage/licence"
sed -n '/^Permission is hereby granted/,$p' "$source/LICENSE" | cmp - "$stage/licence" ||
  fail "the copyright file's licence text differs from LICENSE"
# Line ends and Ctrl-Z of the DOS sample files must survive the copy.
sed -n "s|^$examples/||p" "$stage/expected" | grep -v '^weekly/' | while IFS= read -r file; do
  cmp "$source/sample/$file" "$prefix/$examples/$file" || fail "$examples/$file differs from sample/$file"
done

# The installed viewer runs from its new place.
"$prefix/bin/bbslist" --help >"$stage/help" || fail "the installed bbslist --help failed"
head -n 1 "$stage/help" | grep -qx 'Usage: bbslist \[--show\] FILE' || fail "the installed bbslist --help shows no usage"

# A sysop's first run: the installed program on a copy of the installed
# examples, then the installed viewer on the list it appended to.
board=$stage/board
cp -R "$prefix/$examples" "$board"
before=$(($(wc -c <"$board/data/bbslist.bbs") / 345))
(cd "$board" && VARN=data "$prefix/bin/darudazo" >"$stage/console") || fail "darudazo on the examples exited with $?"
tail -n 1 "$stage/console" | grep -qx 'Finished\.' || fail "darudazo on the examples did not finish: $(cat "$stage/console")"
"$prefix/bin/bbslist" "$board/data/bbslist.bbs" >"$stage/table" || fail "bbslist on the examples' list exited with $?"
after=$(tail -n 1 "$stage/table" | sed -n 's/^\([0-9]*\) records\.$/\1/p')
[ -n "$after" ] && [ "$after" -gt "$before" ] || fail "the run added no record to the examples' list: $(cat "$stage/table")"
if grep -q _ "$stage/table"; then
  fail "the viewer shows underscores where the names have blanks: $(cat "$stage/table")"
fi
# And on the display lists it wrote, as a caller sees them: on a pipe the
# ANSI list loses its colours and reads as the ASCII list.
for list in varn.ans varn.asc; do
  "$prefix/bin/bbslist" --show "$board/$list" >"$stage/$list.shown" || fail "bbslist --show on the examples' $list exited with $?"
done
[ -s "$stage/varn.asc.shown" ] || fail "bbslist --show shows nothing of varn.asc"
cmp "$stage/varn.ans.shown" "$stage/varn.asc.shown" ||
  fail "bbslist --show on a pipe shows varn.ans otherwise than varn.asc: $(cat "$stage/varn.ans.shown")"

echo "installed layout is complete; the examples convert and view"
