#!/bin/sh
# Builds the Debian package from the build directory and checks its fields
# and its content.
#   deb_package.sh BUILD_DIR SOURCE_DIR PLUGIN_DIR
# PLUGIN_DIR: where the build installs the program's plugin, under the prefix.
set -eu

build=$1
source=$2
plugin_dir=$3

. "$source/tests/install_steps.sh"
require_tools "no Debian package can be built" cpack dpkg-deb
make_work_dir
build_deb "$build"

[ "$(dpkg-deb -f "$deb" Package)" = darudazo ] || fail "the package is not named darudazo"
version=$(sed -n '1s/^darudazo (\([^)]*\)).*/\1/p' "$source/packaging/debian/changelog")
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] ||
  fail "the package's version $(dpkg-deb -f "$deb" Version) is not the changelog's $version"
[ "$(dpkg-deb -f "$deb" Section)" = utils ] || fail "the package is not in section utils"
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "the package has no maintainer"
[ -n "$(dpkg-deb -f "$deb" Description)" ] || fail "the package has no description"

dpkg-deb -c "$deb" | awk '{ print $NF }' >"$work/listing"
for path in ./usr/bin/darudazo ./usr/bin/bbslist "./usr/$plugin_dir/darudazo-unpack.so" \
            ./usr/share/man/man1/darudazo.1.gz ./usr/share/man/man1/bbslist.1.gz \
            ./usr/share/man/man5/darudazo.cfg.5.gz \
            ./usr/share/doc/darudazo/copyright ./usr/share/doc/darudazo/changelog.Debian.gz \
            ./usr/share/doc/darudazo/examples/ \
            ./usr/share/doc/darudazo/examples/weekly/darudazo.service \
            ./usr/share/doc/darudazo/examples/weekly/darudazo.timer \
            ./usr/share/doc/darudazo/examples/weekly/darudazo.crontab \
            ./usr/share/doc/darudazo/examples/weekly/darudazo.env \
            ./usr/lib/systemd/user/darudazo@.service ./usr/lib/systemd/user/darudazo@.timer \
            ./usr/lib/systemd/system/darudazo@.service ./usr/lib/systemd/system/darudazo@.timer; do
  grep -qxF "$path" "$work/listing" || fail "the package lacks $path"
done

# The examples in the package are the sample files, byte for byte.
dpkg-deb -x "$deb" "$work/root"
examples=$work/root/usr/share/doc/darudazo/examples
(cd "$source/sample" && find . -type f ! -path '*/__pycache__/*' ! -name '*.pyc' ! -path '*/.*') |
  while IFS= read -r file; do
    cmp "$source/sample/$file" "$examples/$file" || fail "examples/$file in the package differs from sample/$file"
  done
"$work/root/usr/bin/bbslist" --help >/dev/null || fail "the packaged bbslist does not run"
# libarchive is the plugin's alone: the programs do not load it at their
# start, and the package depends on it through the plugin, where
# dpkg-shlibdeps finds it.
if command -v objdump >/dev/null 2>&1; then
  for program in darudazo bbslist; do
    if objdump -p "$work/root/usr/bin/$program" | grep -q 'NEEDED *libarchive'; then
      fail "$program needs libarchive at its start; only the plugin may"
    fi
  done
  objdump -p "$work/root/usr/$plugin_dir/darudazo-unpack.so" | grep -q 'NEEDED *libarchive\.so\.13$' ||
    fail "the packaged plugin does not need libarchive.so.13"
fi
if command -v dpkg-shlibdeps >/dev/null 2>&1; then
  dpkg-deb -f "$deb" Depends | grep -q 'libarchive13' ||
    fail "the package does not depend on libarchive13, which its plugin needs: $(dpkg-deb -f "$deb" Depends)"
fi
# The weekly run starts the program where the package puts it.
grep -qx 'ExecStart=/usr/bin/darudazo' "$work/root/usr/share/doc/darudazo/examples/weekly/darudazo.service" ||
  fail "the packaged darudazo.service does not start /usr/bin/darudazo"
grep -q ' /usr/bin/darudazo ' "$work/root/usr/share/doc/darudazo/examples/weekly/darudazo.crontab" ||
  fail "the packaged darudazo.crontab does not run /usr/bin/darudazo"
for manager in user system; do
  grep -qx 'ExecStart=/usr/bin/darudazo' "$work/root/usr/lib/systemd/$manager/darudazo@.service" ||
    fail "the packaged $manager template darudazo@.service does not start /usr/bin/darudazo"
done

echo "Debian package $(basename "$deb") is complete"
