#!/usr/bin/env bash
# One entry for setting up, building, running, testing and packaging on Debian 12.
#   tools/dev.sh run            install what is missing, build, start the program
#   tools/dev.sh test           install what is missing, build, run the whole test suite
#   tools/dev.sh deb            the Debian package, in build-deb/packages/
#   tools/dev.sh windows        the 64-bit Windows program and its zip, in build-windows/dist/
#   tools/dev.sh windows-test   under Wine: the Windows save's fault test and the settings'
#                               file names, then the program's smoke test (builds them first)
set -euo pipefail

cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=${QUILLORA_BUILD_DIR:-$ROOT/build}

PACKAGES=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev
    qt6-image-formats-plugins   # TIFF and the other extra picture formats
    libpoppler-qt6-dev          # PDF pages (poppler, GPL: see README)
    libpoppler-private-dev      # poppler's own classes: a scanned PDF page read as its JPEG
    fonts-liberation            # Liberation Sans stands in for Arial
    libjpeg-turbo-progs         # djpeg, the benchmarks' baseline decoder
    img2pdf poppler-utils       # the PDF benchmark's test file, and its baseline renderer
    xvfb xauth                  # a real X display for the end-to-end tests, screenshots, benchmarks
    x11-xkb-utils               # setxkbmap: the end-to-end tests' Russian layout
    xdotool python3-xlib        # input through the X server, the screen read back
    dbus at-spi2-core python3-pyatspi # the accessibility bus, read as assistive tools do
)

# Packaging: dpkg-shlibdeps finds the dependencies, `file` tells CPack what is a program.
DEB_PACKAGES=(dpkg-dev file desktop-file-utils appstream)
# Cross-building for Windows (tools/windows/build-qt.sh installs the rest for the Qt build).
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix zip)
# Trying the Windows program: Wine inside Xvfb, driven through the X server.
WINE_PACKAGES=(wine wine64 xvfb xauth xdotool x11-utils x11-xserver-utils imagemagick python3 python3-xlib fonts-liberation)

install_missing() { # packages… (the common list when none are given)
    [ $# -eq 0 ] && set -- "${PACKAGES[@]}"
    local missing=()
    for package in "$@"; do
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

build_windows() { # extra targets…
    install_missing
    install_missing "${WINDOWS_PACKAGES[@]}"
    # Static Qt for Windows: built once per machine (~40 minutes on 2 cores), then cached.
    local qt
    qt=$(tools/windows/build-qt.sh | tail -n 1)
    # PDF pages: poppler and freetype, static, built once per machine beside Qt (~3.5 minutes).
    local poppler
    poppler=$(tools/windows/build-poppler.sh "$qt" | tail -n 1)
    local folder=$ROOT/build-windows
    # The same CMake files, through Qt's wrapper that chains our MinGW toolchain file.
    "$qt/bin/qt-cmake" -S "$ROOT" -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DQT_CHAINLOAD_TOOLCHAIN_FILE="$ROOT/tools/windows/mingw-w64.cmake" \
        -DQUILLORA_POPPLER_PREFIX="$poppler" >/dev/null
    cmake --build "$folder" --parallel "$(nproc)" --target quillora "$@"
    mkdir -p "$folder/dist"
    # Qt puts Windows programs at the top of the build folder, beside the DLLs they would need.
    x86_64-w64-mingw32-strip -o "$folder/dist/quillora.exe" "$folder/quillora.exe"
    rm -f "$folder/dist/quillora-win64.zip"
    (cd "$folder/dist" && zip -q -9 quillora-win64.zip quillora.exe &&
        zip -q -j quillora-win64.zip "$ROOT/LICENSE" "$ROOT/dist/copyright")
    ls -l "$folder/dist"
}

run_under_wine() { # console program…: in a fresh Wine prefix of its own, its exit code returned
    local prefix status=0
    prefix=$(mktemp -d)
    WINEPREFIX=$prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
        LC_ALL=C.UTF-8 DISPLAY= wine "$@" || status=$?
    WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
    rm -rf "$prefix"
    return "$status"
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
deb)
    install_missing
    install_missing "${DEB_PACKAGES[@]}"
    # A release build of the program alone, its packaged files checked before packing.
    build "$ROOT/build-deb" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DBUILD_BENCHMARKS=OFF
    desktop-file-validate "$ROOT/dist/org.quillora.Quillora.desktop"
    appstreamcli validate --no-net "$ROOT/build-deb/dist/org.quillora.Quillora.metainfo.xml"
    (cd "$ROOT/build-deb" && cpack -G DEB >/dev/null)
    ls "$ROOT"/build-deb/packages/quillora_*.deb
    ;;
windows)
    build_windows
    ;;
windows-test)
    build_windows tst_savewin tst_settingspathswin
    install_missing "${WINE_PACKAGES[@]}"
    run_under_wine "$ROOT/build-windows/tst_savewin.exe"
    run_under_wine "$ROOT/build-windows/tst_settingspathswin.exe"
    /usr/bin/python3 tools/windows/smoke_test.py "$ROOT/build-windows/dist/quillora.exe"
    ;;
*)
    echo "usage: $0 run|test|deb|windows|windows-test" >&2
    exit 2
    ;;
esac
