#!/bin/sh
# check-disguised.sh PROGRAM [RUNNER...]: disguised spellings of a blacklisted
# resource, asked through Squid's external ACL protocol, are blocked as the
# resource itself is ("%23" is how Squid hands on a raw '#', which the origin
# reads as a fragment), and an image written plainly still passes.
set -u
program=$1; shift
data=$(cd "$(dirname "$0")/data" && pwd)
config=$data/exempt.conf
[ $# -gt 0 ] && config=Z:$config
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
err=$work/err
state=$work/state
[ $# -gt 0 ] && state=Z:$state
out=$(printf '%s\n' '1 http://user:pw@bad.example.:80/b' '2 http://bad.example/x.php#.jpg' \
          '3 http://bad.example/x.php;.png' '4 http://bad.example/x.png' \
          '5 http://good.example/a/../b' '6 http://bad.example/x.php%23.png' \
          '7 http://bad.example/x.png?a' '8 http://bad.example/x.php?.png' |
      "$@" "$program" --config "$config" --state-dir "$state" --squid-acl 2>"$err" | tr -d '\r')
expected='1 OK message="blacklist" log="blacklist"
2 OK message="blacklist" log="blacklist"
3 OK message="blacklist" log="blacklist"
4 ERR message="excluded extension" log="excluded extension"
5 ERR message="whitelist" log="whitelist"
6 OK message="blacklist" log="blacklist"
7 ERR message="excluded extension" log="excluded extension"
8 OK message="blacklist" log="blacklist"'
if [ "$out" != "$expected" ]; then
    printf 'FAIL: disguised URLs\nexpected:\n%s\nactual:\n%s\n' "$expected" "$out"; exit 1
fi
# An exemption on a configuration that blocks sites is said at every load.
if ! grep -q 'szExclusionExtensions = png passes every URL that ends in one of them' "$err"; then
    printf 'FAIL: no warning on the exempted extension:\n%s\n' "$(cat "$err")"; exit 1
fi
echo "disguised URLs OK"
