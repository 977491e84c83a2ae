#!/usr/bin/env bash
# The Debian package, from a clean release build to its removal:
#   - cpack makes deskcar_<version>_<arch>.deb; lintian finds no error in it, and no command
#     outside /usr/games; its AppStream data validates with its pedantic hints (a lower-case
#     id), its desktop entries validate, its manual pages format without a warning, and the
#     entries, icons and AppStream id agree on the application ids;
#   - the committed PNG icons are their SVG's rendering at 48, 64, 128 and 256 pixels;
#   - apt-get installs it; the installed deskcar and deskcar-phone tell their version, and man
#     finds both manual pages;
#   - under a private Xvfb the installed deskcar shows its first frame (the desktop's picture
#     with the car on it), takes the installed virtual phone through the handshake, tells in a
#     box that the phone hung up when it quits, and ends with status 0 on "Exit";
#   - apt-get purge leaves none of the package's files, and none of its folders, behind.
# Installing needs root (or sudo without a password); without it only the package itself is
# checked. A deskcar package that is already installed is left alone, and so are its files.
# Usage: tests/package/check.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD

source tests/e2e/lib/x11.sh
need_tools Xvfb xdotool xwininfo lintian appstreamcli desktop-file-validate man rsvg-convert \
    dpkg-deb
start_work

version=$(sed -n 's/^deskcar (\([^)]*\)).*/\1/p;q' packaging/changelog)
app_id=org.deskcar.deskcar
phone_id=org.deskcar.deskcar_phone

# --- The package -----------------------------------------------------------------------------
echo "Building the package from a clean release build"
cmake --preset release --fresh >/dev/null
cmake --build --preset release --clean-first
rm -f build/release/deskcar_*.deb
(cd build/release && cpack)
deb=$(echo "$root"/build/release/deskcar_"$version"_*.deb)
check "cpack made deskcar_${version}_<arch>.deb" test -f "$deb"

check "lintian finds no error" lintian --fail-on error "$deb"
lintian_notes_lack() { # TAG...: none of the tags is among lintian's notes, its least ones included
    local notes tag
    notes=$(lintian --display-info --pedantic "$deb" 2>/dev/null)
    for tag in "$@"; do
        [[ $notes != *" $tag "* && $notes != *" $tag" ]] || return 1
    done
}
check "lintian sees no command outside /usr/games in the games section" \
    lintian_notes_lack package-section-games-but-has-usr-bin

contents=$work/contents
dpkg-deb -x "$deb" "$contents"
check "the AppStream data validates, pedantic hints included" \
    appstreamcli validate --pedantic --no-net "$contents/usr/share/metainfo/$app_id.metainfo.xml"
metainfo_names() { # the desktop entry that the AppStream data launches is deskcar's
    grep -q "<id>$app_id</id>" "$1" &&
        grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$1" &&
        grep -q "<release version=\"$version\"" "$1"
}
check "the AppStream data names $app_id.desktop and release $version" \
    metainfo_names "$contents/usr/share/metainfo/$app_id.metainfo.xml"
for id in "$app_id" "$phone_id"; do
    entry=$contents/usr/share/applications/$id.desktop
    check "$id.desktop validates" desktop-file-validate "$entry"
    check "$id.desktop's icon is $id" grep -qx "Icon=$id" "$entry"
    check "the icon $id is there as SVG" test -f "$contents/usr/share/icons/hicolor/scalable/apps/$id.svg"
    for size in 48 64 128 256; do
        png=$contents/usr/share/icons/hicolor/${size}x${size}/apps/$id.png
        check "the icon $id is there at ${size}x${size}" test "$(size_of "$png")" == "${size}x${size}"
    done
done
check "deskcar's entry has a Traditional Chinese comment" \
    grep -q '^Comment\[zh_TW\]=' "$contents/usr/share/applications/$app_id.desktop"

