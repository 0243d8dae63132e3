#!/bin/sh
# package.sh BUILD_DIR: the Debian package installed as an administrator
# installs it (apt-get install ./zype_*.deb), then purged. Both programs on the
# path, the configuration and the rating library's control file root's and
# kept as configuration files, /etc/zype writable by no one but root, the
# state folder /var/lib/zype proxy's own; the packaged helper, run as proxy,
# loads the packaged configuration, keeps its last-good copy in the state
# folder and can change nothing under /etc/zype. Purge leaves neither folder.
# Run as root; a machine that had the package before gets it back afterwards.
set -u
cd "$(dirname "$0")/../.."
. scripts/squid-lib.sh
build=$(cd "${1:-build/linux}" && pwd)
work=$build/squid-package
rm -rf "$work"; mkdir -p "$work"
export DEBIAN_FRONTEND=noninteractive
apt=" -y -q -o DPkg::Lock::Timeout=300"

deb=$(ls "$build"/zype_*_amd64.deb 2>/dev/null | head -1)
if [ -z "$deb" ]; then
    (cd "$build" && cpack -G DEB >"$work/cpack.log" 2>&1) || { echo "FAIL: cpack -G DEB"; exit 1; }
    deb=$(ls "$build"/zype_*_amd64.deb | head -1)
fi
getent passwd proxy >/dev/null || apt-get install $apt squid >/dev/null
before=$(dpkg-query -W -f '${Status}' zype 2>/dev/null)
# shellcheck disable=SC2086
apt-get install $apt "$deb" >"$work/install.log" 2>&1 || { cat "$work/install.log"; echo "FAIL: apt-get install"; exit 1; }

mode_of() { stat -c '%a %U:%G' "$1" 2>/dev/null; }
[ "$(command -v zype-host)" = /usr/bin/zype-host ] || fail "zype-host is not /usr/bin/zype-host on the path"
[ "$(command -v zype-ratings)" = /usr/bin/zype-ratings ] || fail "zype-ratings is not on the path"
for entry in "/etc/zype|755 root:root" "/etc/zype/zype.conf|644 root:root" \
             "/etc/zype/Zidarir.ini|644 root:root" "/var/lib/zype|700 proxy:proxy" \
             "/usr/lib/zype/libZypeUrlF.so|644 root:root"; do
    path=${entry%%|*}; want=${entry#*|}
    [ "$(mode_of "$path")" = "$want" ] || fail "$path is '$(mode_of "$path")', not '$want'"
done
[ "$(dpkg-query -W -f '${Conffiles}' zype | awk 'NF { print $1 }' | sort | tr '\n' ' ')" = \
  "/etc/default/zype-ratings-update /etc/logrotate.d/zype /etc/zype/Zidarir.ini /etc/zype/zype.conf " ] || fail "conffiles: $(dpkg-query -W -f '${Conffiles}' zype)"
grep -qx 'szZyufeInitArg1 = /etc/zype/Zidarir.ini' /etc/zype/zype.conf ||
    fail "the packaged configuration does not name /etc/zype/Zidarir.ini"
grep -q '^szExclusionExtensions = *$' /etc/zype/zype.conf || fail "the packaged default exempts an extension"
out=$(zype-host --check /etc/zype/zype.conf 2>&1) || fail "--check of the packaged configuration: $out"
case "$out" in *warning*) fail "the packaged configuration warns: $out" ;; esac
zype-ratings 2>&1 | grep -q 'usage: zype-ratings compile' || fail "zype-ratings does not run"
# The update timer comes with the package, off.
for unit in zype-ratings-update.service zype-ratings-update.timer; do
    [ -f "/usr/lib/systemd/system/$unit" ] || fail "no $unit in /usr/lib/systemd/system"
done
[ -e /etc/systemd/system/timers.target.wants/zype-ratings-update.timer ] &&
    fail "the package enabled the update timer"

# As Squid runs it: user proxy, the packaged configuration.
as_proxy() { setpriv --reuid=proxy --regid=proxy --clear-groups -- "$@"; }
out=$(printf '1 http://bad.example/\n2 http://casino.example/game.php/a.png\n' |
      as_proxy /usr/bin/zype-host --config /etc/zype/zype.conf --squid-acl 2>"$work/err")
[ "$out" = '1 OK message="blacklist" log="blacklist"
2 ERR message="no rule matched" log="no rule matched"' ] || fail "packaged helper answered: $out ($(cat "$work/err"))"
grep -q WARNING "$work/err" && fail "packaged helper warns: $(cat "$work/err")"
copy=$(ls /var/lib/zype/zype.conf.*.last-good 2>/dev/null | head -1)
if [ -z "$copy" ]; then
    fail "no last-good copy in /var/lib/zype: $(ls -la /var/lib/zype)"
else
    [ "$(mode_of "$copy")" = "600 proxy:proxy" ] || fail "$copy is '$(mode_of "$copy")'"
    cmp -s "$copy" /etc/zype/zype.conf || fail "$copy is not the configuration"
fi
as_proxy sh -c ': >>/etc/zype/zype.conf' 2>/dev/null && fail "user proxy can write /etc/zype/zype.conf"
as_proxy sh -c ': >/etc/zype/planted' 2>/dev/null && fail "user proxy can create files in /etc/zype"
rm -f /etc/zype/planted

# shellcheck disable=SC2086
apt-get purge $apt zype >"$work/purge.log" 2>&1 || fail "apt-get purge: $(tail -3 "$work/purge.log")"
[ -e /var/lib/zype ] && fail "purge left /var/lib/zype"
[ -e /etc/zype ] && fail "purge left /etc/zype: $(ls -la /etc/zype)"
command -v zype-ratings >/dev/null && fail "purge left zype-ratings"
case "$before" in
*" installed") apt-get install $apt "$deb" >/dev/null 2>&1 ;;
esac
squid_result "package"
