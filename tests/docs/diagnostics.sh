#!/bin/sh
# Holds the manual's DIAGNOSTICS to the program, for each host's manual:
# its messages (the tag of each .TP entry) are exactly the texts of the
# message catalogue, each low-level start-up text after the one that
# starts such a report, with the pieces of a report's location part in
# the report's form instead, and the program's own refusal and warning
# lines (a name where the program puts one); its addresses are exactly
# the statement addresses of the stripper. Texts are compared as shown:
# code page 850 and the manual's escapes both turned into UTF-8, CR LF
# as a blank.
#
#   diagnostics.sh SOURCE_DIR WORK_DIR CMAKE
set -eu
source_dir=$1 work=$2 cmake=$3
mkdir -p "$work"
export LC_ALL=C
fail=0

# The catalogue: "code<TAB>text", the text in UTF-8, blanks squeezed.
awk '
  function hex(h,   i, n) {
    n = 0
    for (i = 1; i <= length(h); i++) n = n * 16 + index("0123456789abcdef", tolower(substr(h, i, 1))) - 1
    return n
  }
  /Entry\{0x[0-9A-Fa-f]+, "/ {
    code = $0; sub(/^.*Entry\{0x/, "", code); sub(/,.*$/, "", code)
    text = $0; sub(/^[^"]*"/, "", text); sub(/"[^"]*$/, "", text)
    gsub(/" *"/, "", text)
    out = ""
    while (match(text, /\\(x[0-9A-Fa-f][0-9A-Fa-f]|r|n)/)) {
      piece = substr(text, RSTART + 1, RLENGTH - 1)
      out = out substr(text, 1, RSTART - 1) (piece == "r" ? "" : piece == "n" ? " " : sprintf("%c", hex(substr(piece, 2))))
      text = substr(text, RSTART + RLENGTH)
    }
    print toupper(code) "\t" out text
  }' "$source_dir/src/services/message_catalogue.cpp" |
  iconv -f CP850 -t UTF-8 | sed 's/  */ /g; s/\t /\t/; s/ $//' > "$work/catalogue"
[ "$(wc -l < "$work/catalogue")" -gt 20 ] || { echo "cannot read the message catalogue"; exit 1; }

# The location part's pieces and the start of a low-level report: shown
# inside other messages, never alone.
pieces='8008 800A 800B 800C 9400 9AFF'
start=$(awk -F'\t' '$1 == "9AFF" { print $2 }' "$work/catalogue")
awk -F'\t' -v pieces=" $pieces " -v start="$start" '
  index(pieces, " " $1 " ") { next }
  /^9A/ { print start " " $2; next }
  { print $2 }' "$work/catalogue" > "$work/expected"
# The program's own lines among the diagnostics: the literals of each
# such statement, a name between two of them.
for statement in refuse_input refuse_output warn_default_output; do
  awk -v s="statement::$statement)" '
    index($0, s) { on = 1 }
    on {
      line = $0
      while (match(line, /"([^"\\]|\\.)*"/)) {
        lit = substr(line, RSTART + 1, RLENGTH - 2)
        text = (n++ ? text "name" : "") lit
        line = substr(line, RSTART + RLENGTH)
      }
      if ($0 ~ /;[ \t]*$/) { print text; exit }
    }' "$source_dir/src/stripper/despacer.cpp" |
    sed 's/\\xEF/\xef/g' | iconv -f CP850 -t UTF-8 >> "$work/expected"
done
sort -u "$work/expected" -o "$work/expected"

# The statements' addresses.
grep -o 'StatementId [a-z_]*{0x[0-9A-Fa-f]*}' "$source_dir/src/stripper/statements.h" |
  sed 's/.*{0x\(.*\)}/\1/' | awk '{ printf "1000:%04s\n", toupper($0) }' | tr ' ' 0 |
  sort -u > "$work/addresses"
[ "$(wc -l < "$work/addresses")" -gt 20 ] || { echo "cannot read the statement addresses"; exit 1; }

# The manual's escapes as the page shows them.
shown() {
  sed -e 's/\\(:a/ä/g; s/\\(:o/ö/g; s/\\(:u/ü/g; s/\\(:U/Ü/g; s/\\(:A/Ä/g; s/\\(:O/Ö/g' \
      -e 's/\\(aa/´/g; s/\\(dq/"/g; s/\\(aq/'"'"'/g; s/\\-/-/g; s/\\e/\\/g; s/\\f[BIRP]//g'
}

for host in linux windows; do
  page=$work/manual-$host.1
  "$cmake" -DSOURCE="$source_dir/man/despacer.1.in" -DOUTPUT="$page" -DHOST=$host \
    -DVERSION=9.9 -DRELEASE_DATE=2000-01-02 -P "$source_dir/cmake/render-manual.cmake"
  awk '/^\.SH / { on = ($0 == ".SH DIAGNOSTICS"); next } on' "$page" > "$work/section-$host"
  [ -s "$work/section-$host" ] || { echo "the $host manual has no DIAGNOSTICS"; fail=1; continue; }
  # Each .TP entry's tag: the line after .TP, without its macro and quotes.
  awk 'tag { print; tag = 0 } /^\.TP/ { tag = 1 }' "$work/section-$host" |
    sed 's/^\.B[IR]* //; s/^"\(.*\)"$/\1/' | shown | sort -u > "$work/tags-$host"
  if ! cmp -s "$work/expected" "$work/tags-$host"; then
    echo "the $host manual's DIAGNOSTICS and the program's messages differ"
    echo "(< a message the manual lacks, > an entry the program never prints):"
    diff "$work/expected" "$work/tags-$host" | grep '^[<>]' || true
    fail=1
  fi
  report=$(awk -F'\t' '$1 == "8008" { a = $2 } $1 == "800A" { b = $2 } $1 == "9400" { c = $2 }
                       $1 == "800B" { d = $2 } $1 == "800C" { e = $2 }
                       END { print a " " b " " c " " d " DESPACER " e }' "$work/catalogue" |
    sed 's/  */ /g; s/^ //; s/ $//')
  shown < "$work/section-$host" | tr -s ' \n' '  ' | grep -qF -- "$report" ||
    { echo "the $host manual's DIAGNOSTICS do not show the report's form: $report"; fail=1; }
  grep -o '1000:[0-9A-F][0-9A-F][0-9A-F][0-9A-F]' "$work/section-$host" | sort -u > "$work/shown-addresses"
  if ! cmp -s "$work/addresses" "$work/shown-addresses"; then
    echo "the $host manual's addresses and the statements differ"
    echo "(< a statement the manual lacks, > an address no statement has):"
    diff "$work/addresses" "$work/shown-addresses" | grep '^[<>]' || true
    fail=1
  fi
done
[ "$fail" = 0 ] && echo "both manuals' DIAGNOSTICS hold every message and address, nothing else"
exit "$fail"
