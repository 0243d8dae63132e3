#!/bin/sh
# reads-expressions.sh ZYPE-RATINGS: exit 0 when its compile reads expressions
# files (it refuses an expression that is not a regular expression), 1 when it
# leaves them aside.
set -u
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir "$tree/x"
echo 'x = 01' >"$tree/categories.map"
echo probe.example >"$tree/x/domains"
echo '(' >"$tree/x/expressions"
# The report without the tree's own name, which may hold the word.
if "$1" compile "$tree" "$tree/db" >"$tree/out" 2>&1 &&
    ! sed "s|$tree||g" "$tree/out" | grep -q expression; then
    exit 1
fi
exit 0
