#!/bin/sh
# Times each frame recipe of border3d-cli on a 6000 x 4000 JPEG, into JPEG and into BMP, beside our plain bevel of
# the same picture, ImageMagick's nearest chain for the same frame and, for padding, `vips embed`. Prints a table of
# medians, peak memory and the ratios; with a third argument `huge`, also the peak memory of `instant` over a
# 50 000 x 50 000 JPEG (made by the build's make_huge_jpeg, which takes a while). `exif` and the mat it draws on
# (`exif-mat`) frame the JPEG given a camera's EXIF by exiv2; ImageMagick annotates its EXIF values as it stores them
# (f/28/10). ONLY=bevel,exif runs those recipes alone.
# Needs ImageMagick, GNU time, exiv2 and, for the padding rows, libvips-tools.
# Usage: [ONLY=NAME,...] bench/frames_vs_peers.sh [BUILD_DIR] [RUNS] [huge]
set -eu
BUILD=${1:-$(dirname "$0")/../build}
RUNS=${2:-5}
CLI="$BUILD/border3d-cli"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
command -v convert >/dev/null || { echo "needs ImageMagick (apt-get install imagemagick)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "needs GNU time (apt-get install time)" >&2; exit 1; }
command -v exiv2 >/dev/null || { echo "needs exiv2 (apt-get install exiv2)" >&2; exit 1; }
command -v vips >/dev/null || echo "no vips (apt-get install libvips-tools): the padding rows go without it" >&2

. "$(dirname "$0")/timing.sh"
echo "Making a 6000 x 4000 JPEG in $WORK ..."
convert -size 6000x4000 plasma:fractal -quality 90 "$WORK/in.jpg"
cp "$WORK/in.jpg" "$WORK/camera.jpg"
exiv2 -M"set Exif.Image.Make Fujifilm" -M"set Exif.Image.Model X-T30" -M"set Exif.Photo.FocalLength 35/1" \
    -M"set Exif.Photo.FNumber 56/10" -M"set Exif.Photo.ExposureTime 1/500" -M"set Exif.Photo.ISOSpeedRatings 200" \
    "$WORK/camera.jpg"

# name | our recipe | ImageMagick's chain (between input and output, quoted for the shell) | vips embed's arguments,
# or -
recipes() {
    cat <<'EOF'
bevel|bevel 100 out light 50|-raise 100x100|-
outside|bevel 20 outside #c0c0c0|-bordercolor '#c0c0c0' -border 21x21 -raise 20x20|-
square|pad 1:1 white|-background white -gravity center -extent 6000x6000|0 1000 6000 6000
portrait-4x5|pad 4:5 white|-background white -gravity center -extent 6000x7500|0 1750 6000 7500
instant|bevel 0.4% out light 40; mat 4% 4% 18% 4% #f6f4ef|-raise 16x16 -bordercolor '#f6f4ef' -border 160x160 -background '#f6f4ef' -gravity south -splice 0x560|-
gallery|line 2 #303030; mat 8% #fbfbf8; bevel 0.6% in light 60|-bordercolor '#303030' -border 2x2 -bordercolor '#fbfbf8' -border 320x320 +raise 24x24|-
exif-mat|mat 3% 3% 12% 3%|-bordercolor white -border 120x120 -gravity south -background white -splice 0x360|-
exif|caption "{Make} {Model} · {FocalLength} · f/{FNumber} · {ExposureTime} s · ISO {ISOSpeedRatings}" south 3% "DejaVu Sans" #404040; mat 3% 3% 12% 3%|-bordercolor white -border 120x120 -gravity south -background white -splice 0x360 -font DejaVu-Sans -pointsize 120 -fill '#404040' -annotate +0+170 '%[EXIF:Make] %[EXIF:Model] · %[EXIF:FocalLength] · f/%[EXIF:FNumber] · %[EXIF:ExposureTime] s · ISO %[EXIF:PhotographicSensitivity]'|-
rounded|round 3%; mat 2% white|\( +clone -alpha extract -fill black -colorize 100 -fill white -draw 'roundrectangle 0,0,5999,3999,120,120' \) -alpha off -compose CopyOpacity -composite -background white -compose Over -flatten -bordercolor white -border 80x80|-
EOF
}

median() { cut -d' ' -f1 "$1" | middle; }
peak() { cut -d' ' -f2 "$1" | sort -n | tail -1 | awk '{ printf "%d", $1 / 1024 }'; }
ratio() { echo "$1 $2" | awk '{ printf "%.2f", $1 / $2 }'; }

printf '%-13s %-5s %8s %8s %8s %8s %9s %9s %9s\n' recipe to ours "x bevel" IM "x IM" vips "x vips" "ours MB"
for format in jpg bmp; do
    : >"$WORK/plain"
    for i in $(seq 1 "$RUNS"); do
        fresh
        measure "$CLI" -s 100 -o "$WORK/out/plain.$format" "$WORK/in.jpg" >>"$WORK/plain"
    done
    plain=$(median "$WORK/plain")
    recipes | while IFS='|' read -r name recipe chain embed; do
        case ",${ONLY:-$name}," in *",$name,"*) ;; *) continue ;; esac
        input="$WORK/in.jpg"
        case "$name" in exif*) input="$WORK/camera.jpg" ;; esac
        : >"$WORK/ours"; : >"$WORK/im"; : >"$WORK/vips"
        for i in $(seq 1 "$RUNS"); do
            fresh
            measure "$CLI" --frame "$recipe" -o "$WORK/out/ours.$format" "$input" >>"$WORK/ours"
            eval "measure convert \"\$input\" $chain -quality 92 \"\$WORK/out/im.$format\"" >>"$WORK/im"
            if [ "$embed" != - ] && command -v vips >/dev/null; then
                # shellcheck disable=SC2086
                measure vips embed "$WORK/in.jpg" "$WORK/out/vips.$format" $embed --extend background \
                    --background 255 >>"$WORK/vips"
            fi
        done
        ours=$(median "$WORK/ours"); im=$(median "$WORK/im")
        vips=-; versus=-
        if [ -s "$WORK/vips" ]; then vips=$(median "$WORK/vips"); versus=$(ratio "$ours" "$vips"); fi
        printf '%-13s %-5s %8s %8s %8s %8s %9s %9s %9s\n' "$name" "$format" "$ours" "$(ratio "$ours" "$plain")" \
            "$im" "$(ratio "$ours" "$im")" "$vips" "$versus" "$(peak "$WORK/ours")"
    done
    echo "(plain bevel 100 -> $format: $plain s)"
done

if [ "${3:-}" = huge ]; then
    echo "Making a 50 000 x 50 000 JPEG ..."
    "$BUILD/bench/make_huge_jpeg" 50000 50000 "$WORK/huge.jpg"
    for format in jpg bmp; do
        fresh
        measure "$CLI" --preset instant -o "$WORK/out/huge.$format" "$WORK/huge.jpg" >"$WORK/huge"
        echo "instant over 50 000 x 50 000 -> $format: $(median "$WORK/huge") s, peak $(peak "$WORK/huge") MB"
        rm -f "$WORK/out/huge.$format"
    done
fi
