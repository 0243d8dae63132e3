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
expected='1 OK message="blacklist" log="blacklist"
2 OK message="blacklist" log="blacklist"
3 OK message="blacklist" log="blacklist"
4 ERR message="excluded extension" log="excluded extension"
5 ERR message="whitelist" log="whitelist"'
if [ "$out" != "$expected" ]; then
    printf 'FAIL: disguised URLs\nexpected:\n%s\nactual:\n%s\n' "$expected" "$out"; exit 1
fi
echo "disguised URLs OK"
