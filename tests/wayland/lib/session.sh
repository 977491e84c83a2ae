# shellcheck shell=bash
# A headless Wayland session for tests and benchmarks: sway on wlroots' headless backend with
# the pixman renderer (no GPU), XWayland, PipeWire and the screenshot portal (wlr backend),
# run by an unprivileged user inside dbus-run-session, in a private mount and network
# namespace with a private /tmp.
#
# sway refuses to run as root and XWayland refuses clients of another user, so a script that
# is started as root (as CI does) enters the session in three stages, each one starting the
# script again:
#   outside  checks the tools, copies the programs and scripts out of the way of the private
#            /tmp, then enters a new mount and network namespace;
#   root     mounts a private /tmp (XWayland only takes display numbers :0 to :32, and its
#            abstract sockets are per network namespace, so nothing meets another test's X
#            servers), moves there the programs and scripts that the outside stage copied to
#            /var/tmp, and becomes user nobody in a new session bus;
#   session  the script's own work. Of the environment only RUNS and DESKCAR_SESSION_KEEP (a
#            folder for artefacts) come along.
# Source it from a bash script with `set -euo pipefail`, then call `enter_session SCRIPT
# PROGRAM...`: it returns only in the session stage, where the script runs from $bin, with the
# programs beside it as its arguments and these helpers and tests/e2e/lib/x11.sh in $bin/lib.
#
# Where the tools or root are missing it skips (exit 77) and says so; with
# DESKCAR_REQUIRE_WAYLAND=1 (scripts/test.sh sets it) that fails instead. A session that does not
# start always fails.

session_tools=(sway swaybg Xwayland grim pipewire dbus-run-session dbus-daemon
    dbus-update-activation-environment swaymsg setpriv unshare xdotool xwininfo
    /usr/libexec/xdg-desktop-portal /usr/libexec/xdg-desktop-portal-wlr
    /usr/libexec/xdg-desktop-portal-gtk)
session_uid=65534
session_lib=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

cannot_run() { # reason
    if [[ ${DESKCAR_REQUIRE_WAYLAND:-} == 1 ]]; then
        echo "FAIL: the Wayland session cannot run here: $1" >&2
        exit 1
    fi
    echo "SKIPPED: the Wayland session cannot run here: $1" >&2
    echo "SKIPPED: (set DESKCAR_REQUIRE_WAYLAND=1 to make this a failure)" >&2
    exit 77
}

