#!/bin/sh
# Creates the throw-away Wine prefix once, before the Windows tests run.
set -e
export WINEPREFIX="$1" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
wineboot --init
wineserver -w
