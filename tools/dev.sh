#!/usr/bin/env bash
# One entry for setting up, building, running and testing on Debian 12.
#   tools/dev.sh run    install what is missing, build, start the program
#   tools/dev.sh test   install what is missing, build, run the whole test suite
set -euo pipefail

cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=${QUILLORA_BUILD_DIR:-$ROOT/build}

PACKAGES=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev
    qt6-image-formats-plugins   # TIFF and the other extra picture formats
    fonts-liberation            # Liberation Sans stands in for Arial
    libjpeg-turbo-progs         # djpeg, the benchmarks' baseline decoder
    xvfb xauth                  # a real X display for screenshots and benchmarks
)

install_missing() {
    local missing=()
    for package in "${PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" ||
            missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

build() {
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$BUILD" --parallel "$(nproc)"
}

case "${1:-}" in
run)
    install_missing
    build
    exec "$BUILD/app/quillora"
    ;;
test)
    install_missing
    build
    # A GTK platform theme in the environment makes offscreen runs die: the tests unset it.
    ctest --test-dir "$BUILD" --output-on-failure --parallel "$(nproc)"
    ;;
*)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
