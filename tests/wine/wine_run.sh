#!/usr/bin/env bash
# Runs a Windows program under Wine, as ctest's cross-compiling emulator: its exit status is
# the program's. Quiet, and in the prefix that WINEPREFIX names (tests/wine/run.sh makes a
# fresh one for each run); without one, in a private prefix under the build's temp folder.
set -euo pipefail
wine=${DESKCAR_WINE:-}
if [[ -z "$wine" ]]; then
    for candidate in /usr/lib/wine/wine64 "$(command -v wine64 || true)" "$(command -v wine || true)"; do
        [[ -n "$candidate" && -x "$candidate" ]] && { wine=$candidate; break; }
    done
fi
[[ -n "$wine" ]] || { echo "wine_run.sh: Wine is not installed (Debian: wine64)" >&2; exit 127; }
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko prompts when a prefix is first made.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
if [[ -z "${WINEPREFIX:-}" ]]; then
    export WINEPREFIX=${TMPDIR:-/tmp}/deskcar-wine-$(id -u)
fi
# Wine's server and the system processes it starts with a session (services, device hosts)
# outlive the program that started them and inherit its stdout and stderr: ctest would wait
# for them after every test. So the session is started here, holding none of the program's
# output, and kept for a while between programs; a fresh prefix is made the same way.
mkdir -p "$WINEPREFIX"
if "$(dirname "$wine")/wineserver" -p 30 </dev/null >/dev/null 2>&1; then
    "$wine" wineboot </dev/null >/dev/null 2>&1 || true
fi
exec "$wine" "$@"
