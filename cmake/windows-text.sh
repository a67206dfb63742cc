#!/bin/sh
# Writes a text for the Windows package with CR LF line ends:
#   windows-text.sh plain README.md README.TXT
#   windows-text.sh man despacer.1 DESPACER.TXT   (the manual page, set as plain text)
set -eu
kind=$1 in=$2 out=$3
mkdir -p "$(dirname "$out")"
case $kind in
  plain) sed 's/$/\r/' "$in" > "$out" ;;
  man) GROFF_NO_SGR=1 groff -man -Tascii -P-c "$in" | col -bx | sed 's/$/\r/' > "$out" ;;
  *) echo "windows-text.sh: unknown kind $kind" >&2; exit 2 ;;
esac
