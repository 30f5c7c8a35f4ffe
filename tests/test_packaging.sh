#!/bin/bash
# Builds the Debian packages, nifcheck-cli and nifcheck, unpacks them into a scratch root
# and checks what each holds and needs (the command line no display library), and what a
# desktop gets from them: the files in their standard places, icons of the right
# size in 32-bit colour, links to the Tahoma font, a consistent AppStream tree,
# an installed command line that checks numbers without a display, and an
# installed program that starts and shows its window on the X server named by
# DISPLAY.
#
# Usage: test_packaging.sh <cpack> <CPackConfig.cmake>
set -euo pipefail

cpack=$1
cpack_config=$2
app_id=io.github.nifcheck.NifCheck
caption="Validar NIF's"
window_wait_seconds=20

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

scratch=$(mktemp -d)
program_pid=
cleanup() {
    if [[ -n $program_pid ]]; then
        kill "$program_pid" 2>/dev/null || true
        wait "$program_pid" 2>/dev/null || true
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT

# Package and unpack.
"$cpack" -G DEB --config "$cpack_config" -B "$scratch/package" >"$scratch/cpack.log" 2>&1 ||
    { cat "$scratch/cpack.log" >&2; fail "cpack could not build the packages"; }
deb=$(echo "$scratch"/package/nifcheck_*.deb)
cli_deb=$(echo "$scratch"/package/nifcheck-cli_*.deb)
[[ -f $deb ]] || fail "no nifcheck_*.deb produced"
[[ -f $cli_deb ]] || fail "no nifcheck-cli_*.deb produced"
for package in "$deb" "$cli_deb"; do
    [[ $(dpkg-deb -f "$package" Version) == 1.0.0.0 ]] || fail "$package's version is not 1.0.0.0"
done
for package in fonts-wine qt6-qpa-plugins qt6-wayland "nifcheck-cli (= 1.0.0.0)"; do
    [[ $(dpkg-deb -f "$deb" Depends) == *"$package"* ]] || fail "nifcheck does not depend on $package"
done

# The command line's package holds the command line, its module and manual page, and needs
# no display library, platform plugin or font.
cli_files=$(dpkg-deb -c "$cli_deb" | awk '{print $6}' | grep -v '/$' | sort | tr '\n' ' ')
expected_cli_files="./usr/bin/nifcheck-cli ./usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/nifcheck/nifcheck-lookup.so ./usr/share/man/man1/nifcheck-cli.1.gz "
[[ $cli_files == "$expected_cli_files" ]] || fail "nifcheck-cli holds $cli_files"
for display in libqt6gui libqt6widgets qt6-qpa-plugins qt6-wayland fonts-wine libx11 libwayland; do
    [[ $(dpkg-deb -f "$cli_deb" Depends) != *"$display"* ]] || fail "nifcheck-cli depends on $display"
done
! dpkg-deb -c "$deb" | grep -q 'nifcheck-cli\|nifcheck-lookup' ||
    fail "nifcheck holds a file of nifcheck-cli"

root=$scratch/root
dpkg -x "$deb" "$root"
dpkg -x "$cli_deb" "$root"

# Files in their standard places.
for file in usr/share/icons/hicolor/scalable/apps/nifcheck.svg \
    usr/share/applications/$app_id.desktop \
    usr/share/metainfo/$app_id.metainfo.xml; do
    [[ -f $root/$file ]] || fail "$file is not installed"
done
[[ -x $root/usr/bin/nifcheck ]] || fail "usr/bin/nifcheck is not installed as an executable"
[[ -x $root/usr/bin/nifcheck-cli ]] || fail "usr/bin/nifcheck-cli is not installed as an executable"

# The manual page of nifcheck-cli, compressed, with its version.
manual=$root/usr/share/man/man1/nifcheck-cli.1.gz
[[ -f $manual ]] || fail "usr/share/man/man1/nifcheck-cli.1.gz is not installed"
manual_text=$(zcat "$manual") || fail "the manual page is not a valid gzip file"
grep -q '^\.TH NIFCHECK-CLI 1 .*"nifcheck 1\.0\.0\.0"' <<<"$manual_text" ||
    fail "the manual page lacks its title line with the version"
for section in NAME SYNOPSIS DESCRIPTION SUBCOMMANDS OPTIONS EXAMPLES; do
    grep -qx "\.SH $section" <<<"$manual_text" || fail "the manual page has no $section section"
done
for subcommand in check lookup config; do
    grep -qx "\.SS $subcommand" <<<"$manual_text" ||
        fail "the manual page does not describe $subcommand"
done

# The installed command line needs QtCore, and QtDBus for the desktop's keyring, but no
# display library, and checks numbers with no display.
needed=$(readelf -d "$root/usr/bin/nifcheck-cli" | grep -o 'Qt6[A-Za-z]*' | sort -u | tr '\n' ' ')
[[ $needed == "Qt6Core " || $needed == "Qt6Core Qt6DBus " ]] ||
    fail "nifcheck-cli links $needed instead of QtCore (and QtDBus) alone"
verdicts=$(printf '123456789\r\nPT 500.000.000\n' |
    env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/nifcheck-cli" check --compact) ||
    fail "the installed nifcheck-cli did not find both numbers valid"
[[ $verdicts == $'123456789\tvalid\nPT 500.000.000\tvalid' ]] ||
    fail "the installed nifcheck-cli printed: $verdicts"
[[ $("$root/usr/bin/nifcheck-cli" --version) == "nifcheck-cli 1.0.0.0" ]] ||
    fail "the installed nifcheck-cli does not give its version"

# The lookup module sits in the multiarch library folder, carries libcurl, SQLite and
# QtKeychain in place of the programs, and the installed nifcheck-cli finds it: its lookup
# of a closed loopback port fails in the HTTP layer, not in the loader.
module=$root/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/nifcheck/nifcheck-lookup.so
[[ -f $module ]] || fail "the lookup module is not installed as ${module#"$root"/}"
for library in libcurl libsqlite3 libqt6keychain; do
    [[ $(dpkg-deb -f "$cli_deb" Depends) == *$library* ]] || fail "nifcheck-cli does not depend on $library"
    for program in nifcheck nifcheck-cli; do
        ! readelf -d "$root/usr/bin/$program" | grep -q "$library" ||
            fail "$program links $library itself"
    done
done
lookup=$(XDG_CONFIG_HOME=$scratch XDG_STATE_HOME=$scratch NIFCHECK_LOOKUP_HOST=127.0.0.1:1 \
    NIFCHECK_ACCESS_KEY=0123456789abcdef0123456789abcdef \
    "$root/usr/bin/nifcheck-cli" lookup 123456789) && fail "a lookup of a closed port succeeded"
[[ $lookup == $'123456789\tfailed\tthe connection was refused at 127.0.0.1:1' ]] ||
    fail "the installed nifcheck-cli did not use the lookup module: $lookup"

# The font links resolve to Tahoma, regular and bold.
for font in tahoma.ttf:Regular tahomabd.ttf:Bold; do
    link=$root/usr/share/fonts/truetype/nifcheck/${font%%:*}
    [[ -L $link ]] || fail "font link ${font%%:*} is not installed"
    [[ $(fc-scan --format '%{family[0]} %{style[0]}' "$link") == "Tahoma ${font#*:}" ]] ||
        fail "font link ${font%%:*} does not lead to Tahoma ${font#*:}"
done

# Each theme icon is a PNG of its folder's size, 8 bits per channel, RGBA.
png_header_field() { od -An -tu1 -j "$2" -N "$3" "$1" | tr -s ' ' | sed 's/^ //;s/ $//'; }
for size in 16 24 32 48 256; do
    icon=$root/usr/share/icons/hicolor/${size}x${size}/apps/nifcheck.png
    [[ -f $icon ]] || fail "no ${size}x${size} theme icon"
    [[ $(png_header_field "$icon" 1 3) == "80 78 71" ]] || fail "$icon is not a PNG"
    width=$(od -An -tu4 --endian=big -j 16 -N 4 "$icon" | tr -d ' ')
    height=$(od -An -tu4 --endian=big -j 20 -N 4 "$icon" | tr -d ' ')
    [[ $width == "$size" && $height == "$size" ]] || fail "$icon is ${width}x${height}"
    [[ $(png_header_field "$icon" 24 2) == "8 6" ]] || fail "$icon is not 32-bit RGBA"
done

# Metainfo, desktop entry and icons agree as an installed tree.
appstreamcli validate-tree --no-net "$root" >"$scratch/appstream.log" 2>&1 ||
    { cat "$scratch/appstream.log" >&2; fail "the installed tree does not validate"; }
grep -qx "StartupWMClass=nifcheck" "$root/usr/share/applications/$app_id.desktop" ||
    fail "desktop entry does not name the window class nifcheck"

# The installed program starts with no settings file and shows its window.
[[ -n ${DISPLAY:-} ]] || fail "no X server: DISPLAY is not set"
mkdir "$scratch/config"
XDG_CONFIG_HOME=$scratch/config NIFCHECK_LOOKUP_HOST=127.0.0.1:1 QT_QPA_PLATFORM=xcb \
    "$root/usr/bin/nifcheck" >"$scratch/program.log" 2>&1 &
program_pid=$!

# Other tests may show a window with the same caption: only ours counts.
our_window() {
    local id
    for id in $(xwininfo -root -tree | grep -F "\"$caption\"" | awk '{print $1}'); do
        if [[ $(xprop -id "$id" _NET_WM_PID) == "_NET_WM_PID(CARDINAL) = $program_pid" ]]; then
            echo "$id"
            return
        fi
    done
}

window=
for ((attempt = 0; attempt < window_wait_seconds * 5; attempt++)); do
    if ! kill -0 "$program_pid" 2>/dev/null; then
        cat "$scratch/program.log" >&2
        program_pid=
        fail "the installed program ended before showing its window"
    fi
    window=$(our_window)
    [[ -n $window ]] && break
    sleep 0.2
done
[[ -n $window ]] || fail "no window \"$caption\" within $window_wait_seconds s"

[[ $(xprop -id "$window" WM_CLASS) == 'WM_CLASS(STRING) = "nifcheck", "nifcheck"' ]] ||
    fail "window class is not nifcheck"
icon_sizes=$(xprop -len 1000000 -id "$window" _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)' || true)
for size in 16 24 32 48 256; do
    grep -qF "Icon ($size x $size)" <<<"$icon_sizes" || fail "window icon lacks the ${size}x${size} image"
done

echo "installed package shows window $window \"$caption\""
