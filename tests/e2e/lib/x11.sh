# shellcheck shell=bash
# Helpers for end-to-end scripts that run a program under a private X server (Xvfb) and watch
# it through screenshots of the root window. Source it from a bash script with `set -euo
# pipefail`, then call need_tools and start_work before anything else.

# ImageMagick by its own path: an earlier `convert` on PATH may be a stand-in that only
# converts pictures for viewing.
imagemagick=/usr/bin
convert() { "$imagemagick/convert" "$@"; }
compare() { "$imagemagick/compare" "$@"; }
display() { "$imagemagick/display" "$@"; }
identify() { "$imagemagick/identify" "$@"; }
import() { "$imagemagick/import" "$@"; }

# Exits with 77, ctest's "skipped", when a tool is missing. ImageMagick is always checked.
need_tools() {
    local tool
    for tool in "$@"; do
        if ! command -v "$tool" >/dev/null; then
            echo "skipped: $tool is not installed"
            exit 77
        fi
    done
    for tool in convert compare display identify import; do
        if [[ ! -x $imagemagick/$tool ]]; then
            echo "skipped: ImageMagick's $tool is not installed in $imagemagick"
            exit 77
        fi
    done
}

# A scratch folder in `work`, and `pids`: processes ended, and the folder removed, at exit.
start_work() {
    work=$(mktemp -d)
    pids=()
    trap cleanup EXIT
}

cleanup() {
    local pid
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    rm -rf "$work"
}

