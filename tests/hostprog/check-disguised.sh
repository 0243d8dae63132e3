#!/bin/sh
# check-disguised.sh PROGRAM [RUNNER...]: disguised spellings of a blacklisted
# resource, asked through Squid's external ACL protocol, are blocked as the
# resource itself is, and an image written plainly still passes.
set -u
program=$1; shift
out=$(printf '%s\n' '1 http://user:pw@bad.example.:80/b' '2 http://bad.example/x.php#.jpg' \
          '3 http://bad.example/x.php;.png' '4 http://bad.example/x.png' \
          '5 http://good.example/a/../b' |
      "$@" "$program" --squid-acl 2>&1 | tr -d '\r')
expected='1 OK message="reason=1 code=UD group=01"
2 OK message="reason=1 code=UD group=01"
3 OK message="reason=1 code=UD group=01"
4 ERR
5 ERR'
if [ "$out" != "$expected" ]; then
    printf 'FAIL: disguised URLs\nexpected:\n%s\nactual:\n%s\n' "$expected" "$out"; exit 1
fi
echo "disguised URLs OK"