man_warnings() { # PAGE: formats it as man does, with its warnings on, and prints them
    { LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$1" >/dev/null; } 2>&1
}
for page in man6/deskcar.6.gz man1/deskcar-phone.1.gz; do
    check "the manual page $page formats without a warning" \
        test -z "$(man_warnings "$contents/usr/share/man/$page")"
done

# The PNGs are committed (see scripts/render_icons.sh): they must still be what the SVG draws.
# A renderer of another version may smooth edges a little differently, hence the tolerance.
drawn_from_svg() { # SVG PNG SIZE
    rsvg-convert --width "$3" --height "$3" "$1" -o "$work/rendered.png"
    local error
    error=$(compare -metric RMSE "$2" "$work/rendered.png" null: 2>&1 | sed 's/.*(\(.*\))/\1/')
    awk -v e="$error" 'BEGIN { exit !(e < 0.02) }'
}
for svg in app/desktop/icons/*.svg tools/phone/desktop/icons/*.svg; do
    for size in 48 64 128 256; do
        png=$(dirname "$svg")/${size}x${size}/$(basename "$svg" .svg).png
        check "$png is the SVG drawn at $size pixels" drawn_from_svg "$svg" "$png" "$size"
    done
done

# --- Installed -------------------------------------------------------------------------------
sudo=()
if [[ $(id -u) -ne 0 ]]; then
    if ! sudo -n true 2>/dev/null; then
        echo "skipped: installing the package needs root or sudo without a password"
        finish
        exit 0
    fi
    sudo=(sudo -n)
fi

# One install-to-purge at a time on a machine, and one apt-get at a time among everyone's.
exec 8>/tmp/deskcar-package-check.lock
flock 8
if dpkg-query -W -f='${Status}' deskcar 2>/dev/null | grep -q 'install ok installed'; then
    echo "skipped: a deskcar package is installed already, and it stays as it is"
    finish
    exit 0
fi
apt_get() { DEBIAN_FRONTEND=noninteractive "${sudo[@]}" flock /tmp/apt.lock apt-get "$@"; }

# What of the package was on the machine before: shared folders, such as /usr/share/man/man6.
mapfile -t paths < <(dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\./|/|; s|/$||' |
    grep -v '^/\?$')
there_before=()
for path in "${paths[@]}"; do
    [[ -e $path ]] && there_before+=("$path")
done

installed=no
purge() {
    if [[ $installed == yes ]]; then
        apt_get purge -y -qq deskcar >/dev/null
        installed=no
    fi
}
trap 'purge; cleanup' EXIT
apt_get install -y -qq --no-install-recommends "$deb" >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log" >&2; exit 1; }
installed=yes

# A user's PATH: Debian's game commands are in /usr/games, which root's PATH leaves out.
user_path=/usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games
installed_version() { # COMMAND: prints its version and exits 0
    local out
    out=$(env PATH=$user_path "$1" --version) && [[ $out == *"$version"* ]]
}
entry_command_found() { # ID: a user's PATH finds the command its desktop entry starts
    local command
    command=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "/usr/share/applications/$1.desktop")
    [[ -n $command ]] && PATH=$user_path type -P "$command" >/dev/null
}
for id in "$app_id" "$phone_id"; do
    check "a user's PATH finds the command of $id.desktop" entry_command_found "$id"
done
check "the installed deskcar tells its version, $version" installed_version deskcar
check "the installed deskcar-phone tells its version, $version" installed_version deskcar-phone
check "man finds deskcar(6)" test "$(man -w deskcar)" == /usr/share/man/man6/deskcar.6.gz
check "man finds deskcar-phone(1)" \
    test "$(man -w deskcar-phone)" == /usr/share/man/man1/deskcar-phone.1.gz

# The installed programs under a private X server: the first frame, then the handshake.
start_x 1280x1024
make_background 1280x1024 "$work/background.png"
check "the X server shows the known background" set_background "$work/background.png"
private_folders
printf 'expect AT+CMER=3,2 300000\nquit\n' >"$work/handshake.txt"
env PATH=$user_path deskcar-phone --port COM1 --script "$work/handshake.txt" >"$work/phone.log" &
phone_pid=$!
pids+=("$phone_pid")
wait_for 30 test -L "$XDG_RUNTIME_DIR/deskcar/ports/COM1" || true
env PATH=$user_path deskcar >"$work/deskcar.out" 2>"$work/deskcar.err" &
deskcar_pid=$!
pids+=("$deskcar_pid")

check "deskcar's window appears" wait_for 30 deskcar_window
check "it lies at 0,0 and measures 1280x1024" \
    test "$(window_where -id "$(deskcar_window)")" == "0,0 1280x1024"
same_area() { # A B geometry
    (($(differing "$1" "$2" "$3") == 0))
}
differing() { # A B geometry: how many pixels of it differ
    convert "$1" -crop "$3" +repage "$work/a.png"
    convert "$2" -crop "$3" +repage "$work/b.png"
    compare -metric AE "$work/a.png" "$work/b.png" null: 2>&1 || true
}
# The car and the selector's bubble lie about 355-530,330-440; the controls are above and left
# of them. The quarter below and right of the car is the desktop's picture and nothing else.
first_frame() {
    shot "$work/first-frame.png"
    same_area "$work/first-frame.png" "$work/background.png" 700x500+580+524 &&
        (($(differing "$work/first-frame.png" "$work/background.png" 60x100+482+334) > 500))
}
check "the first frame shows the desktop's picture with the car on it" wait_for 30 first_frame

pick_com1_and_go
check "the installed phone gets the handshake and quits" wait_for 30 ended "$phone_pid"
check "the phone's script succeeded" exits_with 0 "$phone_pid"
# The phone's quitting hangs its port up, which deskcar tells in a box: close it first.
box_open() { [[ -n $(deskcar_box) ]]; }
check "deskcar tells that the phone hung up" wait_for 30 box_open
xdotool windowfocus --sync "$(deskcar_box)" key Return || true
sleep 0.3
xdotool mousemove 36 20 click 1
check "\"Exit\" ends deskcar" wait_for 30 ended "$deskcar_pid"
check "deskcar's exit status is 0" exits_with 0 "$deskcar_pid"
stop_x

# --- Removed ---------------------------------------------------------------------------------
purge
left_behind() { # prints what the package put there and purging did not remove
    local path before
    for path in "${paths[@]}"; do
        for before in "${there_before[@]}"; do
            [[ $path == "$before" ]] && continue 2
        done
        [[ -e $path || -L $path ]] && echo "$path"
    done
    dpkg-query -W -f='${Status}\n' deskcar 2>/dev/null | grep -v '^unknown ok not-installed$' |
        grep -v '^$' || true
}
check "purging leaves none of the package's files or folders behind" test -z "$(left_behind)"
left_behind | sed 's/^/left behind: /' >&2

finish
