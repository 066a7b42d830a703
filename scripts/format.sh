#!/usr/bin/env bash
# Formats every C++ file of the project in the house style (.clang-format).
#   scripts/format.sh            rewrites the files in place
#   scripts/format.sh --check    changes nothing; lists the files that are not
#                                formatted and fails if there are any
set -euo pipefail
cd "$(dirname "$0")/.."
formatter=${CLANG_FORMAT:-clang-format-19}
command -v "$formatter" >/dev/null || { echo "format: $formatter not found (make setup installs it)" >&2; exit 2; }

mapfile -t files < <(git ls-files -- '*.cpp' '*.hpp' '*.h')
if [[ ${1:-} != --check ]]; then
  printf '%s\0' "${files[@]}" | xargs -0 -n 32 -P "$(nproc)" "$formatter" -i
  exit 0
fi
# Formats a copy of the files and names those the copy differs from.
copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
printf '%s\0' .clang-format "${files[@]}" | xargs -0 cp --parents -t "$copy"
(cd "$copy" && printf '%s\0' "${files[@]}" | xargs -0 -n 32 -P "$(nproc)" "$formatter" -i)
mapfile -t bad < <(for f in "${files[@]}"; do cmp -s "$f" "$copy/$f" || echo "$f"; done)
if ((${#bad[@]})); then
  printf 'not formatted: %s\n' "${bad[@]}" >&2
  echo "format: ${#bad[@]} file(s) differ from the house style; scripts/format.sh rewrites them" >&2
  exit 1
fi
