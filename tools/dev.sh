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
    xvfb xauth                  # a real X display for the end-to-end tests, screenshots, benchmarks
    xdotool python3-xlib        # input through the X server, the screen read back
    dbus at-spi2-core python3-pyatspi # the accessibility bus, read as assistive tools do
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

build() { # build folder, extra CMake options…
    local folder=$1
    shift
    cmake -S "$ROOT" -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
    cmake --build "$folder" --parallel "$(nproc)"
}

run_tests() { # build folder
    # A GTK platform theme in the environment makes offscreen runs die: the tests unset it.
    ctest --test-dir "$1" --output-on-failure --parallel "$(nproc)"
}

case "${1:-}" in
run)
    install_missing
    build "$BUILD"
    exec "$BUILD/app/quillora"
    ;;
test)
    install_missing
    build "$BUILD"
    run_tests "$BUILD"
    # The same suite again under AddressSanitizer, UndefinedBehaviorSanitizer and
    # LeakSanitizer: any report fails the run.
    build "$BUILD-sanitize" -DQUILLORA_SANITIZE=ON -DBUILD_BENCHMARKS=OFF
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1 \
        UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        LSAN_OPTIONS=suppressions=$ROOT/tools/lsan.supp:print_suppressions=0 \
        run_tests "$BUILD-sanitize"
    ;;
*)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
