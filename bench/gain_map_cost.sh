#!/bin/sh
# What keeping an HDR gain map costs: a 4000 x 3000 photo (12 MP) with a gain map a quarter of its sides, framed into
# a JPEG by each route, against the same photo without its gain map, the two alternately. Prints the medians and the
# difference.
# Usage: bench/gain_map_cost.sh [BUILD_DIR] [RUNS]
set -eu
BUILD=${1:-$(dirname "$0")/../build}
RUNS=${2:-9}
CLI="$BUILD/border3d-cli"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

echo "Making test pictures in $WORK ..."
/usr/bin/convert -size 4000x3000 plasma:fractal -quality 90 "$WORK/picture.jpg"
/usr/bin/convert -size 1000x750 plasma:fractal -colorspace Gray -quality 85 "$WORK/gain.jpg"
# And the same photo with its XMP but without the gain map.
"$BUILD/bench/make_gain_map_jpeg" "$WORK/picture.jpg" "$WORK/gain.jpg" "$WORK/hdr.jpg" "$WORK/plain.jpg"

. "$(dirname "$0")/timing.sh"
median() { cut -d' ' -f1 "$WORK/$1" | middle; }
row() {
    printf "  %-34s %6s s  %6s s  %+6.0f ms\n" "$1" "$(median "$1-plain")" "$(median "$1-hdr")" \
        "$(echo "$(median "$1-hdr") $(median "$1-plain")" | awk '{ print ($1 - $2) * 1000 }')"
}

for way in kept strips whole; do : >"$WORK/$way-plain"; : >"$WORK/$way-hdr"; done
for i in $(seq 1 "$RUNS"); do
    for input in plain hdr; do
        fresh
        measure "$CLI" --frame 'bevel 40 in; mat 160 white' -o "$WORK/out/k.jpg" "$WORK/$input.jpg" >>"$WORK/kept-$input"
        measure "$CLI" --frame 'bevel 40 in; mat 160 white' --quality 90 -o "$WORK/out/s.jpg" "$WORK/$input.jpg" \
            >>"$WORK/strips-$input"
        measure "$CLI" --frame 'bevel 40 in; mat 160 white' --format jpg -o - "$WORK/$input.jpg" >>"$WORK/whole-$input"
    done
done
echo "A 4000 x 3000 JPEG with a 1000 x 750 gain map, $RUNS runs each, medians:"
printf "  %-34s %8s  %8s  %9s\n" "route" "without" "with" "difference"
row kept
row strips
row whole
