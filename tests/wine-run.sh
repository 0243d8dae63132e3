#!/bin/sh
# Runs a Windows test program under Wine in the build's throw-away prefix.
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
# Scripts run one program after another: a wine server that stays 10 s after
# its last program keeps a new program from starting while the server of the
# one before shuts down. (One that runs already keeps running; this one then
# just ends.)
wineserver -p10 >/dev/null 2>&1 || true
exec wine "$@"
