#!/bin/sh
# Times each frame recipe of border3d-cli on a 6000 x 4000 JPEG, into JPEG and into BMP, beside our plain bevel of
# the same picture, ImageMagick's nearest chain for the same frame and, for padding, `vips embed`. Prints a table of
# medians, peak memory and the ratios; with a third argument `huge`, also the peak memory of `instant` and `shadow`
# and, into JPEG, of `blur-4x5` over a 50 000 x 50 000 JPEG (made by the build's make_huge_jpeg, which takes a while).
# Each recipe's runs alternate with runs of the plain bevel, so that its ratio compares runs made under the same load.
# Pictures go to a scratch folder under TMPDIR: TMPDIR=/dev/shm takes the disk out of the times. Into JPEG both ours
# are coded at --quality 92, so that both pass through the strips: without it a JPEG into a JPEG keeps the blocks the
# frame leaves (bench/blocks_vs_jpegtran.sh times that way).
# FRAMES="shadow smooth" times only the recipes named; IM_RUNS=1 times ImageMagick's chains once each (the shadow's
# takes minutes). A recipe with no ImageMagick chain shows "-" there. ImageMagick's chain for blur-4x5 blurs as ours
# does, at 1/8 of the canvas, then scales that up: blurring the full canvas by 200 pixels would take it minutes.
# `exif` and the mat it draws on (`exif-mat`) frame the JPEG given a camera's EXIF by exiv2; ImageMagick annotates its
# EXIF values as it stores them (f/28/10).
# Needs ImageMagick, GNU time, exiv2 and, for the padding rows, libvips-tools.
# Usage: [FRAMES="NAME..."] [IM_RUNS=N] bench/frames_vs_peers.sh [BUILD_DIR] [RUNS] [huge]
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
classic|bevel 10 out light 50|-raise 10x10|-
outside|bevel 20 outside #c0c0c0|-bordercolor '#c0c0c0' -border 21x21 -raise 20x20|-
square|pad 1:1 #ffffff|-background white -gravity center -extent 6000x6000|0 1000 6000 6000
portrait-4x5|pad 4:5 #ffffff|-background white -gravity center -extent 6000x7500|0 1750 6000 7500
blur-4x5|pad 4:5 blur 5%|\( +clone -resize 750x938^ -gravity center -extent 750x938 -blur 0x25 -resize 6000x7500! \) +swap -gravity center -composite|-
instant|bevel 0.4% out light 40; mat 4% 4% 18% 4% #f6f4ef|-raise 16x16 -bordercolor '#f6f4ef' -border 160x160 -background '#f6f4ef' -gravity south -splice 0x560|-
gallery|line 2 #303030; mat 8% #fbfbf8; bevel 0.6% in light 60|-bordercolor '#303030' -border 2x2 -bordercolor '#fbfbf8' -border 320x320 +raise 24x24|-
exif-mat|mat 3% 3% 12% 3%|-bordercolor white -border 120x120 -gravity south -background white -splice 0x360|-
exif|caption "{Make} {Model} · {FocalLength} · f/{FNumber} · {ExposureTime} s · ISO {ISOSpeedRatings}" south 3% "DejaVu Sans" #404040; mat 3% 3% 12% 3%|-bordercolor white -border 120x120 -gravity south -background white -splice 0x360 -font DejaVu-Sans -pointsize 120 -fill '#404040' -annotate +0+170 '%[EXIF:Make] %[EXIF:Model] · %[EXIF:FocalLength] · f/%[EXIF:FNumber] · %[EXIF:ExposureTime] s · ISO %[EXIF:PhotographicSensitivity]'|-
rounded|round 3%; mat 2% white|\( +clone -alpha extract -fill black -colorize 100 -fill white -draw 'roundrectangle 0,0,5999,3999,120,120' \) -alpha off -compose CopyOpacity -composite -background white -compose Over -flatten -bordercolor white -border 80x80|-
shadow|round 3%; shadow 1% 1.5% 3% 55% #000000; mat 7% #f4f2ee|\( +clone -alpha extract -fill black -colorize 100 -fill white -draw 'roundrectangle 0,0,5999,3999,120,120' \) -alpha off -compose CopyOpacity -composite \( +clone -background black -shadow 55x60+40+60 \) +swap -background '#f4f2ee' -compose Over -layers merge +repage -gravity center -extent 6560x4560|-
smooth|bevel 100 out light 50 smooth angle 120|-|-
EOF
}

