#!/bin/sh
# Builds the .zip of the Windows program:
#   make-zip.sh PROGRAM MANUAL README LICENSE ZIPFILE
# It holds, in a folder of its name, despacer.exe, README.md (the name
# the banner gives, the Windows users' README made from the tree's), the
# Windows manual as text (DESPACER.TXT) and the licence (LICENSE.TXT),
# each in UTF-8 with CR LF line ends and no byte-order mark, which
# Notepad reads and `type` would show as three stray characters. Needs groff and zip;
# DESPACER_STRIP names the strip of the Windows tool chain. Dates are
# SOURCE_DATE_EPOCH, modes fixed, no owners or extra fields stored.
set -eu
program=$1 manual=$2 readme=$3 licence=$4 zipfile=$5
: "${SOURCE_DATE_EPOCH:=${DESPACER_RELEASE_EPOCH:?the release time is not given (CMake takes it from debian/changelog)}}"
export SOURCE_DATE_EPOCH
: "${DESPACER_STRIP:=x86_64-w64-mingw32-strip}"
export TZ=UTC LC_ALL=C.UTF-8
for tool in groff zip "$DESPACER_STRIP"; do
  command -v "$tool" >/dev/null 2>&1 || {
    echo "make-zip: $tool is missing; scripts/setup windows package installs what the .zip needs" >&2
    exit 1
  }
done
name=$(basename "$zipfile" .zip)
work=$(dirname "$zipfile")/zip-root
rm -rf "$work" && mkdir -p "$work/$name"
umask 022
dir=$work/$name
# A text for Notepad and the console: UTF-8, CR LF line ends.
for_notepad() { sed 's/$/\r/'; }

"$DESPACER_STRIP" --strip-unneeded -o "$dir/despacer.exe" "$program"
for_notepad < "$readme" > "$dir/README.md"
# The manual set as plain text: no bold or underline by overstriking, no
# hyphenation, no SGR sequences.
GROFF_NO_SGR=1 groff -man -Tutf8 -P-cbou -rHY=0 "$manual" | for_notepad > "$dir/DESPACER.TXT"
for_notepad < "$licence" > "$dir/LICENSE.TXT"

chmod 0755 "$dir" && chmod 0644 "$dir"/*
find "$work" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
rm -f "$zipfile"
(cd "$work" && zip -q -X -D "$zipfile" "$name/despacer.exe" "$name/README.md" \
  "$name/DESPACER.TXT" "$name/LICENSE.TXT")
echo "make-zip: $zipfile"
