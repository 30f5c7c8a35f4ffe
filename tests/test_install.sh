#!/bin/bash
# Follows the README's install commands on a build of its own: configures the default preset
# into a scratch folder, builds only what ./run builds, then installs that into a scratch
# prefix (cmake --install ... --prefix) and makes the Debian packages (cpack -G DEB). Checks
# that every file the README names is installed, that the manual page is a valid one, that the
# installed command line finds its lookup module, and that both packages are made under the
# names the README installs.
#
# Usage: test_install.sh <cmake> <cpack> <version>
set -euo pipefail

cmake=$1
cpack=$2
version=$3
# RUN_TARGETS, and the source folder as the working folder, where the presets are.
source "$(dirname "$0")/../scripts/common.sh"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
build=$scratch/build
prefix=$scratch/prefix

"$cmake" --preset default -B "$build" >"$scratch/configure.log" 2>&1 ||
    { cat "$scratch/configure.log" >&2; fail "the default preset does not configure"; }
"$cmake" --build "$build" --parallel 2 --target "${RUN_TARGETS[@]}" >"$scratch/build.log" 2>&1 ||
    { tail -n 60 "$scratch/build.log" >&2; fail "./run's targets do not build"; }
"$cmake" --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1 ||
    { cat "$scratch/install.log" >&2; fail "cmake --install fails after ./run's build"; }

multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
for file in bin/nifcheck bin/nifcheck-cli; do
    [[ -x $prefix/$file ]] || fail "$file is not installed as an executable"
done
for file in lib/$multiarch/nifcheck/nifcheck-lookup.so \
    share/man/man1/nifcheck-cli.1.gz \
    share/applications/io.github.nifcheck.NifCheck.desktop \
    share/metainfo/io.github.nifcheck.NifCheck.metainfo.xml \
    share/icons/hicolor/scalable/apps/nifcheck.svg \
    share/icons/hicolor/{16x16,24x24,32x32,48x48,256x256}/apps/nifcheck.png; do
    [[ -f $prefix/$file ]] || fail "$file is not installed"
done
for font in tahoma.ttf tahomabd.ttf; do
    [[ -L $prefix/share/fonts/truetype/nifcheck/$font ]] || fail "the font link $font is not installed"
done
# Read whole first: grep -q stops at the first match, and zcat would fail writing the rest.
manual=$(zcat "$prefix/share/man/man1/nifcheck-cli.1.gz")
grep -q '^\.TH NIFCHECK-CLI 1 ' <<<"$manual" || fail "the installed manual page is not nifcheck-cli's"

# The installed command line loads the installed module: a lookup of a closed port fails in
# the HTTP layer, not in the loader.
lookup=$(XDG_CONFIG_HOME=$scratch/config XDG_STATE_HOME=$scratch/state \
    XDG_CONFIG_DIRS=$scratch/office NIFCHECK_LOOKUP_HOST=127.0.0.1:1 \
    NIFCHECK_ACCESS_KEY=0123456789abcdef0123456789abcdef \
    "$prefix/bin/nifcheck-cli" lookup 123456789) && fail "a lookup of a closed port succeeded"
[[ $lookup == $'123456789\tfailed\tthe connection was refused at 127.0.0.1:1' ]] ||
    fail "the installed nifcheck-cli did not use the installed lookup module: $lookup"

# The README's next command, and the packages its apt install names.
(cd "$build" && "$cpack" -G DEB) >"$scratch/cpack.log" 2>&1 ||
    { cat "$scratch/cpack.log" >&2; fail "cpack -G DEB fails after ./run's build"; }
architecture=$(dpkg --print-architecture)
for package in nifcheck-cli nifcheck; do
    [[ -f $build/${package}_${version}_$architecture.deb ]] ||
        fail "cpack made no ${package}_${version}_$architecture.deb"
done
echo "./run's build installs $(wc -l <"$build/install_manifest.txt") files and makes both packages"
