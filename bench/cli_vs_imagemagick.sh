#!/bin/sh
# Times border3d-cli against ImageMagick's -raise on the same 6000 x 4000 JPEG, alternately, into BMP and into JPEG
# at quality 92 (with both output sizes), and a batch of 1920 x 1080 pictures with one job against all cores. Prints medians, peak memory and the ratios. Outputs are new
# files unless a line says they replace old ones: a replacement also waits until its data is on the disk.
# Usage: bench/cli_vs_imagemagick.sh [BUILD_DIR] [RUNS]
set -eu
BUILD=${1:-$(dirname "$0")/../build}
RUNS=${2:-7}
CLI="$BUILD/border3d-cli"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
command -v convert >/dev/null || { echo "needs ImageMagick (apt-get install imagemagick)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "needs GNU time (apt-get install time)" >&2; exit 1; }

echo "Making test pictures in $WORK ..."
convert -size 6000x4000 plasma:fractal -quality 90 "$WORK/big.jpg"
mkdir "$WORK/batch"
convert -size 1920x1080 plasma:fractal -quality 90 "$WORK/hd.jpg"
for i in $(seq 1 64); do cp "$WORK/hd.jpg" "$WORK/batch/p$i.jpg"; done

. "$(dirname "$0")/timing.sh"

: >"$WORK/cli"; : >"$WORK/im"; : >"$WORK/cli-over"
for i in $(seq 1 "$RUNS"); do
    fresh
    measure "$CLI" -s 100 "$WORK/big.jpg" -o "$WORK/out/cli.bmp" >>"$WORK/cli"
    measure convert "$WORK/big.jpg" -raise 100x100 "$WORK/out/im.bmp" >>"$WORK/im"
    measure "$CLI" -s 100 "$WORK/big.jpg" -o "$WORK/out/cli.bmp" >>"$WORK/cli-over"
done
cli=$(cut -d' ' -f1 "$WORK/cli" | middle); im=$(cut -d' ' -f1 "$WORK/im" | middle)
cli_mem=$(cut -d' ' -f2 "$WORK/cli" | sort -n | tail -1); im_mem=$(cut -d' ' -f2 "$WORK/im" | sort -n | tail -1)
echo "6000 x 4000 JPEG, bevel 100 -> BMP, median of $RUNS:"
echo "  border3d-cli  $cli s   peak $((cli_mem / 1024)) MB"
echo "  ImageMagick   $im s   peak $((im_mem / 1024)) MB"
echo "  ratio         $(echo "$cli $im" | awk '{ printf "%.2f", $1 / $2 }')"
echo "  border3d-cli replacing its old output  $(cut -d' ' -f1 "$WORK/cli-over" | middle) s"

: >"$WORK/cli-jpeg"; : >"$WORK/im-jpeg"
for i in $(seq 1 "$RUNS"); do
    fresh
    measure "$CLI" -s 100 "$WORK/big.jpg" -o "$WORK/out/cli.jpg" >>"$WORK/cli-jpeg"
    measure convert "$WORK/big.jpg" -raise 100x100 -quality 92 "$WORK/out/im.jpg" >>"$WORK/im-jpeg"
done
cli=$(cut -d' ' -f1 "$WORK/cli-jpeg" | middle); im=$(cut -d' ' -f1 "$WORK/im-jpeg" | middle)
echo "6000 x 4000 JPEG, bevel 100 -> JPEG at quality 92, median of $RUNS:"
echo "  border3d-cli  $cli s   $(($(stat -c %s "$WORK/out/cli.jpg") / 1024)) KB"
echo "  ImageMagick   $im s   $(($(stat -c %s "$WORK/out/im.jpg") / 1024)) KB"
echo "  ratio         $(echo "$cli $im" | awk '{ printf "%.2f", $1 / $2 }')"

cores=$(nproc)
: >"$WORK/one"; : >"$WORK/all"; : >"$WORK/all-over"
for i in $(seq 1 "$RUNS"); do
    fresh
    measure "$CLI" -q -j 1 -f bmp -d "$WORK/out" "$WORK"/batch/*.jpg >>"$WORK/one"
    fresh
    measure "$CLI" -q -j "$cores" -f bmp -d "$WORK/out" "$WORK"/batch/*.jpg >>"$WORK/all"
    measure "$CLI" -q -j "$cores" -f bmp -d "$WORK/out" "$WORK"/batch/*.jpg >>"$WORK/all-over"
done
one=$(cut -d' ' -f1 "$WORK/one" | middle); all=$(cut -d' ' -f1 "$WORK/all" | middle)
echo "64 pictures 1920 x 1080 -> BMP, median of $RUNS:"
echo "  -j 1          $one s"
echo "  -j $cores         $all s   (replacing the old outputs: $(cut -d' ' -f1 "$WORK/all-over" | middle) s)"
echo "  speed-up      $(echo "$one $all $cores" | awk '{ printf "%.2f (%.2f x cores)", $1 / $2, $1 / $2 / $3 }')"