# The outside and root stages; returns only in the session stage.
enter_session() { # SCRIPT PROGRAM...
    local script=$1
    shift
    case ${DESKCAR_SESSION_STAGE:-outside} in
    outside)
        local tool
        for tool in "${session_tools[@]}"; do
            command -v "$tool" >/dev/null || cannot_run "$tool is not installed"
        done
        ((EUID == 0)) || cannot_run "it must start as root, to become an unprivileged user in private namespaces"
        # The programs, this script and the build tree around them may lie under /tmp (a
        # checkout in /tmp is common), which the root stage hides behind a private /tmp: they
        # are copied out first, to where the namespace still sees them.
        local staged program
        staged=$(mktemp -d /var/tmp/deskcar-session.XXXXXX)
        mkdir "$staged/lib"
        for program in "$@"; do
            cp "$program" "$staged/"
        done
        # The launcher starts the program that lies beside it.
        for program in "$@"; do
            [[ -x $(dirname "$program")/deskcar-program ]] &&
                cp "$(dirname "$program")/deskcar-program" "$staged/"
        done
        cp "$script" "$staged/"
        cp "$session_lib"/*.sh "$session_lib"/../../e2e/lib/x11.sh "$staged/lib/"
        exec env DESKCAR_SESSION_STAGE=root DESKCAR_SESSION_STAGED="$staged" \
            unshare --mount --net --propagation private -- "$script" "$@"
        ;;
    root)
        mount -t tmpfs -o mode=1777 tmpfs /tmp
        # The document portal needs FUSE, which an unprivileged user in a container is not
        # given: it then fails after its start, and the screenshot portal, which waits for it
        # when it starts, takes D-Bus's 25 s time-out to start now and then. Without the
        # document portal's service file it goes on at once.
        local documents=/usr/share/dbus-1/services/org.freedesktop.portal.Documents.service
        if [[ -f $documents ]]; then
            : >/tmp/no-documents.service
            mount --bind /tmp/no-documents.service "$documents"
        fi
        local bin=/tmp/deskcar-session/bin home=/tmp/deskcar-session/home program
        mkdir -p "$home"
        cp -r "$DESKCAR_SESSION_STAGED" "$bin"
        rm -rf "$DESKCAR_SESSION_STAGED"
        chown -R "$session_uid:$session_uid" /tmp/deskcar-session
        local keep=${DESKCAR_SESSION_KEEP:-}
        if [[ -n $keep ]]; then
            mkdir -p "$keep"
            chown "$session_uid:$session_uid" "$keep"
        fi
        local names=()
        for program in "$@"; do
            names+=("$bin/$(basename "$program")")
        done
        exec setpriv --reuid="$session_uid" --regid="$session_uid" --clear-groups \
            env -i PATH="$PATH" HOME="$home" LANG=C.UTF-8 DESKCAR_SESSION_STAGE=session \
            DESKCAR_SESSION_KEEP="$keep" RUNS="${RUNS:-}" bin="$bin" \
            dbus-run-session -- "$bin/$(basename "$script")" "${names[@]}"
        ;;
    session) ;;
    *)
        echo "unknown stage ${DESKCAR_SESSION_STAGE}" >&2
        exit 2
        ;;
    esac
}

# What follows runs in the session stage, after tests/e2e/lib/x11.sh's start_work (`work`,
# `pids`, `wait_for`).
# shellcheck disable=SC2154

# Starts sway with one output of SIZE showing BACKGROUND, XWayland and PipeWire, and tells the
# session bus how to reach them, so that the portal it starts on demand can. Sets DISPLAY,
# WAYLAND_DISPLAY and SWAYSOCK. Extra sway configuration lines come on standard input.
start_sway() { # SIZE BACKGROUND
    export XDG_RUNTIME_DIR=$work/runtime
    mkdir -p "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
    export WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman
    export WLR_HEADLESS_OUTPUTS=1 XDG_CURRENT_DESKTOP=sway XDG_SESSION_TYPE=wayland
    {
        echo "output HEADLESS-1 mode $1 position 0 0 bg $2 fill"
        cat
        # XWayland starts with the session, not at the first X client: DISPLAY is known then.
        echo "xwayland enable"
        echo "exec env >$work/session.env.tmp && mv $work/session.env.tmp $work/session.env"
    } >"$work/sway.config"
    sway --config "$work/sway.config" >"$work/sway.log" 2>&1 &
    sway_pid=$!
    pids+=("$sway_pid")
    if ! wait_for 30 test -s "$work/session.env"; then
        echo "FAIL: the Wayland session did not start; sway said:" >&2
        tail -20 "$work/sway.log" >&2
        exit 1
    fi
    local name
    for name in DISPLAY WAYLAND_DISPLAY SWAYSOCK; do
        export "$(grep "^$name=" "$work/session.env")"
    done
    if [[ -z ${DISPLAY:-} || -z ${WAYLAND_DISPLAY:-} ]]; then
        echo "FAIL: the Wayland session started without XWayland; sway said:" >&2
        tail -20 "$work/sway.log" >&2
        exit 1
    fi
    # The wlr portal backend exits at its start without a running PipeWire.
    pipewire >"$work/pipewire.log" 2>&1 &
    pids+=($!)
    dbus-update-activation-environment WAYLAND_DISPLAY DISPLAY XDG_CURRENT_DESKTOP \
        XDG_RUNTIME_DIR SWAYSOCK XDG_SESSION_TYPE
}

# The whole output, as the compositor shows it.
wayland_shot() { grim -t png "$1"; }

# Starts a session bus of its own that offers no services (so no screenshot portal) and prints
# the address to give a client as DBUS_SESSION_BUS_ADDRESS.
start_bare_bus() {
    cat >"$work/bare-bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$work</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
    dbus-daemon --config-file="$work/bare-bus.conf" --nofork --print-address=3 \
        3>"$work/bare-bus.address" &
    pids+=($!)
    wait_for 30 test -s "$work/bare-bus.address"
}

# Starts the screenshot portal on the session bus, as a desktop's login does, and waits until
# it answers. xdg-desktop-portal 1.16 started on demand here now and then stalls in its own
# start-up for D-Bus's 25 s time-out (waiting on a backend it has already started), then
# answers: a second try covers that.
start_portal() {
    local try
    for try in 1 2; do
        if dbus-send --session --print-reply=literal --reply-timeout=40000 \
            --dest=org.freedesktop.portal.Desktop /org/freedesktop/portal/desktop \
            org.freedesktop.DBus.Properties.Get string:org.freedesktop.portal.Screenshot \
            string:version >/dev/null; then
            return 0
        fi
        echo "the screenshot portal did not answer (try $try)" >&2
    done
    return 1
}
