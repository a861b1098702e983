#!/usr/bin/env bash
# check_ignore.sh LIST BINARY...: fails when a fun: entry of a fuzz build's ignore list matches no
# function defined in the binaries, or a src: entry no source file, as a renamed function or a
# changed signature would leave it silently matching nothing.
set -euo pipefail
list="$1"
shift
root="$(cd "$(dirname "$0")/../.." && pwd)"
symbols="$(for b in "$@"; do nm --defined-only "$b" | awk '{print $3}'; done | sort -u)"
status=0
while IFS= read -r line; do
  case "$line" in
    fun:*)
      # The list's * is a wildcard; everything else in a mangled name stands for itself.
      re="$(printf '%s' "${line#fun:}" | sed 's/[.[\^$]/\\&/g; s/\*/.*/g')"
      grep -qx -- "$re" <<<"$symbols" || { echo "$list: '$line' matches no function"; status=1; } ;;
    src:*)
      find "$root" -name 'build*' -prune -o -path "${line#src:}" -print -quit | grep -q . ||
        { echo "$list: '$line' matches no source file"; status=1; } ;;
  esac
done <"$list"
exit $status
