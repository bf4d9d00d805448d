#!/bin/sh
# Writes the COMMANDS section of the builder's man page for help2man
# (--include): the --help of every command the builder lists.
#   man_commands.sh BUILDER OUT
set -eu
builder=$1 out=$2
{
  echo "[COMMANDS]"
  "$builder" --help | sed -n '/^Subcommands:/,/^$/p' | awk 'NR > 1 && NF { print $1 }' |
    while read -r command; do
      echo ".SS $command"
      echo ".nf"
      "$builder" "$command" --help | sed 's/\\/\\e/g; s/^\./\\\&./'
      echo ".fi"
    done
} >"$out"
