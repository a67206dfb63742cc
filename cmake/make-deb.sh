#!/bin/sh
# Builds the .deb of the Linux program:
#   make-deb.sh PROGRAM MANUAL README LICENSE CHANGELOG VERSION MAINTAINER OUTDIR
# Needs dpkg-dev (dpkg-shlibdeps), binutils (strip) and gzip. The
# dependencies are computed from the program; the build fails when none
# come out. Dates are the release time
# (DESPACER_RELEASE_EPOCH, or SOURCE_DATE_EPOCH where it is set), modes and owners fixed.
set -eu
program=$1 manual=$2 readme=$3 licence=$4 changelog=$5 version=$6 maintainer=$7 out=$8
: "${SOURCE_DATE_EPOCH:=${DESPACER_RELEASE_EPOCH:?the release time is not given (CMake takes it from debian/changelog)}}"
export SOURCE_DATE_EPOCH
export SOURCE_DATE_EPOCH TZ=UTC LC_ALL=C.UTF-8
for tool in dpkg-deb dpkg-shlibdeps strip gzip; do
  command -v $tool >/dev/null 2>&1 || {
    echo "make-deb: $tool is missing; scripts/setup package installs what the .deb needs" >&2
    exit 1
  }
done
arch=$(dpkg --print-architecture)
work=$out/deb-root
rm -rf "$work" && mkdir -p "$work"
root=$work/despacer
doc=$root/usr/share/doc/despacer
umask 022
mkdir -p "$root/DEBIAN" "$root/usr/bin" "$root/usr/share/man/man1" "$doc"

# As dh_strip does: the debugging symbols and the compiler's notes out.
strip --remove-section=.comment --remove-section=.note --strip-unneeded \
  -o "$root/usr/bin/despacer" "$program"
gzip -9n < "$manual" > "$root/usr/share/man/man1/despacer.1.gz"
cp "$readme" "$doc/README.md"
gzip -9n < "$changelog" > "$doc/changelog.Debian.gz"
# Each override says why.
mkdir -p "$root/usr/share/lintian/overrides"
cat > "$root/usr/share/lintian/overrides/despacer" <<'OVERRIDES'
# This package is not uploaded to Debian's archive by its authors, so no
# ITP bug exists for its first changelog entry to close; whoever sponsors
# it into a distribution adds the "Closes:" of their own bug then.
despacer: initial-upload-closes-no-bugs [usr/share/doc/despacer/changelog.Debian.gz:1]
OVERRIDES

# The copyright file in the machine-readable format, with the licence's
# text as its body (a blank line in it becomes " .").
{
  cat <<HEADER
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: despacer
Comment: /usr/bin/despacer holds parts of the GCC run-time libraries
 (libstdc++ and libgcc), linked statically, which are under the GNU
 General Public License version 3 or later with the GCC Runtime Library
 Exception version 3.1; that exception allows this program its own
 licence.

Files: *
Copyright: 2026 the DESPACER authors
License: Expat
HEADER
  sed -n '/^Permission is hereby granted/,$p' "$licence" | sed 's/^$/./; s/^/ /'
} > "$doc/copyright"

# What the program needs, found by dpkg-shlibdeps in a source tree of
# its own (it wants a debian/control beside it).
shlib=$work/shlibdeps
mkdir -p "$shlib/debian"
printf 'Source: despacer\n\nPackage: despacer\nArchitecture: any\n' > "$shlib/debian/control"
depends=$(cd "$shlib" && dpkg-shlibdeps -O "-e$root/usr/bin/despacer" 2>"$work/shlibdeps.log" |
  sed -n 's/^shlibs:Depends=//p') || true
if [ -z "$depends" ]; then
  cat "$work/shlibdeps.log" >&2
  echo "make-deb: dpkg-shlibdeps found no dependencies of the program" >&2
  exit 1
fi

size=$(du -s -k --apparent-size "$root/usr" | cut -f1)
cat > "$root/DEBIAN/control" <<CONTROL
Package: despacer
Version: $version
Architecture: $arch
Maintainer: $maintainer
Installed-Size: $size
Depends: $depends
Section: text
Priority: optional
Description: copy a DOS text file without its blanks
 despacer copies a DOS text file line by line, removes every blank
 (the byte 0x20; tabs stay), leaves out the lines that are empty then,
 and prints one line of statistics. It is the DOS tool of the same name,
 byte for byte: its messages in code page 850, its line rules (CR or
 CR LF ends a line), its refusals, its reports and its exit statuses.
CONTROL
(cd "$root" && find usr -type f | sort | xargs md5sum) > "$root/DEBIAN/md5sums"

find "$root" -type d -exec chmod 0755 {} +
find "$root" -type f -exec chmod 0644 {} +
chmod 0755 "$root/usr/bin/despacer"
find "$root" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +

deb=$out/despacer_${version}_${arch}.deb
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
echo "make-deb: $deb"
