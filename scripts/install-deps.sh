#!/bin/sh
# Installs the Debian packages the build and the tests need, when missing.
# Usage: scripts/install-deps.sh [native]   (native: only what the linux preset needs)
set -e
packages="cmake make pkg-config g++ gcc libgtest-dev libgmock-dev googletest libbenchmark-dev curl \
clang-format prometheus-cpp-dev libmicrohttpd-dev libcrypt-dev libcurl4-openssl-dev libidn2-dev libre2-dev \
libarchive-dev libssl-dev nsd unbound dnsdist bind9-utils openssl strace libldap-dev"
if [ "${1:-all}" != native ]; then
    packages="$packages g++-mingw-w64-x86-64 gcc-mingw-w64-x86-64 binutils-mingw-w64-x86-64 \
wine wine64 clang libclang-rt-14-dev squid-openssl squidguard python3 python3-pytest nftables iproute2 \
prometheus-node-exporter prometheus sarg chromium logrotate slapd ldap-utils"
fi
missing=""
for p in $packages; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
    echo "installing:$missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update
    apt-get install -y $missing
fi
