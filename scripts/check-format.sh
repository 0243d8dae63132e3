#!/bin/sh
# check-format.sh [--fix]: the tree's own C and C++ sources against .clang-format,
# with the clang-format that scripts/install-deps.sh installs. Prints each
# difference and fails on any; --fix rewrites the files instead.
set -eu
cd "$(dirname "$0")/.."
files=$(find Common Lib urlfilter peers host include tests bench fuzz -type f \
    \( -name '*.c' -o -name '*.cpp' -o -name '*.h' -o -name '*.h.in' \) -not -path 'fuzz/corpus/*' | sort)
if [ "${1:-}" = --fix ]; then
    printf '%s\n' "$files" | xargs clang-format -i
    exit 0
fi
clang-format --version
printf '%s\n' "$files" | xargs clang-format --dry-run -Werror
echo "format OK: $(printf '%s\n' "$files" | wc -l) files"
