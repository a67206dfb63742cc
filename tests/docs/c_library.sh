#!/bin/sh
# The C library the program needs is the one the README names: the
# highest GLIBC_ symbol version among the program's dynamic symbols
# (objdump -T) is the version of the README's "GNU C library X.Y or
# later", and it is the only library the program loads (the README
# calls it the only dependency; every other one would cost each start
# its mapping and relocation).
#
#   c_library.sh PROGRAM README
set -eu
program=$1 readme=$2
needed=$(objdump -T "$program" | grep -o 'GLIBC_[0-9][0-9.]*' | sed 's/GLIBC_//' | sort -t. -k1,1n -k2,2n -k3,3n | tail -n 1)
[ -n "$needed" ] || { echo "objdump -T shows no GLIBC_ version in $program"; exit 1; }
claimed=$(tr '\n' ' ' < "$readme" | grep -o 'GNU C library [0-9][0-9.]* or later' | head -n 1 | sed 's/GNU C library //; s/ or later//')
[ -n "$claimed" ] || { echo "the README names no 'GNU C library X.Y or later'"; exit 1; }
if [ "$needed" != "$claimed" ]; then
  echo "the program needs the GNU C library $needed, the README says $claimed:"
  objdump -T "$program" | grep "GLIBC_$needed" || true
  exit 1
fi
others=$(objdump -p "$program" | awk '$1 == "NEEDED" && $2 !~ /^(libc\.so|ld-linux)/ { print $2 }')
if [ -n "$others" ]; then
  echo "the program loads more than the C library:" $others
  exit 1
fi
echo "the program needs the GNU C library $needed, as the README says, and no other library"
