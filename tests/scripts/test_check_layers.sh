#!/usr/bin/env bash
# The layering check passes on the real tree and fails, naming the file, on
# a copy with an upward, a sibling and an engine-to-window include planted.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
check=$root/scripts/check-layers
"$check" "$root/src" >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
plant() {  # plant FOLDER INCLUDE: a tree where FOLDER/x.cpp includes INCLUDE
  rm -rf "$work/src"
  mkdir -p "$work/src/base" "$work/src/config" "$work/src/transform" "$work/src/instrument/ui" \
           "$work/src/$1"
  cp "$root/src/layers.txt" "$work/src/"
  touch "$work/src/base/a.h" "$work/src/config/b.h" "$work/src/transform/c.h" \
        "$work/src/instrument/d.h" "$work/src/instrument/ui/e.h"
  printf '#include "%s"\n' "$2" >"$work/src/$1/x.cpp"
}
expect_fault() {  # expect_fault FOLDER INCLUDE WORDS
  plant "$1" "$2"
  if out=$("$check" "$work/src"); then
    echo "check-layers passed $1 including $2"; exit 1
  fi
  grep -q "$1/x.cpp.*$3" <<<"$out" || { echo "unexpected report: $out"; exit 1; }
}
expect_fault base config/b.h "higher folder"
expect_fault config transform/c.h "sibling folder"
expect_fault instrument instrument/ui/e.h "window folder"
expect_fault unlisted base/a.h "not in layers.txt"
plant instrument base/a.h
"$check" "$work/src" >/dev/null
echo "check-layers: 5 cases behave"
