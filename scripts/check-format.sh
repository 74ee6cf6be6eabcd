#!/usr/bin/env bash
# Checks that the C++ sources are laid out as .clang-format says, with the
# clang-format of Debian 12 (version 14), the version the layout was made
# with: other versions place a few constructs differently. Prints the files
# that differ and exits 1; `scripts/check-format.sh --fix` rewrites them.
set -euo pipefail
cd "$(dirname "$0")/.."

want=14
tool=
for candidate in clang-format-$want clang-format; do
  if command -v "$candidate" >/dev/null 2>&1 &&
     "$candidate" --version | grep -q "version $want\."; then
    tool=$candidate
    break
  fi
done
if [ -z "$tool" ]; then
  scripts/setup.sh clang-format
  command -v clang-format >/dev/null 2>&1 && clang-format --version | grep -q "version $want\." &&
    tool=clang-format
fi
[ -n "$tool" ] || { echo "check-format: clang-format $want is needed (Debian: clang-format)" >&2; exit 1; }

# The assembly kernels' headers (src/digits/x86_64/*.h) hold assembler
# macros for the .S files, which clang-format would mangle.
mapfile -t files < <(git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' \
                                  'bench/*.cpp' 'bench/*.h' 'fuzz/*.cpp' 'fuzz/*.h' \
                                  ':!src/digits/x86_64/*.h')
if [ "${1:-}" = "--fix" ]; then
  "$tool" -i "${files[@]}"
  exit 0
fi
bad=()
for f in "${files[@]}"; do
  "$tool" --dry-run --Werror "$f" >/dev/null 2>&1 || bad+=("$f")
done
if [ ${#bad[@]} -ne 0 ]; then
  printf 'check-format: not formatted: %s\n' "${bad[@]}" >&2
  echo "check-format: run scripts/check-format.sh --fix" >&2
  exit 1
fi
echo "check-format: ${#files[@]} files formatted"
