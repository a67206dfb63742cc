#!/bin/sh
# Checks a package's README as its users meet it:
#   package-readme.sh linux|windows README [FILE...]
# FILEs are the names the package holds beside the README (the zip's
# folder; for the .deb, what it installs in its doc folder). Fails on a
# link to a file that is not among them, on a word of the other host, on
# a byte-order mark, on bytes that are not UTF-8, and for the zip on a
# line not ended by CR LF.
set -u
host=$1 readme=$2
shift 2
fail=0
say() { echo "$host README: $*"; fail=1; }
text=$(mktemp)
trap 'rm -f "$text"' EXIT
tr -d '\r' < "$readme" > "$text"

# Links: every target that is not a web address is a file held beside it.
for target in $(grep -o '\]([^)]*)' "$text" | sed 's/^](//; s/)$//; s/#.*//' | sort -u); do
  case $target in *://*|"") continue ;; esac
  found=""
  for held in "$@"; do [ "$held" = "$target" ] && found=yes; done
  [ -n "$found" ] || say "links to $target, which the package does not hold"
done

# The other host's words, one a line.
if [ "$host" = windows ]; then
  words='apt
sudo
Debian
Ubuntu
Linux
scripts/setup
iconv
unix2dos
dos2unix
/dev/
/usr/
SIGTERM
SIGHUP
SIGQUIT
.deb
man despacer
make deb
$ despacer'
else
  words='Ctrl+Break
dir /x
chcp
console window
.exe
DESPACER.TXT
LICENSE.TXT
Notepad
%errorlevel%
C:\WORK>
.zip'
fi
while IFS= read -r word; do
  if grep -qF -- "$word" "$text"; then say "speaks of '$word': $(grep -F -- "$word" "$text" | head -n 1)"; fi
done <<WORDS
$words
WORDS

[ "$(head -c 3 "$readme" | od -An -tx1 | tr -d ' ')" != efbbbf ] || say "begins with a byte-order mark"
iconv -f UTF-8 -t UTF-8 < "$readme" > /dev/null 2>&1 || say "is not UTF-8"
if [ "$host" = windows ] &&
   [ "$(grep -c "$(printf '\r')\$" "$readme")" != "$(wc -l < "$readme")" ]; then
  say "does not end every line with CR LF"
fi
grep -q '^# DESPACER' "$text" || say "has no title"
[ "$fail" = 0 ] && echo "$host README: no dead link, no word of the other host"
exit "$fail"
