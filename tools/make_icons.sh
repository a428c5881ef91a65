#!/usr/bin/env bash
# Makes the square menu icons (hicolor 128 and 256 px) from the window icon's artwork: its
# background edges are stretched to a square, the corners rounded. Needs ImageMagick.
# Usage: tools/make_icons.sh   (writes resources/icons/quillora-<size>.png and the .ico)
set -euo pipefail
cd "$(dirname "$0")/.."
SRC=resources/icon.png
read -r width height < <(identify -format "%w %h\n" "$SRC")
side=$(( width > height ? width : height ))
for size in 128 256; do
    radius=$(( size / 8 ))
    convert "$SRC" \
        -set option:distort:viewport "${side}x${side}-$(( (side - width) / 2 ))-$(( (side - height) / 2 ))" \
        -virtual-pixel Edge -distort SRT 0 +repage \
        -filter Lanczos -resize "${size}x${size}" \
        \( -size "${size}x${size}" xc:none -fill white \
           -draw "roundrectangle 0,0,$(( size - 1 )),$(( size - 1 )),$radius,$radius" \) \
        -alpha set -compose DstIn -composite \
        -define png:exclude-chunks=date,time -strip "resources/icons/quillora-$size.png"
done
echo "wrote resources/icons/quillora-128.png and quillora-256.png"
# The Windows program's icon, in the sizes Explorer asks for.
convert resources/icons/quillora-256.png -define icon:auto-resize=256,48,32,16 \
    resources/windows/quillora.ico
echo "wrote resources/windows/quillora.ico"