# The recipes FRAMES names, or all.
chosen() {
    recipes | while IFS='|' read -r name rest; do
        case " ${FRAMES:-$name} " in *" $name "*) echo "$name|$rest" ;; esac
    done
}

median() { cut -d' ' -f1 "$1" | middle; }
peak() { cut -d' ' -f2 "$1" | sort -n | tail -1 | awk '{ printf "%d", $1 / 1024 }'; }
ratio() { echo "$1 $2" | awk '{ printf "%.2f", $1 / $2 }'; }

printf '%-13s %-5s %8s %8s %8s %8s %9s %9s %9s\n' recipe to ours "x bevel" IM "x IM" vips "x vips" "ours MB"
for format in jpg bmp; do
    : >"$WORK/plains"
    chosen | while IFS='|' read -r name recipe chain embed; do
        input="$WORK/in.jpg"
        case "$name" in exif*) input="$WORK/camera.jpg" ;; esac
        : >"$WORK/plain"; : >"$WORK/ours"; : >"$WORK/im"; : >"$WORK/vips"
        quality=
        [ "$format" = jpg ] && quality="--quality 92"
        for i in $(seq 1 "$RUNS"); do
            fresh
            # shellcheck disable=SC2086
            measure "$CLI" $quality -s 100 -o "$WORK/out/plain.$format" "$input" >>"$WORK/plain"
            # shellcheck disable=SC2086
            measure "$CLI" $quality --frame "$recipe" -o "$WORK/out/ours.$format" "$input" >>"$WORK/ours"
            if [ "$chain" != - ] && [ "$i" -le "${IM_RUNS:-$RUNS}" ]; then
                eval "measure convert \"\$input\" $chain -quality 92 \"\$WORK/out/im.$format\"" >>"$WORK/im"
            fi
            if [ "$embed" != - ] && command -v vips >/dev/null; then
                # shellcheck disable=SC2086
                measure vips embed "$WORK/in.jpg" "$WORK/out/vips.$format" $embed --extend background \
                    --background 255 >>"$WORK/vips"
            fi
        done
        plain=$(median "$WORK/plain"); ours=$(median "$WORK/ours")
        echo "$plain" >>"$WORK/plains"
        im=-; overIm=-
        if [ -s "$WORK/im" ]; then im=$(median "$WORK/im"); overIm=$(ratio "$ours" "$im"); fi
        vips=-; versus=-
        if [ -s "$WORK/vips" ]; then vips=$(median "$WORK/vips"); versus=$(ratio "$ours" "$vips"); fi
        printf '%-13s %-5s %8s %8s %8s %8s %9s %9s %9s\n' "$name" "$format" "$ours" "$(ratio "$ours" "$plain")" \
            "$im" "$overIm" "$vips" "$versus" "$(peak "$WORK/ours")"
    done
    echo "(plain bevel 100 -> $format, its medians beside the recipes: $(sort -n "$WORK/plains" | head -1) to" \
        "$(sort -n "$WORK/plains" | tail -1) s)"
done

if [ "${3:-}" = huge ]; then
    echo "Making a 50 000 x 50 000 JPEG ..."
    "$BUILD/bench/make_huge_jpeg" 50000 50000 "$WORK/huge.jpg"
    for preset in instant shadow; do
        for format in jpg bmp; do
            fresh
            measure "$CLI" --preset "$preset" -o "$WORK/out/huge.$format" "$WORK/huge.jpg" >"$WORK/huge"
            echo "$preset over 50 000 x 50 000 -> $format: $(median "$WORK/huge") s, peak $(peak "$WORK/huge") MB"
            rm -f "$WORK/out/huge.$format"
        done
    done
    fresh
    measure "$CLI" --preset blur-4x5 -o "$WORK/out/huge.jpg" "$WORK/huge.jpg" >"$WORK/huge"
    echo "blur-4x5 over 50 000 x 50 000 -> jpg: $(median "$WORK/huge") s, peak $(peak "$WORK/huge") MB"
fi
