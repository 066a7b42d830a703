#!/usr/bin/env bash
# Fails when building an already-built tree does any work beyond ninja's own
# up-to-date check (the re-check of globbed source directories).
set -euo pipefail
out=$(cmake --build "$1" 2>&1)
echo "$out"
if grep -Eq 'Building|Linking|Re-running CMake|Generating|Assembling' <<<"$out"; then
  echo "build did work on a second run" >&2
  exit 1
fi
