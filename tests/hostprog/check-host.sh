#!/bin/sh
# check-host.sh PROGRAM [RUNNER...]: the host program judges URLs from its
# arguments and answers Squid's external ACL protocol on standard input.
set -u
program=$1; shift
out=$("$@" "$program" http://good.example/a http://bad.example/b http://shop.example/x.jpg 2>&1 | tr -d '\r')
expected="PASS reason=1 code=- group=- http://good.example/a
BLOCK reason=1 code=UD group=01 http://bad.example/b
PASS reason=0 code=- group=- http://shop.example/x.jpg"
if [ "$out" != "$expected" ]; then
    printf 'FAIL: verdict lines\nexpected:\n%s\nactual:\n%s\n' "$expected" "$out"; exit 1
fi
out=$(printf '0 http://bad.example/b\n7 http://good.example/a\nhttp://www.ads.example/x\n\n' |
      "$@" "$program" --squid-acl 2>&1 | tr -d '\r')
expected='0 OK message="reason=1 code=UD group=01"
7 ERR
OK message="reason=1 code=UD group=01"
ERR'
if [ "$out" != "$expected" ]; then
    printf 'FAIL: squid answers\nexpected:\n%s\nactual:\n%s\n' "$expected" "$out"; exit 1
fi
echo "host program OK"
