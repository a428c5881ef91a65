#!/usr/bin/env bash
# Builds poppler 22.12 (its core and its Qt 6 binding) and freetype statically for 64-bit Windows
# from Debian's source packages, against the static Qt built by build-qt.sh, with every optional
# part left out. Built once per machine into the cache folder (about 3.5 minutes on 2 cores).
#   tools/windows/build-poppler.sh QT_PREFIX     prints the install prefix when done
set -euo pipefail

QT=$1
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/cache.sh"
use_cache_or_lock poppler-22.12.0-mingw-w64-static poppler

WORK=$CACHE/poppler-build
rm -rf "$WORK" "$PREFIX"
mkdir -p "$WORK"
cd "$WORK"
# The deb-src entry is the Qt build's (build-qt.sh runs first).
apt-get source -qq freetype poppler >/dev/null 2>&1
TOOLCHAIN=$HERE/mingw-w64.cmake
# The host's pkg-config files (NSS and the like) are no Windows libraries.
export PKG_CONFIG_LIBDIR=/nonexistent PKG_CONFIG_PATH=

cmake -S freetype-2*/ -B build-freetype -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" -DBUILD_SHARED_LIBS=OFF \
    -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON \
    -DFT_DISABLE_BROTLI=ON >/dev/null
cmake --build build-freetype --parallel "$(nproc)" >/dev/null
cmake --install build-freetype >/dev/null

POPPLER=$(echo poppler-22*/)
# The static Qt has no Qt Test, and its plugin targets name Qt's versionless targets: the
# binding is built without its tests and demos, and with those targets.
sed -i -e 's/COMPONENTS Core Gui Widgets Test QUIET/COMPONENTS Core Gui Widgets QUIET/' \
    -e 's/ AND Qt6Test_FOUND//' \
    -e '/if (ENABLE_QT6)/,/endif()/s/^ *SET(QT_NO_CREATE_VERSIONLESS_TARGETS ON)//' \
    "$POPPLER/CMakeLists.txt"
sed -i -e 's/^add_subdirectory(tests)//' -e 's/^add_subdirectory(demos)//' \
    "$POPPLER/qt6/CMakeLists.txt"
"$QT/bin/qt-cmake" -S "$POPPLER" -B build-poppler -G Ninja \
    -DQT_CHAINLOAD_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_PREFIX_PATH="$PREFIX;$QT" -DBUILD_SHARED_LIBS=OFF \
    -DENABLE_UNSTABLE_API_ABI_HEADERS=ON -DENABLE_BOOST=OFF -DENABLE_LIBOPENJPEG=none \
    -DENABLE_LCMS=OFF -DENABLE_LIBTIFF=OFF -DENABLE_LIBPNG=OFF -DENABLE_NSS3=OFF \
    -DCMAKE_DISABLE_FIND_PACKAGE_NSS3=ON -DENABLE_GPGME=OFF -DENABLE_LIBCURL=OFF -DENABLE_CPP=OFF \
    -DENABLE_GLIB=OFF -DENABLE_GOBJECT_INTROSPECTION=OFF -DENABLE_UTILS=OFF -DENABLE_QT5=OFF \
    -DENABLE_QT6=ON -DENABLE_DCTDECODER=unmaintained -DENABLE_ZLIB=OFF \
    -DENABLE_ZLIB_UNCOMPRESS=OFF -DBUILD_GTK_TESTS=OFF -DBUILD_QT5_TESTS=OFF \
    -DBUILD_QT6_TESTS=OFF -DBUILD_CPP_TESTS=OFF -DBUILD_MANUAL_TESTS=OFF \
    -DFREETYPE_INCLUDE_DIRS="$PREFIX/include/freetype2" \
    -DFREETYPE_LIBRARY="$PREFIX/lib/libfreetype.a" -DFONT_CONFIGURATION=win32 \
    -DRUN_GPERF_IF_PRESENT=OFF >/dev/null
cmake --build build-poppler --parallel "$(nproc)" >/dev/null
cmake --install build-poppler >/dev/null
# Named by the installed headers of poppler's own classes, but made in the build folder only.
cp build-poppler/poppler_private_export.h "$PREFIX/include/poppler/"
cd "$CACHE"
rm -rf "$WORK"
touch "$STAMP"
echo "$PREFIX"
