#!/bin/sh
# The README's recipe for many files (the first sh block under "## Many
# files at once"), run as written on 96 files, 64 of them in one folder,
# many runs at once: every output holds exactly its input's lines
# without blanks, empty ones left out, and every log ends with the
# statistics of its own input.
#
#   many_runs.sh README PROGRAM
set -u
readme=$1 program=$2
case $program in /*) ;; *) program=$(pwd)/$program ;; esac
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/bin" "$scratch/notes/sub"
ln -s "$program" "$scratch/bin/despacer"
recipe=$(awk '/^## / { on = ($0 == "## Many files at once") }
              on && /^```sh$/ { block = 1; next }
              block && /^```/ { exit }
              block { print }' "$readme")
[ -n "$recipe" ] || { echo "no recipe under '## Many files at once' in $readme"; exit 1; }

# File n: n lines, blanks before, inside and after in amounts of its own,
# every third line blanks only.
i=0
while [ $i -lt 96 ]; do
  if [ $i -lt 64 ]; then f=$scratch/notes/n$i.txt; else f=$scratch/notes/sub/s$i.txt; fi
  awk -v n=$i 'BEGIN {
    for (l = 1; l <= n % 17 + 1; l++) {
      if (l % 3 == 0) { printf "%*s\r\n", l % 4, ""; continue }
      printf "%*sw%d%*sx%*s\r\n", (n + l) % 3, "", l, (n * l) % 4 + 1, "", l % 2, ""
    }
  }' > "$f"
  i=$((i + 1))
done

(cd "$scratch" && env -i PATH="$scratch/bin:/usr/bin:/bin" HOME="$scratch" LC_ALL=C \
   sh -c "$recipe" > "$scratch/recipe.out" 2> "$scratch/recipe.err")
status=$?
fail=0
[ "$status" = 0 ] && [ ! -s "$scratch/recipe.err" ] ||
  { echo "the recipe ended with $status:"; cat "$scratch/recipe.err"; fail=1; }

checked=0
for f in "$scratch"/notes/*.txt "$scratch"/notes/sub/*.txt; do
  base=${f%.txt}
  want=$(tr -d ' ' < "$f" | grep -v "^$(printf '\r')\$" | od -An -tx1)
  got=$(od -An -tx1 < "$base.cln" 2>/dev/null)
  [ "$got" = "$want" ] || { echo "$base.cln does not hold its input without blanks"; fail=1; }
  stats=$(tr -d '\r' < "$f" | awk '{
      total++; line = $0; left = match(line, /[^ ]/) ? RSTART - 1 : length(line)
      if (left == length(line)) { l += left; empty++; next }
      t = line; sub(/ +$/, "", t); right = length(line) - length(t)
      inner = gsub(/ /, "", t) - left
      l += left; r += right; m += inner
    } END { printf "Total/Left/Mid/Right/Empty=%d/%d/%d/%d/%d", total, l, m, r, empty }')
  shown=$(tr -d '\r' < "$base.log" 2>/dev/null | grep 'Total/')
  [ "$shown" = "$stats" ] || { echo "$base.log shows '$shown', not '$stats'"; fail=1; }
  checked=$((checked + 1))
done
[ "$checked" = 96 ] || { echo "$checked inputs checked, not 96"; fail=1; }
[ "$fail" = 0 ] && echo "96 runs at once, 64 in one folder: every output and every statistics line right"
exit "$fail"
