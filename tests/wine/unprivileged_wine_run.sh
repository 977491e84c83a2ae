#!/usr/bin/env bash
# wine_run.sh as the unprivileged user 65534 (nobody), for root: WINEPREFIX names a prefix of
# that user's own (Wine refuses a prefix that another user owns), made here when missing. The
# program and wine_run.sh run from copies in the prefix, so the build and source trees need
# not be readable to that user; the pseudo-terminals that the prefix's COM ports link to are
# given to that user, so that only another program's hold on one can keep it out.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
user=65534
[[ -n "${WINEPREFIX:-}" ]] || { echo "WINEPREFIX is not set" >&2; exit 2; }
mkdir -p "$WINEPREFIX"
chown "$user:$user" "$WINEPREFIX"
install -o "$user" -m 755 "$here/wine_run.sh" "$WINEPREFIX/wine_run.sh"
program=$1
shift
if [[ -f "$program" ]]; then
    install -o "$user" -m 755 "$program" "$WINEPREFIX/${program##*/}"
    program=$WINEPREFIX/${program##*/}
fi
for link in "$WINEPREFIX"/dosdevices/com*; do
    target=$(readlink -f "$link") || continue
    if [[ $target == /dev/pts/* ]]; then
        chown "$user" "$target"
    fi
done
cd "$WINEPREFIX"
exec setpriv --reuid="$user" --regid="$user" --clear-groups \
    env -u XDG_RUNTIME_DIR HOME="$WINEPREFIX" "$WINEPREFIX/wine_run.sh" "$program" "$@"
