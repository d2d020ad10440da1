#!/bin/sh
# The blocks kept against jpegtran, side by side in one run, medians of RUNS: the peak memory of a 16384 x 16385 JPEG
# bevelled and padded to a square; a batch of 64 photos of 1920 x 1080 framed on every core against 64 jpegtran -copy
# all on every core; each shipped preset on a 24-megapixel photo against the plain bevel on the same route; and that
# bevel against one jpegtran -copy all. Presets go with --align-blocks, so that their mats keep the blocks.
# Needs ImageMagick, GNU time and libjpeg-turbo's tools (apt-get install libjpeg-turbo-progs).
# Usage: bench/kept_blocks_goals.sh [BUILD_DIR] [RUNS]
set -eu
BUILD=${1:-$(dirname "$0")/../build}
RUNS=${2:-5}
CLI="$BUILD/border3d-cli"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
command -v convert >/dev/null || { echo "needs ImageMagick (apt-get install imagemagick)" >&2; exit 1; }
command -v jpegtran >/dev/null || { echo "needs jpegtran (apt-get install libjpeg-turbo-progs)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "needs GNU time (apt-get install time)" >&2; exit 1; }
. "$(dirname "$0")/timing.sh"
CORES=$(nproc)

# Camera-like pictures from Debian's wallpaper photos where there are some, else a plasma fractal.
photos=$(ls /usr/share/wallpapers/*/contents/images/*.jpg 2>/dev/null || true)
echo "Making the pictures in $WORK ..."
"$BUILD/bench/make_huge_jpeg" 16384 16385 "$WORK/huge.jpg"
first=$(echo "$photos" | head -1)
if [ -n "$first" ]; then
    convert "$first" -resize 6016x3968^ -gravity center -extent 6016x3968 -attenuate 0.4 +noise Gaussian \
        -sampling-factor 2x2 -quality 92 "$WORK/24mp.jpg"
else
    convert -size 6016x3968 plasma:fractal -attenuate 0.4 +noise Gaussian -sampling-factor 2x2 -quality 92 \
        "$WORK/24mp.jpg"
fi
mkdir "$WORK/batch"
n=0
while [ $n -lt 64 ]; do
    for photo in ${photos:-plasma}; do
        [ $n -lt 64 ] || break
        n=$((n + 1))
        source=$photo
        [ "$photo" = plasma ] && source=plasma:fractal
        # A different crop of each photo in turn, so that no two pictures are alike.
        convert "$source" -resize "$((1920 + 8 * n))x$((1080 + 8 * n))^" -gravity center -extent 1920x1080 \
            -sampling-factor 2x2 -quality 92 "$WORK/batch/$n.jpg"
    done
done

# name|command; each is run RUNS times in turn with the others, and its times and peaks kept in $WORK/<n>.
ways() {
    echo "16384 x 16385, bevel 100|$CLI -q -s 100 $WORK/huge.jpg -o $WORK/out/huge-bevel.jpg"
    echo "16384 x 16385, square|$CLI -q --preset square $WORK/huge.jpg -o $WORK/out/huge-square.jpg"
    echo "16384 x 16385, jpegtran -copy all|jpegtran -copy all -outfile $WORK/out/huge.jpg $WORK/huge.jpg"
    echo "64 x 1920 x 1080, bevel 20|$CLI -q -s 20 -d $WORK/out/batch-bevel $WORK/batch/*.jpg"
    echo "64 x 1920 x 1080, instant|$CLI -q --align-blocks --preset instant -d $WORK/out/batch-instant $WORK/batch/*.jpg"
    echo "64 x 1920 x 1080, jpegtran on $CORES cores|sh -c 'cd $WORK/batch && ls | xargs -P$CORES -I{} jpegtran -copy all -outfile $WORK/out/batch-jpegtran/{} {}'"
    echo "24 MP, jpegtran -copy all|jpegtran -copy all -outfile $WORK/out/24mp.jpg $WORK/24mp.jpg"
    echo "24 MP, bevel 100|$CLI -q -s 100 $WORK/24mp.jpg -o $WORK/out/24mp-bevel.jpg"
    for preset in $(cd "$BUILD/presets" && ls *.frame | sed 's/\.frame$//'); do
        echo "24 MP, $preset|$CLI -q --align-blocks --preset $preset $WORK/24mp.jpg -o $WORK/out/24mp-$preset.jpg"
    done
}

for i in $(seq 1 "$RUNS"); do
    n=0
    ways | while IFS='|' read -r name command; do
        n=$((n + 1))
        fresh
        mkdir -p "$WORK/out/batch-bevel" "$WORK/out/batch-instant" "$WORK/out/batch-jpegtran"
        eval "measure $command" >>"$WORK/$n"
    done
done

seconds() { cut -d' ' -f1 "$WORK/$1" | middle; }
peak() { cut -d' ' -f2 "$WORK/$1" | sort -n | tail -1 | awk '{ printf "%d", $1 / 1024 }'; }
number() { ways | grep -n "^$1|" | cut -d: -f1; }
ratio() { echo "$1 $2" | awk '{ printf "%.2f", $1 / $2 }'; }
echo "Medians of $RUNS, side by side in one run:"
printf '%-42s %8s %8s  %s\n' way seconds "peak MB" "against"
n=0
ways | while IFS='|' read -r name command; do
    n=$((n + 1))
    against=
    case "$name" in
    "64 x 1920 x 1080, jpegtran"*) ;;
    "64 x"*) against="$(ratio "$(seconds "$n")" "$(seconds "$(number "64 x 1920 x 1080, jpegtran on $CORES cores")")") x 64 jpegtran (goal 1.1)" ;;
    "24 MP, jpegtran"*) ;;
    "24 MP, bevel 100") against="$(ratio "$(seconds "$n")" "$(seconds "$(number "24 MP, jpegtran -copy all")")") x jpegtran (goal 0.5)" ;;
    "24 MP, "*) against="$(ratio "$(seconds "$n")" "$(seconds "$(number "24 MP, bevel 100")")") x the bevel (goal 1.2, shadow 1.3)" ;;
    "16384 x 16385, jpegtran"*) ;;
    "16384"*) against="peak goal 64 MB" ;;
    esac
    # jpegtran's batch peaks in its 64 processes, which GNU time does not see.
    printf '%-42s %8s %8s  %s\n' "$name" "$(seconds "$n")" "$(peak "$n")" "$against"
done
