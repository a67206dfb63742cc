#!/bin/sh
# Makes a package's README from the tree's README.md:
#   render-readme.sh linux|windows < README.md > README
# Drops the opening comment, the parts between "<!-- TREE { -->" and
# "<!-- } -->" (the tree's own: building, the quick start, the docs) and
# the other host's parts; keeps the host's own ("<!-- LINUX { -->" to
# "<!-- } -->", "<!-- WINDOWS {" to "} -->", the latter hidden in the
# tree's README), its markers dropped. A link to a file in the tree
# becomes its plain text, since no package holds the docs folder. Runs
# of empty lines left by dropped parts become one.
set -eu
host=$1
case $host in linux|windows) ;; *) echo "render-readme: unknown host $host" >&2; exit 2 ;; esac
LC_ALL=C awk -v host="$host" '
  NR == 1 && /^<!-- One source/ { opening = 1 }
  opening { if ($0 ~ /-->$/) opening = 0; next }
  block == "" && $0 == "<!-- TREE { -->" { block = "tree"; next }
  block == "" && $0 == "<!-- LINUX { -->" { block = "linux"; next }
  block == "" && $0 == "<!-- WINDOWS {" { block = "windows"; next }
  (block == "tree" || block == "linux") && $0 == "<!-- } -->" { block = ""; next }
  block == "windows" && $0 == "} -->" { block = ""; next }
  block == "" || block == host { print }
  END { if (block != "") { print "render-readme: a " block " part is never closed" > "/dev/stderr"; exit 1 } }' |
  sed -E 's/\[([^]]*)\]\(([^):]*)\)/\1/g' | cat -s
