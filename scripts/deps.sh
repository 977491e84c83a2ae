#!/usr/bin/env bash
# Installs, from Debian's packages, what deskcar needs to be built, tested and run.
# Usage: scripts/deps.sh [--test]   (--test adds what the tests and benchmarks need)
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config
    # Qt's D-Bus module (in qt6-base-dev) reaches BlueZ for Bluetooth phones.
    qt6-base-dev qt6-base-dev-tools libgl-dev libxcb-cursor0
    # Finding the serial devices present; compiling the catalogues; making the Simplified
    # Chinese texts from the Traditional ones; Qt's own texts (its buttons) in Chinese.
    libudev-dev qt6-l10n-tools opencc qt6-translations-l10n
    # The X protocol library: the virtual phone finds deskcar's window through it, and deskcar
    # takes the desktop's picture through it and its shared-memory part.
    libxcb1-dev libxcb-shm0-dev
    # Traditional Chinese for the port selector's placeholder text, and sans faces close to the
    # ones the window's design names.
    fonts-noto-cjk fonts-dejavu-core fonts-liberation
    xvfb xauth xdotool x11-utils imagemagick fontconfig libxdamage1
    # The virtual phone's keypad page for smartphones: a WebSocket client for its tests, its QR
    # code, and JSON for its messages.
    qt6-websockets-dev libqrencode-dev nlohmann-json3-dev
    # HMAC-SHA256 for the headless backend and the core without Qt (OpenSSL's libcrypto).
    libssl-dev
)
# The keypad page's HMAC library comes from the npm registry at build time. Debian's npm only
# where no npm is there at all: a Node.js from elsewhere brings its own, and Debian's would clash.
command -v npm >/dev/null || packages+=(nodejs npm)
if [[ "${1:-}" == "--test" ]]; then
    # openbox: a window manager for the end-to-end test of the phone beside deskcar; xrandr
    # (x11-xserver-utils) lays out the monitors of the test of monitor layouts.
    packages+=(libgtest-dev libgmock-dev libbenchmark-dev openbox x11-xserver-utils)
    # locales: localedef and its sources, to make a Latin-1 locale for the keypad page's tests.
    packages+=(locales)
    # OpenCC's library: the Simplified Chinese texts are checked for Traditional characters.
    packages+=(libopencc-dev)
    # The Debian package's check: cpack's dependency list (dpkg-shlibdeps and file), the
    # package's linters, man to find the installed pages, and the icons' SVG renderer.
    packages+=(dpkg-dev file lintian appstream desktop-file-utils man-db librsvg2-bin)
    # The keypad page's browser test and latency benchmark drive headless chromium.
    packages+=(chromium python3)
    # A capture of a keypad session, in a private network namespace (ip from iproute2).
    packages+=(tcpdump iproute2)
    # The headless Wayland session of tests/wayland: sway with XWayland, the screenshot portal
    # (version 1.16 offers it only when some backend, here -gtk, provides the Access portal),
    # grim (the wlr backend runs it), PipeWire (without it the wlr backend exits at its start).
    packages+=(sway swaybg xwayland xdg-desktop-portal xdg-desktop-portal-wlr
        xdg-desktop-portal-gtk grim pipewire qt6-wayland dbus dbus-bin)
    # The fuzz targets: clang and its libFuzzer and sanitizer runtimes.
    packages+=(clang libclang-rt-dev)
    # The Windows build: the cross compiler, GoogleTest's sources to build with it, Wine to run
    # what it builds, and NSIS for the installer.
    packages+=(g++-mingw-w64-x86-64-posix googletest wine64 nsis)
    # zbarimg reads the keypad page's QR code off deskcar's screenshots, as a phone would.
    packages+=(zbar-tools)
    # Bluetooth phones are tested against a mock BlueZ on a private system bus.
    packages+=(python3-dbusmock python3-dbus dbus-daemon)
fi

sudo=()
[[ $(id -u) -ne 0 ]] && sudo=(sudo)

# The Windows build makes libqrencode from Debian's source package (cmake/qrencode/fetch.sh),
# which apt fetches only with a deb-src entry: one for the mirror and release the machine
# already uses for its binary packages.
sources_changed=0
deb_src=/etc/apt/sources.list.d/deskcar-sources.sources
if [[ "${1:-}" == "--test" && ! -e $deb_src ]]; then
    mirror=$(awk '/^URIs:/ {print $2; exit}' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)
    release=$(awk '/^Suites:/ {print $2; exit}' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)
    mirror=${mirror:-http://deb.debian.org/debian}
    release=${release:-$(. /etc/os-release && echo "$VERSION_CODENAME")}
    printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
        "$mirror" "$release" | "${sudo[@]}" tee "$deb_src" >/dev/null
    sources_changed=1
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [[ ${#missing[@]} -eq 0 ]]; then
    [[ $sources_changed -eq 1 ]] && "${sudo[@]}" apt-get update -qq
    exit 0
fi

echo "Installing: ${missing[*]}" >&2
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
