# shellcheck shell=bash
# Helpers for end-to-end scripts that run Windows programs under Wine on the X server that
# lib/x11.sh started. Source after start_work; WINEPREFIX names the prefix (ctest sets it).

wine_here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
wineserver=/usr/lib/wine/wineserver

wine_run() { "$wine_here/wine_run.sh" "$@"; }

# A Linux path as Windows programs under Wine name it: drive Z: is the root folder.
windows_path() { echo "Z:${1//\//\\}"; }

# A session of the prefix that belongs to this X server: one left from other tests (with no
# display, or another) is ended first. The prefix gets what a desktop run needs:
#   - no window-manager frame on the program's borderless popup;
#   - Chinese glyphs for the design's Western faces, from Noto CJK (Windows links such faces
#     to its own Chinese fonts by itself).
start_wine_session() {
    [[ -n ${WINEPREFIX:-} ]] || { echo "WINEPREFIX is not set" >&2; exit 2; }
    "$wineserver" -k 2>/dev/null || true
    "$wineserver" -w 2>/dev/null || true
    wine_run reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null 2>&1
    local cjk
    cjk=$(fc-list -f '%{file}\n' ':lang=zh-tw' 2>/dev/null | grep -i 'NotoSansCJK-Regular' | head -1 || true)
    if [[ -n $cjk ]]; then
        local link
        link="$(basename "$cjk"),Noto Sans CJK TC"
        for face in "Arial" "Arial Black" "MS Sans Serif" "Microsoft Sans Serif" "Tahoma" \
            "MS Shell Dlg" "MS Shell Dlg 2" "Segoe UI"; do
            wine_run reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' \
                /v "$face" /t REG_MULTI_SZ /d "$link" /f >/dev/null 2>&1
        done
    fi
    # Each test starts as a new user: the port an earlier test picked, kept in the prefix, would
    # otherwise be the selector's first choice and scroll its list.
    rm -rf "$WINEPREFIX"/drive_c/users/*/AppData/Roaming/deskcar
    # The settings are read when a session starts.
    "$wineserver" -k 2>/dev/null || true
    "$wineserver" -w 2>/dev/null || true
}

stop_wine_session() {
    "$wineserver" -k 2>/dev/null || true
}
