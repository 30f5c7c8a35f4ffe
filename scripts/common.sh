# Shared by ./run and ./test: install what is missing, register the Tahoma
# font, configure and build a CMake preset. Source it; do not run it.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

say() { printf '\n==> %s\n' "$*"; }

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs the Debian packages given that are not installed yet.
install_packages() {
    local missing=()
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$package")
    done
    if [ ${#missing[@]} -eq 0 ]; then
        say "Debian packages: all present"
        return
    fi
    say "Installing Debian packages: ${missing[*]}"
    as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# The default preset also configures the tests and benchmarks, hence GoogleTest and Benchmark.
BUILD_PACKAGES=(cmake ninja-build g++ pkgconf qt6-base-dev qt6-base-dev-tools libgl-dev
                libcurl4-openssl-dev libsqlite3-dev libicu-dev libssl-dev ca-certificates
                libgtest-dev libgmock-dev libbenchmark-dev libxcb1-dev qtkeychain-qt6-dev
                libpq-dev libxml2-dev)
RUN_PACKAGES=(libqt6gui6 libqt6dbus6 libsqlite3-0 qt6-qpa-plugins qt6-wayland fonts-wine fonts-dejavu-core fontconfig
              libqt6keychain1 libsecret-1-0 libpq5 libxml2)

# What ./run builds: the programs, the lookup module and the manual page, all that
# cmake --install and cpack install.
RUN_TARGETS=(installable)

# Debian's fonts-wine puts a Tahoma-metric font outside fontconfig's folders.
register_tahoma() {
    local folder=/usr/local/share/fonts/nifcheck
    if [ -e "$folder/tahoma.ttf" ]; then
        return
    fi
    say "Registering the Tahoma font of fonts-wine with fontconfig"
    as_root mkdir -p "$folder"
    as_root ln -sf /usr/share/wine/fonts/tahoma.ttf /usr/share/wine/fonts/tahomabd.ttf "$folder/"
    as_root fc-cache -f "$folder" >/dev/null
}

# Configures and builds a preset: everything, or only the targets given after it.
build_preset() {
    local preset=$1
    shift
    say "Configuring and building ($preset${*:+: $*})"
    cmake --preset "$preset" >/dev/null
    if [ $# -gt 0 ]; then
        cmake --build --preset "$preset" --target "$@"
    else
        cmake --build --preset "$preset"
    fi
}
