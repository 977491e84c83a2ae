#!/usr/bin/env bash
# Runs a Windows program under Wine on a private X server (Xvfb): with_xvfb.sh PROGRAM [ARGS]
set -euo pipefail
here=$(dirname "$0")
source "$here/../e2e/lib/x11.sh"
need_tools Xvfb
start_work
source "$here/lib/wine.sh"
trap 'stop_wine_session; cleanup' EXIT
start_x 1280x1024
start_wine_session
status=0
wine_run "$@" || status=$?
exit "$status"
