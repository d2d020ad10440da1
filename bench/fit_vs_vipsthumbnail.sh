#!/bin/sh
# The fit's speed and sharpness, side by side in one run. A 24 MP JPEG (6000 x 4000) fitted into 1080 x 1350 by
# border3d-cli and by vipsthumbnail, alternately, both at quality 90: medians and peak memory. Then a fine pattern
# (1-pixel stripes across and down, and a zone plate) shrunk 5 times to 400 x 400, from a PNG (the whole picture) and
# from a JPEG (in strips, decoded smaller by its DCT first): PSNR of each against ImageMagick's -filter Lanczos, beside
# a box filter's and vipsthumbnail's.
# Usage: bench/fit_vs_vipsthumbnail.sh [BUILD_DIR] [RUNS]
set -eu
BUILD=${1:-$(dirname "$0")/../build}
RUNS=${2:-9}
CLI="$BUILD/border3d-cli"
CONVERT=/usr/bin/convert
COMPARE=/usr/bin/compare
for tool in vipsthumbnail "$CONVERT" "$COMPARE" python3 /usr/bin/time; do
    command -v "$tool" >/dev/null || {
        echo "needs: apt-get install libvips-tools imagemagick python3 time" >&2
        exit 1
    }
done
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

echo "Making test pictures in $WORK ..."
# Photo-like detail (ImageMagick's plasma), which decodes as slowly as a camera's pictures.
"$CONVERT" -size 6000x4000 plasma:fractal -quality 90 "$WORK/big.jpg"
python3 - "$WORK/fine.pgm" <<'PATTERN'
import math, sys
w = h = 2000
out = open(sys.argv[1], 'wb')
out.write(b'P5 %d %d 255\n' % (w, h))
for y in range(h):
    row = bytearray(w)
    for x in range(w):
        if y < h // 2:
            row[x] = 255 if (x if x < w // 2 else y) % 2 else 0
        else:
            dx, dy = x - w / 2, y - h * 0.75
            row[x] = int(127.5 + 127.5 * math.cos(math.pi * (dx * dx + dy * dy) / w))
    out.write(row)
PATTERN
"$CONVERT" "$WORK/fine.pgm" -type TrueColor "$WORK/fine.png"
"$CONVERT" "$WORK/fine.pgm" -type TrueColor -quality 95 "$WORK/fine.jpg"

. "$(dirname "$0")/timing.sh"
median() { cut -d' ' -f1 "$WORK/$1" | middle; }
peak() { cut -d' ' -f2 "$WORK/$1" | sort -n | tail -1 | awk '{ printf "%.0f", $1 / 1024 }'; }

: >"$WORK/cli"; : >"$WORK/vips"
for i in $(seq 1 "$RUNS"); do
    fresh
    measure "$CLI" -q --frame "fit 1080x1350" --quality 90 "$WORK/big.jpg" -o "$WORK/out/cli.jpg" >>"$WORK/cli"
    measure vipsthumbnail "$WORK/big.jpg" -s 1080x1350 -o "$WORK/out/vips.jpg[Q=90]" >>"$WORK/vips"
done
echo "6000 x 4000 JPEG fitted into 1080 x 1350, quality 90, median of $RUNS, alternately:"
echo "  border3d-cli   $(median cli) s   peak $(peak cli) MB   $(identify -format '%wx%h' "$WORK/out/cli.jpg")"
echo "  vipsthumbnail  $(median vips) s   peak $(peak vips) MB   $(identify -format '%wx%h' "$WORK/out/vips.jpg")"
echo "  ratio          $(echo "$(median cli) $(median vips)" | awk '{ printf "%.2f", $1 / $2 }')"

echo "2000 x 2000 fine pattern shrunk 5 times to 400 x 400, PSNR against ImageMagick's -filter Lanczos:"
psnr() { "$COMPARE" -metric PSNR "$1" "$2" null: 2>&1 || true; }
for source in png jpg; do
    in="$WORK/fine.$source"
    "$CONVERT" "$in" -filter Lanczos -resize 400x400 "$WORK/lanczos-$source.png"
    "$CONVERT" "$in" -filter Box -resize 400x400 "$WORK/box-$source.png"
    vipsthumbnail "$in" -s 400x400 -o "$WORK/vips-$source.png"
    "$CLI" -q -v --frame "fit 400x400" "$in" -o "$WORK/cli-$source.png" 2>"$WORK/said"
    echo "  from the $source ($(sed -n 's/.*cli-'"$source"'.png, //p' "$WORK/said")):"
    for tool in cli box vips; do
        printf "    %-14s %s dB\n" "$tool" "$(psnr "$WORK/$tool-$source.png" "$WORK/lanczos-$source.png")"
    done
done
