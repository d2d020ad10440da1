#!/bin/sh
# Every shipped preset on real photos of many sizes framed into JPEGs: the share of the blocks no layer touches that
# the output keeps as they are (kept_share), per photo and preset; the goal is 99.9 % or more everywhere. The photos:
# one of each size in /usr/share/wallpapers (plasma-workspace-wallpapers) and every 5120 x 2880 one, and made from
# one of them a 6000 x 4000 JPEG, an odd-sized crop in 4:2:2 and one in 4:4:4, and the 1622 x 2880 photo stored
# turned (EXIF orientations 6 and 8). With OTHER_CLI (another build's border3d-cli, such as the commit before) its
# figures follow, side by side. Needs ImageMagick and exiv2.
# Build-independent: kept_share reads any output against the preset as given (bench/kept_share.cpp). A picture coded
# again still meets some blocks where it moved by whole blocks, and flat stretches, whose blocks are alike, anywhere.
# Measured (this commit against the one before, one run; shares do not vary between runs): before, the least was
# 0.000 % (the 1622 x 2880 photo stored turned), 2-12 % on the upright one for square, portrait-4x5, blur-4x5,
# instant, gallery, exif and shadow; now 100.000 % for every preset on every photo.
# Usage: bench/presets_keep_blocks.sh [BUILD_DIR] [OTHER_CLI]
set -eu
BUILD=${1:-$(dirname "$0")/../build}
OTHER=${2:-}
PRESETS=$(dirname "$0")/../presets
SHARE="$BUILD/bench/kept_share"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
CONVERT=/usr/bin/convert
[ -x "$CONVERT" ] || { echo "needs ImageMagick (apt-get install imagemagick)" >&2; exit 1; }
command -v exiv2 >/dev/null || { echo "needs exiv2 (apt-get install exiv2)" >&2; exit 1; }
[ -x "$SHARE" ] || { echo "needs $SHARE: build the target kept_share" >&2; exit 1; }

# name|file|orientation
photos() {
    for size in $(ls /usr/share/wallpapers/*/contents/images/*.jpg 2>/dev/null | xargs -n1 basename | sort -u -V); do
        file=$(ls /usr/share/wallpapers/*/contents/images/"$size" | head -1)
        echo "${size%.jpg}|$file|1"
    done
    # Every photo of the largest size, whose samplings differ.
    for file in $(ls /usr/share/wallpapers/*/contents/images/5120x2880.jpg 2>/dev/null | tail -n +2); do
        echo "5120x2880 $(echo "$file" | cut -d/ -f5)|$file|1"
    done
    [ -f "$WORK/6000x4000.jpg" ] && echo "6000x4000 made|$WORK/6000x4000.jpg|1"
    [ -f "$WORK/422.jpg" ] && echo "1621x1083 4:2:2|$WORK/422.jpg|1"
    [ -f "$WORK/444.jpg" ] && echo "1083x1621 4:4:4|$WORK/444.jpg|1"
    [ -f "$WORK/turned6.jpg" ] && echo "1622x2880 turned 6|$WORK/turned6.jpg|6"
    [ -f "$WORK/turned8.jpg" ] && echo "1622x2880 turned 8|$WORK/turned8.jpg|8"
    return 0
}

wide=$(ls /usr/share/wallpapers/*/contents/images/5120x2880.jpg 2>/dev/null | head -1 || true)
tall=$(ls /usr/share/wallpapers/*/contents/images/1622x2880.jpg 2>/dev/null | head -1 || true)
if [ -n "$wide" ]; then
    echo "Making a 6000 x 4000 JPEG and odd crops in $WORK from $wide ..."
    "$CONVERT" "$wide" -resize 6000x4000^ -gravity center -extent 6000x4000 -sampling-factor 2x2 -quality 92 \
        "$WORK/6000x4000.jpg"
    "$CONVERT" "$wide" -gravity center -crop 1621x1083+0+0 +repage -sampling-factor 2x1 -quality 90 "$WORK/422.jpg"
    "$CONVERT" "$wide" -gravity center -crop 1083x1621+0+0 +repage -sampling-factor 1x1 -quality 90 "$WORK/444.jpg"
fi
if [ -n "$tall" ]; then
    # Stored on its side, its EXIF orientation turning it back: shown as the photo is.
    "$CONVERT" "$tall" -rotate -90 -sampling-factor 2x2 -quality 90 "$WORK/turned6.jpg"
    exiv2 -M"set Exif.Image.Orientation Short 6" "$WORK/turned6.jpg"
    "$CONVERT" "$tall" -rotate 90 -sampling-factor 2x2 -quality 90 "$WORK/turned8.jpg"
    exiv2 -M"set Exif.Image.Orientation Short 8" "$WORK/turned8.jpg"
fi

names=$(ls "$PRESETS"/*.frame | xargs -n1 basename | sed 's/\.frame$//')

# Prints the table for one build's tool.
table() {
    cli=$1
    echo
    echo "$cli: % of the untouched blocks kept"
    printf '%-20s' photo
    for preset in $names; do printf ' %12s' "$preset"; done
    printf '\n'
    photos | while IFS='|' read -r name file orientation; do
        printf '%-20s' "$name"
        for preset in $names; do
            "$cli" -q --preset "$preset" -o "$WORK/out.jpg" "$file"
            share=$("$SHARE" "$file" "$WORK/out.jpg" "$PRESETS/$preset.frame" "$orientation")
            printf ' %12s' "$share"
            echo "$share" >>"$WORK/shares"
        done
        printf '\n'
    done
    echo "least: $(sort -n "$WORK/shares" | head -1) %"
    rm -f "$WORK/shares"
}

table "$BUILD/border3d-cli"
[ -z "$OTHER" ] || table "$OTHER"
