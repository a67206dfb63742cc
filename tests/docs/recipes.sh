#!/bin/bash
# Runs every recipe of the README and of the Linux manual as a user
# types it, once in the POSIX locale (no LANG, LC_ALL=C) and once in a
# UTF-8 one (C.UTF-8), each in a scratch folder of its own that holds
# the files the recipes name. A recipe passes when it ends with status
# 0, every command of its pipes included, and writes nothing to
# standard error (iconv's "illegal input sequence" goes there).
#
#   recipes.sh README MANUAL PROGRAM
#
# The recipes: each sh block of the README (the quick start aside:
# scripts/fresh-check runs it), the "$ " lines of each of its other
# blocks, and the "$ " lines of each .nf block of the manual, a block's
# lines one script run with -e, so that a line relies on those before.
set -u
readme=$1 manual=$2 program=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/bin"
case $program in /*) ;; *) program=$(pwd)/$program ;; esac
ln -s "$program" "$scratch/bin/despacer"

# One recipe after the other, each ended by a line "%%".
{
  awk '/^## / { quick = ($0 ~ /^## Quick start/) }
       /^```/ {
         if (block) { if (lines) print "%%"; block = 0 }
         else { block = 1; lines = 0; sh = ($0 == "```sh") }
         next
       }
       block && !quick && (sh || /^\$ /) { sub(/^\$ /, ""); if ($0 != "") { print; lines++ } }' "$readme"
  # The manual's escapes as the page shows them.
  awk '/^\.nf/ { block = 1; lines = 0; next }
       /^\.fi/ { if (lines) print "%%"; block = 0; next }
       block && /^\$ / { sub(/^\$ /, ""); print; lines++ }' "$manual" |
    sed -e 's/\\-/-/g' -e "s/\\\\(aq/'/g" -e 's/\\e/\\/g'
} > "$scratch/recipes"
count=$(grep -c '^%%$' "$scratch/recipes")
[ "$count" -gt 0 ] || { echo "no recipe found in $readme or $manual"; exit 1; }

# The files the recipes name: DOS text, Linux text, a gzip file, a
# Linux long name, a tree of notes.
make_files() {
  printf 'a b\r\n\r\n x \r\n' > in.txt
  printf 'one line\n\nan other  line\n' > notes.txt
  printf 'a b\r\nc  d\r\n' | gzip -n > big.txt.gz
  printf 'my notes\r\n' > my-notes-2024.txt
  mkdir -p notes/2024
  for n in 1 2 3; do printf 'note %s\r\n' "$n" > "notes/note$n.txt"; done
  printf 'deep note\r\n' > notes/2024/jan.txt
}

failed=0
recipe=""
while IFS= read -r line; do
  if [ "$line" != %% ]; then recipe=${recipe:+$recipe
}$line; continue; fi
  for locale in POSIX C.UTF-8; do
    dir=$(mktemp -d "$scratch/run.XXXXXX")
    (cd "$dir" && make_files)
    if [ "$locale" = POSIX ]; then set -- LC_ALL=C; else set -- LANG=C.UTF-8 LC_ALL=C.UTF-8; fi
    (cd "$dir" && env -i PATH="$scratch/bin:/usr/bin:/bin" HOME="$dir" "$@" \
       bash -e -o pipefail -c "$recipe" > "$dir.out" 2> "$dir.err")
    status=$?
    if [ "$status" != 0 ] || [ -s "$dir.err" ]; then
      printf 'FAILED in the %s locale (status %s):\n%s\n' "$locale" "$status" "$recipe"
      sed 's/^/  stderr: /' "$dir.err"
      failed=1
    else
      printf 'passed in the %s locale:\n%s\n' "$locale" "$recipe"
    fi
  done
  recipe=""
done < "$scratch/recipes"
exit "$failed"
