#!/bin/sh
# Checks a build of the Wine helper without running it: a 32-bit (PE32, i386) console program
# whose imports hold what its steps rest on (loading a control and calling its entry points, the
# registry view of the Run value, its two pipes) and nothing from a DLL the helper does not mean
# to load (user32 or ole32 would start Wine's desktop process). Usage: check-helper-image.sh <helper.exe> <objdump of its machine>
set -eu
helper=$1 objdump=$2
headers=$("$objdump" -p "$helper")
fail() {
  echo "$helper: $1" >&2
  exit 1
}
printf '%s\n' "$headers" | grep -q 'file format pei-i386' || fail "not an i386 PE image"
printf '%s\n' "$headers" | grep -q 'Magic.*(PE32)' || fail "not PE32"
printf '%s\n' "$headers" | grep -q 'Subsystem.*(Windows CUI)' || fail "not a console program"
for function in LoadLibraryExW GetProcAddress FreeLibrary ReadFile WriteFile GetStdHandle \
  RegCreateKeyExW RegSetValueExW RegOpenKeyExW RegDeleteValueW; do
  printf '%s\n' "$headers" | grep -qw "$function" || fail "does not import $function"
done
libraries=$(printf '%s\n' "$headers" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort | tr '\n' ' ')
[ "$libraries" = "advapi32.dll kernel32.dll msvcrt.dll " ] ||
  fail "imports other libraries than advapi32, kernel32 and msvcrt: $libraries"
echo "$helper: i386 console program with the imports its steps need"
