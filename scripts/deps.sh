#!/usr/bin/env bash
# Installs the Debian packages the build, the game and the tests need, when any is missing.
# Needs root or sudo the first time; without either it prints what to run as root and stops.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config
    clang libclang-rt-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    libsdl2-dev libgl-dev libgl1-mesa-dri libegl-mesa0 libegl-dev
    libvorbis-dev
    libfreetype-dev fonts-dejavu-core
    libjpeg62-turbo-dev libturbojpeg0-dev zlib1g-dev
    xvfb xdotool
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
        sudo=(sudo -n)
    elif command -v sudo >/dev/null 2>&1 && [ -t 0 ]; then
        sudo=(sudo)
    else
        {
            echo "Zenthar needs these Debian packages, which are not installed:"
            echo "    ${missing[*]}"
            echo "Installing them needs root. Run this once as root (for example after 'su -'):"
            echo "    apt-get update && apt-get install -y --no-install-recommends ${missing[*]}"
            echo "then run this command again."
        } >&2
        exit 1
    fi
fi

log="$(mktemp "${TMPDIR:-/tmp}/zenthar-deps.XXXXXX")"
echo "Installing ${#missing[@]} Debian package(s): ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
if "${sudo[@]}" apt-get update >"$log" 2>&1 &&
   "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}" >>"$log" 2>&1; then
    echo "Installed $(grep -c '^Setting up ' "$log" || true) package(s) with their dependencies."
    rm -f "$log"
else
    echo "Installing the packages failed; the package manager said:" >&2
    tail -n 60 "$log" >&2
    echo "(the whole log is in $log)" >&2
    exit 1
fi
