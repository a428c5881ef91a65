#!/usr/bin/env bash
# Builds a static Qt 6.4.2 for 64-bit Windows from Debian's own source packages, cross-compiled
# with Debian's MinGW-w64 compiler against the host Qt tools. Built once per machine into a cache
# folder outside the repository; later calls return at once.
#   tools/windows/build-qt.sh            prints the install prefix when done
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/cache.sh"
use_cache_or_lock qt-6.4.2-mingw-w64-static Qt

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)

# deb-src for the same archive as the binary packages, if the machine has none.
if ! grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    echo "Adding a deb-src entry for Debian's archive" >&2
    "${sudo[@]}" tee /etc/apt/sources.list.d/quillora-deb-src.sources >/dev/null <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
    "${sudo[@]}" apt-get update -qq
fi

missing=()
for package in g++-mingw-w64-x86-64-posix dpkg-dev cmake ninja-build qt6-base-dev-tools; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" ||
        missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

WORK=$CACHE/qt-build
rm -rf "$WORK"
mkdir -p "$WORK"
cd "$WORK"
apt-get source -qq qt6-base qt6-imageformats >/dev/null
BASE_SRC=$(ls -d "$WORK"/qt6-base-*/ | head -1)
IMAGEFORMATS_SRC=$(ls -d "$WORK"/qt6-imageformats-*/ | head -1)

mkdir -p "$WORK/qtbase-build"
cd "$WORK/qtbase-build"
"$BASE_SRC/configure" -prefix "$PREFIX" \
    -static -static-runtime -release -qt-host-path /usr \
    -nomake examples -nomake tests -no-pkg-config \
    -qt-zlib -qt-libjpeg -qt-libpng -qt-pcre -qt-freetype -qt-harfbuzz \
    -no-zstd -no-icu -no-openssl -no-dbus -no-opengl -no-feature-vulkan -no-feature-sql \
    -no-feature-network -no-feature-printsupport -no-feature-testlib -no-feature-tabletevent \
    -- -G Ninja -DCMAKE_TOOLCHAIN_FILE="$HERE/mingw-w64.cmake" \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
cmake --build . --parallel "$(nproc)"
cmake --install .

# TIFF, with the libtiff that Debian's qt6-imageformats source still bundles.
mkdir -p "$WORK/imageformats-build"
cd "$WORK/imageformats-build"
"$PREFIX/bin/qt-configure-module" "$IMAGEFORMATS_SRC" -qt-tiff -no-webp -no-jasper -no-mng
cmake --build . --parallel "$(nproc)"
cmake --install .

cd "$CACHE"
rm -rf "$WORK" # the build tree is 2.5 GB; the install tree is all that is kept
touch "$STAMP"
echo "$PREFIX"
