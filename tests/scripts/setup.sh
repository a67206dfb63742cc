#!/bin/sh
# scripts/setup as an ordinary user on a machine that lacks everything:
# the command it prints updates apt's lists first, takes sudo where
# there is sudo and su where there is not, parses as a shell command,
# and names for each group what the group needs and no more (the build
# alone without a group; the full-disk tools only for the tests).
#
#   setup.sh SOURCE_DIR
set -u
setup=$1/scripts/setup
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# A PATH with the shell's tools and none of the packages' commands, no
# file of a package where the script looks; id says an ordinary user.
mkdir "$scratch/bin" "$scratch/sudo-bin" "$scratch/empty"
for tool in sh ls; do ln -s "$(command -v $tool)" "$scratch/bin/$tool"; done
printf '#!/bin/sh\necho 1000\n' > "$scratch/bin/id"
printf '#!/bin/sh\nexit 0\n' > "$scratch/sudo-bin/sudo"
chmod +x "$scratch/bin/id" "$scratch/sudo-bin/sudo"
fail=0
check() { # name, 0 or 1 for present, words...
  what=$1 want=$2; shift 2
  for word in "$@"; do
    if printf '%s\n' "$printed" | grep -qw -- "$word"; then found=1; else found=0; fi
    [ "$found" = "$want" ] || { echo "$what: '$word' $( [ "$want" = 1 ] && echo missing || echo named):"; echo "$printed"; fail=1; }
  done
}
for case in "no-sudo:" "sudo:" "no-sudo:test" "sudo:test package"; do
  form=${case%%:*} groups=${case#*:}
  path=$scratch/bin
  [ "$form" = sudo ] && path=$scratch/sudo-bin:$path
  # shellcheck disable=SC2086
  printed=$(PATH=$path DESPACER_SETUP_ROOT=$scratch/empty "$scratch/bin/sh" "$setup" $groups 2>&1 | sed -n 's/^install .*with: *//p')
  what="scripts/setup $groups ($form)"
  [ -n "$printed" ] || { echo "$what prints no command"; fail=1; continue; }
  sh -n -c "$printed" || { echo "$what prints a command that does not parse: $printed"; fail=1; }
  case $form in
    sudo) case $printed in "sudo apt-get update && sudo apt-get install "*) ;;
            *) echo "$what: not 'sudo apt-get update && sudo apt-get install': $printed"; fail=1 ;; esac ;;
    *) case $printed in "su -c 'apt-get update && apt-get install "*"'") ;;
         *) echo "$what: not su -c 'apt-get update && apt-get install ...': $printed"; fail=1 ;; esac ;;
  esac
  check "$what" 1 make g++ cmake
  case " $groups " in
    *" test "*) check "$what" 1 libgtest-dev tmux dos2unix parallel xfsprogs btrfs-progs strace ;;
    *) check "$what" 0 libgtest-dev tmux dos2unix xfsprogs btrfs-progs strace e2fsprogs ;;
  esac
  case " $groups " in
    *" package "*) check "$what" 1 lintian dpkg-dev ;;
    *) check "$what" 0 lintian dpkg-dev ;;
  esac
done
[ "$fail" = 0 ] && echo "scripts/setup prints a working command with what each group needs"
exit "$fail"
