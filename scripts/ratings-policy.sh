#!/bin/sh
# ratings-policy.sh CONTROL BLOCKED GROUP=CODE:NAME...: prints a zype-host
# configuration that rates through the rating library's control file CONTROL
# (beside the library) and blocks the category groups BLOCKED ("01,02"); each
# GROUP=CODE:NAME puts category CODE, named NAME, into group GROUP.
#   ratings-policy.sh ratings.ini 01 01=4A:gambling 01=27:malware 02=31:news
set -eu
control=$1; blocked=$2; shift 2
printf '[main]\ndwMode = 0\ndwEnableServerLookup = 1\ndwEnableCategoryChk = 1\n'
printf 'szBlockCategoryGroups = %s\nszZyufeInitArg1 = %s\n\n[categories]\n' "$blocked" "$control"
for item in "$@"; do
    entry=${item#*=}
    printf '%s = %s\n' "${entry%%:*}" "${entry#*:}"
done
printf '\n[groups]\n'
for group in $(for item in "$@"; do echo "${item%%=*}"; done | sort -u); do
    codes=
    for item in "$@"; do
        [ "${item%%=*}" = "$group" ] || continue
        entry=${item#*=}
        codes=${codes:+$codes,}${entry%%:*}
    done
    printf '%s = Group %s | %s\n' "$group" "$group" "$codes"
done
printf '\n[groupvalues]\n1 = %s\n' "$blocked"
