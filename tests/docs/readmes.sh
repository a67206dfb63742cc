#!/bin/sh
# Makes both packages' READMEs from the tree's as the packages hold them
# (the zip's with CR LF) and checks each with package-readme.sh against
# the files its package holds beside it.
#
#   readmes.sh SOURCE_DIR WORK_DIR
set -eu
source_dir=$1 work=$2
mkdir -p "$work"
sh "$source_dir/cmake/render-readme.sh" linux < "$source_dir/README.md" > "$work/README-linux.md"
sh "$source_dir/cmake/render-readme.sh" windows < "$source_dir/README.md" | sed 's/$/\r/' > "$work/README-windows.md"
status=0
sh "$source_dir/tests/docs/package-readme.sh" linux "$work/README-linux.md" copyright changelog.gz || status=1
sh "$source_dir/tests/docs/package-readme.sh" windows "$work/README-windows.md" despacer.exe DESPACER.TXT LICENSE.TXT || status=1
exit "$status"
