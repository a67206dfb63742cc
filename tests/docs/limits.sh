#!/bin/sh
# The longest lines of docs/decisions.md, from the lengths of the names:
# with T the bytes of the two names as typed and N those of the two
# names written out in full (drive and current folder in front), a line
# of `a`, blanks and `b` passes up to (59226 - 2T - N) / 3 bytes and a
# blank and `a`s up to (59229 - 2T - N) / 2; one byte more ends the run
# with 14. Run by the real program in two folders of different lengths.
#
#   limits.sh PROGRAM
set -u
program=$1
case $program in /*) ;; *) program=$(pwd)/$program ;; esac
# Below /tmp, in a folder whose name is a DOS name, so that the name
# written out is the path in upper case.
scratch=$(mktemp -d /tmp/dsXXXXX)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/abcdefgh"
fail=0
line() { # kind length
  if [ "$1" = inner ]; then
    { printf a; head -c $(($2 - 2)) /dev/zero | tr '\0' ' '; printf 'b\r\n'; }
  else
    { printf ' '; head -c $(($2 - 1)) /dev/zero | tr '\0' a; printf '\r\n'; }
  fi
}
for folder in "$scratch" "$scratch/abcdefgh"; do
  for names in "in.txt out.txt" "i.txt outfile.txt"; do
    set -- $names
    typed=$((${#1} + ${#2}))
    full=$(((2 + ${#folder} + 1) * 2 + ${#1} + ${#2}))
    for kind in inner lead; do
      if [ "$kind" = inner ]; then most=$(((59226 - 2 * typed - full) / 3)); else most=$(((59229 - 2 * typed - full) / 2)); fi
      for length in "$most" $((most + 1)); do
        (cd "$folder" && rm -f "$1" "$2" && line "$kind" "$length" > "$1" &&
          "$program" "$1" "$2" > run.log 2>&1 < /dev/null)
        status=$?
        if [ "$length" = "$most" ]; then want=0; else want=14; fi
        if [ "$status" != "$want" ]; then
          echo "in a folder of ${#folder} bytes, names '$names', a $kind line of $length bytes: status $status, not $want"
          fail=1
        fi
      done
      echo "in a folder of ${#folder} bytes, names '$names': a $kind line passes up to $most bytes"
    done
  done
done
exit "$fail"
