#!/usr/bin/env bash
# The command lines of deskcar (through its launcher) and deskcar-phone, with no X server:
#   - --help and --version print and end with status 0 without starting Qt: with a display set
#     that does not answer, Qt could only fail; the help is in the user's language;
#   - any other argument, Qt's own options among them, is a usage error: status 2, nothing on
#     standard output;
#   - with no display, or one that does not answer, each program says so in one line on
#     standard error and ends with status 1;
#   - the phone's keypad page without a window, its address taken with --print-address (on
#     the loopback address): the address is written, and standard error stays quiet;
#   - without --print-address, on a terminal: the address under the title the window gives
#     it on the loopback address, in the user's language.
# Usage: command_line.sh PATH_TO_deskcar PATH_TO_deskcar-phone
set -euo pipefail

deskcar=$1
phone=$2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A private runtime folder, in case the phone got as far as publishing a port.
export XDG_RUNTIME_DIR=$work
unset WAYLAND_DISPLAY QT_QPA_PLATFORM

# A display number no X server of this machine uses: far above those that Xvfb -displayfd
# takes for the tests running beside this one, which count up from the lowest free.
dead=990
while [[ -e /tmp/.X11-unix/X$dead || -e /tmp/.X$dead-lock ]]; do
    dead=$((dead + 1))
done

failures=0
# DISPLAY (- for none), expected status, a pattern the output must match (on standard output
# for status 0, on standard error otherwise), the program and its arguments.
expect() {
    local display=$1 status=$2 pattern=$3
    shift 3
    local got=0 env=(env -u DISPLAY)
    [[ $display != - ]] && env+=("DISPLAY=$display")
    "${env[@]}" timeout 20 "$@" >"$work/out" 2>"$work/err" || got=$?
    local shown=$work/out
    ((status != 0)) && shown=$work/err
    local what="${*##*/} (DISPLAY ${display})"
    if [[ $got != "$status" ]]; then
        echo "FAIL: $what: status $got, not $status; it said:" >&2
        cat "$work/out" "$work/err" >&2
        failures=$((failures + 1))
    elif ! grep -qE -- "$pattern" "$shown"; then
        echo "FAIL: $what: no line matches '$pattern' in:" >&2
        cat "$shown" >&2
        failures=$((failures + 1))
    elif ((status != 0)) && [[ -s $work/out ]]; then
        echo "FAIL: $what: printed on standard output:" >&2
        cat "$work/out" >&2
        failures=$((failures + 1))
    elif ((status == 1)) && [[ $(wc -l <"$work/err") != 1 ]]; then
        echo "FAIL: $what: more than one line on standard error:" >&2
        cat "$work/err" >&2
        failures=$((failures + 1))
    else
        echo "ok: $what: status $status"
    fi
}

for program in "$deskcar" "$phone"; do
    name=${program##*/}
    expect ":$dead" 0 "^Usage: $name " "$program" --help
    expect ":$dead" 0 "^$name [0-9]+\.[0-9]+\.[0-9]+$" "$program" --version
    expect ":$dead" 2 "stylesheet" "$program" -stylesheet "$work/style.qss"
    expect ":$dead" 2 "platform" "$program" -platform offscreen
    expect ":$dead" 2 "bogus" "$program" --bogus
    expect ":$dead" 1 "^$name: .*the X display \":$dead\" does not answer$" "$program"
    expect - 1 "^$name: .*neither DISPLAY nor WAYLAND_DISPLAY is set$" "$program"
done
expect ":$dead" 0 "^Usage: deskcar " "$deskcar" -h
expect ":$dead" 2 "Usage: deskcar " "$deskcar" --help --version
# The help in the user's language: Traditional Chinese for Taiwan, Simplified for the mainland
# and Singapore (a character only the Simplified has), English for German.
in_language=(env -u LANGUAGE -u LC_ALL -u LC_MESSAGES)
for program in "$deskcar" "$phone"; do
    name=${program##*/}
    expect ":$dead" 0 "^用法：$name " "${in_language[@]}" LANG=zh_TW.UTF-8 "$program" --help
    expect ":$dead" 0 "顯示" "${in_language[@]}" LANG=zh_TW.UTF-8 "$program" --help
    expect ":$dead" 0 "显示" "${in_language[@]}" LANG=zh_CN.UTF-8 "$program" --help
    expect ":$dead" 0 "显示" "${in_language[@]}" LANG=zh_SG.UTF-8 "$program" --help
    expect ":$dead" 0 "^Usage: $name " "${in_language[@]}" LANG=de_DE.UTF-8 "$program" --help
done
expect ":$dead" 2 "^deskcar：無法理解的引數「--bogus」$" \
    "${in_language[@]}" LANG=zh_TW.UTF-8 "$deskcar" --bogus
expect ":$dead" 2 "COM1 to COM15" "$phone" --port COM16

printf 'quit\n' >"$work/quit.txt"
got=0
env -u DISPLAY timeout 20 "$phone" --port COM2 --web --listen 127.0.0.1:0 --print-address 3 \
    --script "$work/quit.txt" 3>"$work/address" >/dev/null 2>"$work/err" || got=$?
if [[ $got != 0 ]] || ! grep -qE '^http://127\.0\.0\.1:[0-9]+/' "$work/address" ||
    [[ -s $work/err ]]; then
    echo "FAIL: deskcar-phone --web --print-address: status $got, address and standard error:" >&2
    cat "$work/address" "$work/err" >&2
    failures=$((failures + 1))
else
    echo "ok: deskcar-phone --web --print-address: the address, and nothing on standard error"
fi

# The terminal is a pseudo-terminal that script(1) makes; what the phone writes there comes
# out of script's standard output.
for case in "C.UTF-8|The keypad page, for this computer only:" \
    "zh_TW.UTF-8|鍵盤網頁只限這台電腦使用：" "zh_CN.UTF-8|键盘网页只限这台电脑使用："; do
    language=${case%%|*} title=${case#*|}
    got=0
    "${in_language[@]}" -u DISPLAY LANG="$language" timeout 20 script -qec \
        "'$phone' --port COM2 --web --listen 127.0.0.1:0 --script '$work/quit.txt' >/dev/null" \
        /dev/null </dev/null >"$work/terminal" || got=$?
    if [[ $got != 0 ]] || ! grep -qxF "$title" <(tr -d '\r' <"$work/terminal") ||
        ! grep -qE '^http://127\.0\.0\.1:[0-9]+/#' <(tr -d '\r' <"$work/terminal"); then
        echo "FAIL: deskcar-phone --web on a terminal in $language: status $got, it showed:" >&2
        cat "$work/terminal" >&2
        failures=$((failures + 1))
    else
        echo "ok: deskcar-phone --web on a terminal in $language: the address for this computer"
    fi
done

if ((failures > 0)); then
    echo "$failures check(s) failed" >&2
    exit 1
fi
