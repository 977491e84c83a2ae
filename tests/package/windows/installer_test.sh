#!/usr/bin/env bash
# The Windows installer under Wine, silently: it puts deskcar.exe, its licence and an
# uninstaller in Program Files, a shortcut in the Start menu and an entry in Programs and
# Features, and adds the firewall rule for the keypad page; the installed program is the one in
# the zip; the uninstaller takes all of it away, the rule included. Wine's netsh keeps no
# firewall rules, so a stand-in (netsh_stand_in.cpp) takes its place in the prefix and writes
# down each command the installer and the uninstaller run.
# Usage: installer_test.sh SETUP.exe ZIP   (WINEPREFIX: the prefix to install into)
set -euo pipefail
setup=$(realpath "$1")
zip=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../e2e/lib/x11.sh"
start_work
source "$here/../../wine/lib/wine.sh"

key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\deskcar'
drive_c=$WINEPREFIX/drive_c
folder="$drive_c/Program Files/deskcar"
shortcut="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/deskcar.lnk"
entry() { wine_run reg query "$key" /v "$1" 2>/dev/null | tr -d '\r' | awk -v v="$1" '$1 == v {print $NF}'; }

system32=$drive_c/windows/system32
netsh_calls=$drive_c/netsh-calls.txt
x86_64-w64-mingw32-g++-posix -std=c++20 -O1 -static -o "$work/netsh.exe" "$here/netsh_stand_in.cpp"
cp "$system32/netsh.exe" "$work/wine-netsh.exe"
cp "$work/netsh.exe" "$system32/netsh.exe"
rm -f "$netsh_calls"
# The stand-in, not Wine's built-in netsh, for as long as the test runs.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}netsh.exe=n"
rule='name="deskcar"'
added="advfirewall firewall add rule $rule dir=in action=allow program=\"C:\\Program Files\\deskcar\\deskcar.exe\" profile=private enable=yes"
deleted="advfirewall firewall delete rule $rule"

wine_run "$setup" /S
check "deskcar.exe is in Program Files" test -f "$folder/deskcar.exe"
check "so are its licence and the uninstaller" test -f "$folder/LICENSE.txt" -a -f "$folder/uninstall.exe"
check "the Start menu has a shortcut to it" test -f "$shortcut"
check "Programs and Features lists deskcar" test "$(entry DisplayName)" == deskcar
check "with its version" test -n "$(entry DisplayVersion)"
check "and the way to remove it" test -n "$(entry UninstallString)"
mkdir "$work/zip"
(cd "$work/zip" && cmake -E tar xf "$zip")
check "the installed program is the zip's" cmp -s "$folder/deskcar.exe" "$work"/zip/*/deskcar.exe
calls() { tr -d '\r' <"$netsh_calls" 2>/dev/null; }
check "the installer replaces any earlier firewall rule" test "$(calls | sed -n 1p)" == "$deleted"
check "and lets deskcar.exe be reached on private networks" test "$(calls | sed -n 2p)" == "$added"
rm -f "$netsh_calls"

# The uninstaller runs from a copy of itself, so it is done when the folder is gone.
wine_run "$folder/uninstall.exe" /S
check "the uninstaller removes the program's folder" wait_for 30 not test -e "$folder"
check "and the shortcut" not test -e "$shortcut"
has_entry() { wine_run reg query "$key" >/dev/null 2>&1; }
check "and the entry in Programs and Features" not has_entry
check "and the firewall rule" test "$(calls)" == "$deleted"
cp "$work/wine-netsh.exe" "$system32/netsh.exe"
stop_wine_session
finish
