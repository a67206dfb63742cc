#!/bin/sh
# Prints each skipped test of a CTest run on one line with its reason,
# from the JUnit file `ctest --output-junit` wrote: the text GoogleTest
# printed after "Skipped" (GTEST_SKIP's message), else CTest's own.
#
#   tests/skip-reasons.sh build/test-results.xml
set -eu
[ -f "$1" ] || exit 0
LC_ALL=C awk '
  function text(s) {
    gsub(/&lt;/, "<", s); gsub(/&gt;/, ">", s); gsub(/&quot;/, "\"", s)
    gsub(/&apos;/, "\047", s); gsub(/&#10;/, " ", s); gsub(/&amp;/, "\\&", s)
    return s
  }
  function attribute(line, name,   s) {
    s = line
    if (!sub(".*[ \t]" name "=\"", "", s)) return ""
    sub(/".*/, "", s)
    return text(s)
  }
  /<testcase / { name = attribute($0, "name"); skipped = ""; reason = ""; taking = 0; next }
  /<skipped / { skipped = attribute($0, "message"); if (skipped == "") skipped = "skipped"; next }
  skipped != "" && /\[  SKIPPED \]/ { taking = 0 }
  taking { line = text($0); sub(/^[ \t]+/, "", line); if (line != "") reason = reason (reason == "" ? "" : " ") line }
  skipped != "" && /: Skipped$/ { taking = 1 }
  /<\/testcase>/ {
    if (skipped != "") {
      if (!count++) print "\nSkipped, each with its reason:"
      print "  " name ": " (reason != "" ? reason : skipped)
    }
    skipped = ""
  }' "$1"
