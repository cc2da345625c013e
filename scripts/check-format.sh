#!/usr/bin/env bash
# Checks (or, with --fix, applies) the repository's clang-format style on
# every tracked C and C++ source. Files named in .clang-format-ignore
# (generated sources, one pattern a line) are left out.
#   scripts/check-format.sh          report files that differ; exit 1 if any
#   scripts/check-format.sh --fix    reformat them in place
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
fix=0
[ "${1:-}" = "--fix" ] && fix=1
formatter=${CLANG_FORMAT:-clang-format}
command -v "$formatter" >/dev/null || { echo "check-format: $formatter not found" >&2; exit 2; }
mapfile -t ignored < <(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' .clang-format-ignore 2>/dev/null || true)
files=()
while IFS= read -r f; do
  skip=0
  for pattern in "${ignored[@]}"; do
    # shellcheck disable=SC2053
    [[ $f == $pattern ]] && { skip=1; break; }
  done
  [ $skip -eq 0 ] && files+=("$f")
done < <(git ls-files '*.c' '*.cpp' '*.h' '*.hpp')
if [ $fix -eq 1 ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -n 50 "$formatter" -i
  exit 0
fi
bad=()
for f in "${files[@]}"; do
  "$formatter" --dry-run -Werror "$f" >/dev/null 2>&1 || bad+=("$f")
done
if [ ${#bad[@]} -gt 0 ]; then
  echo "check-format: ${#bad[@]} file(s) differ from .clang-format (run scripts/check-format.sh --fix):" >&2
  printf '  %s\n' "${bad[@]}" >&2
  exit 1
fi
echo "check-format: ${#files[@]} files follow .clang-format"
