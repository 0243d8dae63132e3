#!/bin/sh
# check-exports.sh FILE elf|pe NAME...
# Fails unless FILE exports exactly the given names; for a PE image also fails
# on any import of a DLL that is not part of Windows.
set -u
file=$1; format=$2; shift 2
expected=$(printf '%s\n' "$@" | sort)
case $format in
elf)
    readelf -h "$file" | grep -q "Class:.*ELF64" || { echo "FAIL: $file is no 64-bit ELF object"; exit 1; }
    actual=$(nm -D --defined-only "$file" | awk '{print $NF}' | grep -v '^$' | sort) ;;
pe)
    dump=$(x86_64-w64-mingw32-objdump -p "$file") || exit 1
    # PE32+ for x86-64.
    printf '%s\n' "$dump" | grep -q "file format pei-x86-64" || { echo "FAIL: $file is no PE32+ x86-64 image"; exit 1; }
    printf '%s\n' "$dump" | grep -q "^Magic.*020b" || { echo "FAIL: $file has no PE32+ optional header"; exit 1; }
    actual=$(printf '%s\n' "$dump" | awk '/\[Ordinal\/Name Pointer\] Table/ {on=1; next} on && /^[ \t]*\[/ {print $NF; next} on {on=0}' | sort)
    imports=$(printf '%s\n' "$dump" | awk '/DLL Name:/ {print tolower($3)}' | sort -u)
    system_dlls="kernel32.dll msvcrt.dll ws2_32.dll advapi32.dll winmm.dll shlwapi.dll user32.dll ntdll.dll dnsapi.dll winhttp.dll crypt32.dll bcrypt.dll"
    for dll in $imports; do
        case " $system_dlls " in
        *" $dll "*) ;;
        *) echo "FAIL: $file imports non-system DLL $dll"; exit 1 ;;
        esac
    done ;;
*)
    echo "unknown format $format"; exit 2 ;;
esac
if [ "$actual" != "$expected" ]; then
    echo "FAIL: exports of $file differ"
    echo "expected:"; printf '%s\n' "$expected"
    echo "actual:"; printf '%s\n' "$actual"
    exit 1
fi
echo "exports of $(basename "$file") OK: $(echo $actual)"
