#!/usr/bin/env bash
# The Windows installer as a user goes through it, under Wine on a private X server with a known
# background: Return on each page, "Run deskcar" left ticked on the last. deskcar starts once
# the installer's window has gone, so its picture of the desktop is the background where the
# installer's pages stood, not the Finish page frozen on the pane. The uninstaller then takes
# it away again, silently.
# Usage: finish_page_e2e.sh SETUP.exe   (WINEPREFIX: the prefix to install into)
set -euo pipefail
setup=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../e2e/lib/x11.sh"
need_tools Xvfb xdotool xwininfo
start_work
source "$here/../../wine/lib/wine.sh"

start_x 1280x1024
start_wine_session
make_background 1280x1024 "$work/bg.png"
check "the X server shows the known background" set_background "$work/bg.png"

setup_shows() { xdotool search --onlyvisible --name 'deskcar .* Setup' >/dev/null 2>&1; }
wine_run "$setup" >"$work/setup.txt" 2>&1 &
setup_pid=$!
pids+=("$setup_pid")
check "the installer shows" wait_for 60 setup_shows
shot "$work/setup.png"
# The licence, the folder, then (once the files are in) the Finish page.
for page in licence folder finish; do
    xdotool search --onlyvisible --name 'deskcar .* Setup' windowfocus --sync key Return || true
    sleep 5
done
check "the installer ends" wait_for 60 ended "$setup_pid"
check "deskcar starts from its last page" wait_for 60 window_viewable deskcar
sleep 2
shot "$work/started.png"
# Where the installer's pages stood, clear of the car, the bubble and the legend.
check "deskcar's picture holds the desktop where the installer stood, not the installer" \
    same_area "$work/bg.png" "$work/started.png" 240x180+600+470
xdotool mousemove 44 28 click 1
check "\"Exit\" ends it" wait_for 30 not window_viewable deskcar
wine_run "$WINEPREFIX/drive_c/Program Files/deskcar/uninstall.exe" /S
stop_wine_session
stop_x
finish
