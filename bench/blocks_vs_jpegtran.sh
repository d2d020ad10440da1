#!/bin/sh
# A bevel of 100 over a 6000 x 4000 camera-like JPEG into a JPEG, side by side in one run: ours keeping the blocks the
# bevel does not touch (the default), ours coding the picture again at its own quality, jpegtran's lossless copy
# with standard and with optimized Huffman tables (which does no bevel: the time and size to meet), and ImageMagick's
# -raise. Prints medians, peak memory, the output's size and its PSNR against the input.
# Needs ImageMagick, GNU time and libjpeg-turbo's tools (apt-get install libjpeg-turbo-progs).
# Usage: bench/blocks_vs_jpegtran.sh [BUILD_DIR] [RUNS]
set -eu
BUILD=${1:-$(dirname "$0")/../build}
RUNS=${2:-7}
CLI="$BUILD/border3d-cli"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
command -v convert >/dev/null || { echo "needs ImageMagick (apt-get install imagemagick)" >&2; exit 1; }
command -v jpegtran >/dev/null || { echo "needs jpegtran (apt-get install libjpeg-turbo-progs)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "needs GNU time (apt-get install time)" >&2; exit 1; }

. "$(dirname "$0")/timing.sh"
# A photo where there is one (plasma-workspace-wallpapers), else a plasma fractal; grain as a camera's sensor gives
# it, 4:2:0 at quality 92.
photo=$(ls /usr/share/wallpapers/*/contents/images/5120x2880.jpg 2>/dev/null | head -1 || true)
echo "Making a 6000 x 4000 JPEG in $WORK from ${photo:-a plasma fractal} ..."
if [ -n "$photo" ]; then
    convert "$photo" -resize 6000x4000^ -gravity center -extent 6000x4000 -attenuate 0.4 +noise Gaussian \
        -sampling-factor 2x2 -quality 92 "$WORK/in.jpg"
else
    convert -size 6000x4000 plasma:fractal -attenuate 0.4 +noise Gaussian -sampling-factor 2x2 -quality 92 \
        "$WORK/in.jpg"
fi
quality=$(identify -format %Q "$WORK/in.jpg")

# name|command, to which the output is added (and for jpegtran the input after it)
ways() {
    echo "ours, blocks kept|$CLI -s 100 $WORK/in.jpg -o"
    echo "ours, coded again at $quality|$CLI --quality $quality -s 100 $WORK/in.jpg -o"
    echo "jpegtran -copy all|jpegtran -copy all -outfile"
    echo "jpegtran -copy all -optimize|jpegtran -copy all -optimize -outfile"
    echo "ImageMagick -raise 100|convert $WORK/in.jpg -raise 100x100"
}

for i in $(seq 1 "$RUNS"); do
    fresh
    n=0
    ways | while IFS='|' read -r name command; do
        n=$((n + 1))
        input=
        case "$name" in jpegtran*) input="$WORK/in.jpg" ;; esac
        # shellcheck disable=SC2086
        measure $command "$WORK/out/$n.jpg" $input >>"$WORK/times$n"
    done
done

median() { cut -d' ' -f1 "$1" | middle; }
peak() { cut -d' ' -f2 "$1" | sort -n | tail -1 | awk '{ printf "%d", $1 / 1024 }'; }
copy=$(median "$WORK/times3")
optimized=$(stat -c %s "$WORK/out/4.jpg")
echo "6000 x 4000 JPEG ($(($(stat -c %s "$WORK/in.jpg") / 1024)) KB, quality $quality), bevel 100 -> JPEG, median of $RUNS:"
printf '%-30s %8s %11s %8s %9s %11s %9s\n' way seconds "x jpegtran" "peak MB" KB "x optimize" "PSNR dB"
n=0
ways | while IFS='|' read -r name command; do
    n=$((n + 1))
    size=$(stat -c %s "$WORK/out/$n.jpg")
    psnr=$(compare -metric PSNR "$WORK/in.jpg" "$WORK/out/$n.jpg" null: 2>&1 || true)
    printf '%-30s %8s %11s %8s %9s %11s %9s\n' "$name" "$(median "$WORK/times$n")" \
        "$(echo "$(median "$WORK/times$n") $copy" | awk '{ printf "%.2f", $1 / $2 }')" "$(peak "$WORK/times$n")" \
        "$((size / 1024))" "$(echo "$size $optimized" | awk '{ printf "%.3f", $1 / $2 }')" "$psnr"
done
