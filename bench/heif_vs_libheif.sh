#!/bin/sh
# Times border3d-cli against libheif's own tools on one 12-megapixel HEIC, alternately in one run: framed into HEIC
# against heif-convert to Y4M (its fastest output) then heif-enc at the same quality, and into JPEG against
# heif-convert to JPEG at the same quality. Prints medians, peak memory, the ratios, and the tool's peak against the
# decoded picture (4 bytes a pixel).
# Usage: bench/heif_vs_libheif.sh [BUILD_DIR] [RUNS] [PHOTO]
set -eu
BUILD=${1:-$(dirname "$0")/../build}
RUNS=${2:-5}
PHOTO=${3:-/usr/share/wallpapers/Volna/contents/images/5120x2880.jpg}
CLI="$BUILD/border3d-cli"
for tool in heif-convert heif-enc /usr/bin/convert /usr/bin/time; do
    if ! command -v "$tool" >/dev/null; then
        echo "needs: apt-get install libheif-examples imagemagick time" >&2
        exit 1
    fi
done
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

echo "Making a 4000 x 3000 HEIC from $PHOTO in $WORK ..."
/usr/bin/convert "$PHOTO" -resize 4000x3000^ -gravity center -extent 4000x3000 -quality 95 "$WORK/photo.jpg"
heif-enc -q 65 -o "$WORK/photo.heic" "$WORK/photo.jpg" >/dev/null

. "$(dirname "$0")/timing.sh"
median() { cut -d' ' -f1 "$WORK/$1" | middle; }
peak() { echo $(($(cut -d' ' -f2 "$WORK/$1" | sort -n | tail -1) / 1024)); }
ratio() { echo "$1 $2" | awk '{ printf "%.2f", $1 / $2 }'; }
row() { printf "  %-44s %7s s  %5s MB\n" "$1" "$(median "$2")" "$(peak "$2")"; }

for f in heif cli-heic jpeg cli-jpeg; do : >"$WORK/$f"; done
for i in $(seq 1 "$RUNS"); do
    fresh
    measure sh -c "heif-convert --quiet '$WORK/photo.heic' '$WORK/out/p.y4m' && heif-enc -q 65 -o '$WORK/out/p.heic' \
'$WORK/out/p.y4m'" >>"$WORK/heif"
    measure "$CLI" -s 40 --quality 65 -o "$WORK/out/cli.heic" "$WORK/photo.heic" >>"$WORK/cli-heic"
    measure heif-convert --quiet -q 92 "$WORK/photo.heic" "$WORK/out/p.jpg" >>"$WORK/jpeg"
    measure "$CLI" -s 40 --quality 92 -o "$WORK/out/cli.jpg" "$WORK/photo.heic" >>"$WORK/cli-jpeg"
done
echo "4000 x 3000 HEIC, bevel 40, median of $RUNS:"
row "heif-convert to Y4M, heif-enc -q 65" heif
row "border3d-cli -> HEIC 65" cli-heic
echo "  against heif-convert and heif-enc: $(ratio "$(median cli-heic)" "$(median heif)") x"
echo "  peak against the decoded picture (46 MB): $(ratio "$(peak cli-heic)" 46) x"
row "heif-convert -q 92 to JPEG" jpeg
row "border3d-cli -> JPEG 92" cli-jpeg
echo "  against heif-convert: $(ratio "$(median cli-jpeg)" "$(median jpeg)") x"