# At exit, before the scratch folder goes: the files of it that match the patterns (by default
# its screenshots, logs and texts) are copied to FOLDER, when one is given, for a person to
# look at. Without one, a run that fails keeps them in a folder of its own under
# DESKCAR_E2E_FAILURES when that is set (ctest sets it), so that a test repeated until it fails
# leaves that failure to read.
keep_artefacts() { # FOLDER (may be empty), then patterns
    artefacts=$1
    shift
    artefact_patterns=("$@")
    ((${#artefact_patterns[@]} > 0)) || artefact_patterns=('*.png' '*.log' '*.txt')
    trap 'save_artefacts $?; cleanup' EXIT
}
save_artefacts() { # the script's exit status
    local folder=$artefacts
    if [[ -z $folder && $1 != 0 && -n ${DESKCAR_E2E_FAILURES:-} ]]; then
        folder=$DESKCAR_E2E_FAILURES/$(date +%Y%m%d-%H%M%S)-$$
    fi
    # A folder that cannot be made (mkdir says why) must not keep cleanup from running.
    if [[ -n $folder ]] && mkdir -p "$folder"; then
        local pattern
        for pattern in "${artefact_patterns[@]}"; do
            # shellcheck disable=SC2086 # the pattern is meant to expand
            cp "$work"/$pattern "$folder"/ 2>/dev/null || true
        done
        [[ $folder == "$artefacts" ]] || echo "kept for reading: $folder"
    fi
}

# Runtime and configuration folders in the scratch folder, for the programs started after it:
# the phone publishes its ports in the one, deskcar keeps its settings and port map in the
# other, and neither meets those of other runs on the machine or of the user.
private_folders() {
    export XDG_RUNTIME_DIR=$work/runtime XDG_CONFIG_HOME=$work/config
    mkdir -m 700 "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME"
}

failures=0
check() { # description, then a command that must succeed
    local what=$1
    shift
    if "$@"; then
        echo "ok: $what"
    else
        echo "FAIL: $what" >&2
        failures=$((failures + 1))
    fi
}

# Exits 1 if a check failed.
finish() {
    if ((failures > 0)); then
        echo "$failures check(s) failed" >&2
        exit 1
    fi
}

# Polls `command` every 0.1 s for up to `seconds`.
wait_for() {
    local seconds=$1
    shift
    local tries=$((seconds * 10))
    while ((tries-- > 0)); do
        if "$@" 2>/dev/null; then
            return 0
        fi
        sleep 0.1
    done
    return 1
}

not() { ! "$@"; }

# -noreset keeps the root window's background after the last client leaves, so the known
# desktop set before the program starts is still there when it takes its snapshot.
start_x() { # WIDTHxHEIGHT [XVFB-OPTION...]; sets DISPLAY and xvfb_pid
    local size=$1
    shift
    : >"$work/display"
    Xvfb -displayfd 3 -screen 0 "${size}x24" -noreset -nolisten tcp "$@" 3>"$work/display" \
        2>"$work/xvfb.log" &
    xvfb_pid=$!
    pids+=("$xvfb_pid")
    wait_for 30 test -s "$work/display"
    local number
    number=$(tr -d '\n' <"$work/display")
    export DISPLAY=":$number"
}

# How a run that starts deskcar begins: a private X server of WIDTHxHEIGHT showing the known
# desktop ($work/background.png), and private runtime and configuration folders.
start_desktop() { # WIDTHxHEIGHT
    start_x "$1"
    make_background "$1" "$work/background.png"
    check "the X server shows the known background" set_background "$work/background.png"
    private_folders
}

# In deskcar's window at the screen's top-left corner: opens the port selector's list and picks
# a row of it. The list opens below the selector, its rows 15 pixels apart.
combo_at=(414 399)
list_row_y=419
pick_port() { # ROW, 0 for COM1
    xdotool mousemove "${combo_at[@]}" click 1
    sleep 0.5
    xdotool mousemove 400 $((list_row_y + 15 * $1)) click 1
    sleep 0.3
}
go_at=(444 424)

# deskcar's smartphone entry, COM9, clicked in the open list as a user would: the list shows
# all fifteen rows, so the ninth is there without scrolling. LIST, when given, receives a shot of
# the open list.
pick_smartphone_entry() { # [LIST]
    xdotool mousemove "${combo_at[@]}" click 1
    sleep 0.5
    if [[ -n ${1:-} ]]; then shot "$1"; fi
    xdotool mousemove 400 $((list_row_y + 15 * 8)) click 1
    sleep 0.3
}
# The open list's fifteenth row, the last.
last_list_row=100x11+368+$((list_row_y + 15 * 14 - 5))
# "Go !!" as the selector shows it.
go_area=41x17+424+416
no_box() { [[ -z $(deskcar_box) ]]; }
# Return on deskcar's box, given the keyboard as a window manager would, once the box has had
# a moment to take it: a Return that comes as the box is still being shown is lost.
close_deskcar_box() {
    sleep 1
    # --sync waits for the focus for ever if it never comes.
    timeout 10 xdotool windowfocus --sync "$(deskcar_box)" || true
    xdotool key Return
    wait_for 30 no_box
}
# A click on the OK button of deskcar's box, which sits at the middle of its foot.
click_box_ok() {
    local box X Y WIDTH HEIGHT SCREEN WINDOW
    box=$(deskcar_box)
    [[ -n $box ]] || return 1
    eval "$(xdotool getwindowgeometry --shell "$box")"
    xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT - 20)) click 1
}
# The open list has Enter and Esc, as every list on the desktop has: Esc closes it and ends
# nothing, Enter closes it with the row it showed lit picked (COM2) and starts nothing. Then the
# next Enter, the form's, goes: a box, or the selector gone. START: a shot of the pane before.
check_list_keys() { # START
    xdotool mousemove "${combo_at[@]}" click 1
    sleep 0.5
    shot "$work/list-open.png"
    check "the open list shows all fifteen rows" \
        not same_area "$1" "$work/list-open.png" "$last_list_row"
    xdotool key Escape
    sleep 0.5
    shot "$work/list-escape.png"
    check "Esc closes the open list" same_area "$1" "$work/list-escape.png" "$last_list_row"
    check "and ends nothing" not ended "$deskcar_pid"
    xdotool mousemove "${combo_at[@]}" click 1
    sleep 0.5
    xdotool key Down
    sleep 0.1
    xdotool key Down
    sleep 0.1
    xdotool key Return
    sleep 0.5
    shot "$work/list-enter.png"
    check "Enter closes the open list" same_area "$1" "$work/list-enter.png" "$last_list_row"
    check "and starts nothing: no box, \"Go !!\" still there" \
        list_started_nothing "$1" "$work/list-enter.png"
    check "with COM2 picked" not same_area "$1" "$work/list-enter.png" 80x17+366+391
    xdotool key Return
    check "the next Enter goes" wait_for 10 list_went "$1"
}
list_started_nothing() { no_box && same_area "$1" "$2" "$go_area"; } # START NOW
list_went() { # START
    [[ -n $(deskcar_box) ]] && return 0
    shot "$work/list-went.png"
    not same_area "$1" "$work/list-went.png" "$go_area"
}
# What the first QR code in a screenshot says, read as a phone's camera reads it.
qr_text() { zbarimg -q --raw "$1" 2>/dev/null | head -n1; }
# A screenshot into FILE that shows a QR code.
shows_code() { shot "$1" && [[ -n $(qr_text "$1") ]]; } # FILE
# The bubble, the combo box and "Connecting..." without the columns where the first frame's car
# lies (486 and right).
selector_area=131x54+355+384

# COM1, then "Go !!".
pick_com1_and_go() {
    pick_port 0
    xdotool mousemove "${go_at[@]}" click 1
}

stop_x() {
    kill "$xvfb_pid"
    wait "$xvfb_pid" 2>/dev/null || true
}

# A background in which every pixel's colour tells where it lies, with a blue disc in it.
make_background() { # WIDTHxHEIGHT FILE
    local w=${1%x*} h=${1#*x}
    convert -size "${w}x${h}" gradient:'#000000'-'#00ff00' \
        \( -size "${h}x${w}" gradient:'#000000'-'#ff0000' -rotate -90 \) \
        -compose plus -composite -fill '#0000c0' -draw 'circle 300,300 300,420' \
        -depth 8 -type TrueColor "PNG24:$2"
}

# ImageMagick's display sets the root window's background (its status is 1 even then).
set_background() { # FILE; succeeds once the screen shows it
    display -window root "$1" || true
    import -window root "$work/root.png"
    [[ $(compare -metric AE "$1" "$work/root.png" null: 2>&1) == 0 ]]
}

shot() { import -window root "$1"; }
pixel() { convert "$1" -format "%[hex:p{$2,$3}]" info:; }
pixel_is() { [[ $(pixel "$1" "$2" "$3") == "$4" ]]; }
same_pixel() { [[ $(pixel "$1" "$3" "$4") == $(pixel "$2" "$3" "$4") ]]; }
same_picture() { [[ $(compare -metric AE "$1" "$2" null: 2>&1) == 0 ]]; }
same_area() { # A B geometry
    convert "$1" -crop "$3" +repage "$work/area-a.png"
    convert "$2" -crop "$3" +repage "$work/area-b.png"
    same_picture "$work/area-a.png" "$work/area-b.png"
}
size_of() { identify -format '%wx%h' "$1"; }
count_colour() { # FILE geometry colour
    convert "$1" -crop "$2" +repage txt:- | grep -ci "#$3" || true
}

# Where a window lies, as "X,Y WIDTHxHEIGHT": the one xwininfo picks by -name TITLE or -id ID.
window_where() {
    xwininfo "$@" | awk '
        /Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
        /Width:/ {w=$NF} /Height:/ {h=$NF} END {print x "," y " " w "x" h}'
}
window_geometry() { window_where -name "$1"; } # TITLE
window_viewable() { xwininfo -name "$1" | grep -q 'IsViewable'; }

# deskcar's main window: titled "deskcar", the pane's size.
deskcar_window() {
    local id
    for id in $(xdotool search --onlyvisible --name '^deskcar$' 2>/dev/null); do
        if [[ $(xdotool getwindowgeometry "$id" 2>/dev/null) == *"Geometry: 1280x1024"* ]]; then
            echo "$id"
            return 0
        fi
    done
    return 1
}

# deskcar's message box: titled "deskcar" as the main window is, but never the pane's size.
deskcar_box() {
    local id
    for id in $(xdotool search --onlyvisible --name '^deskcar$' 2>/dev/null); do
        if [[ $(xdotool getwindowgeometry "$id" 2>/dev/null) != *"Geometry: 1280x1024"* ]]; then
            echo "$id"
            return 0
        fi
    done
}

# Ended, though maybe not yet reaped (the program is the script's child).
ended() { # PID
    local state
    state=$(ps -o stat= -p "$1") || return 0
    [[ $state == Z* ]]
}

# Whether PID, once ended, exited with STATUS; says the status it had if not. It waits in this
# shell: the subshell of a command substitution cannot wait for this shell's children.
exits_with() { # STATUS PID
    local status=0
    wait "$2" || status=$?
    [[ $status == "$1" ]] && return 0
    echo "exit status $status, not $1" >&2
    return 1
}
