#!/bin/sh
# Times border3d-cli against libjpeg-turbo's own tools on the same JPEGs, alternately: the floor is djpeg decoding to
# /dev/null. One 6000 x 4000 JPEG into BMP (new and replacing an old output) and into JPEG at quality 92 (against
# djpeg | cjpeg), batches of 64 and 256 pictures 1920 x 1080 at 16 jobs (against 16 djpeg at a time, and the disk's
# time to store the outputs), and one 50000 x 50000 JPEG into BMP with its peak memory. Prints medians, peak memory
# and the ratios to the floor.
# Usage: bench/strips_vs_djpeg.sh [BUILD_DIR] [RUNS]
set -eu
BUILD=${1:-$(dirname "$0")/../build}
RUNS=${2:-7}
CLI="$BUILD/border3d-cli"
MAKE="$BUILD/bench/make_huge_jpeg"
if ! command -v djpeg >/dev/null || ! command -v convert >/dev/null || [ ! -x /usr/bin/time ]; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "needs: apt-get install libjpeg-turbo-progs imagemagick time" >&2
        exit 1
    fi
    apt-get install -y -q libjpeg-turbo-progs imagemagick time >/dev/null
fi
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

echo "Making test pictures in $WORK ..."
# Photo-like detail (ImageMagick's plasma), which decodes as slowly as a camera's pictures.
convert -size 6000x4000 plasma:fractal -quality 90 "$WORK/big.jpg"
convert -size 1920x1080 plasma:fractal -quality 90 "$WORK/hd.jpg"

. "$(dirname "$0")/timing.sh"
# The median seconds and the peak megabytes of the runs measured into a file of $WORK.
median() { cut -d' ' -f1 "$WORK/$1" | middle; }
peak() { echo $(($(cut -d' ' -f2 "$WORK/$1" | sort -n | tail -1) / 1024)); }
ratio() { echo "$1 $2" | awk '{ printf "%.2f", $1 / $2 }'; }
row() { printf "  %-34s %7s s  %5s MB  %5s x floor\n" "$1" "$(median "$2")" "$(peak "$2")" "$(ratio "$(median "$2")" "$3")"; }

for f in floor djpeg-bmp cli cli-over pipe cli-jpeg; do : >"$WORK/$f"; done
for i in $(seq 1 "$RUNS"); do
    fresh
    measure djpeg -outfile /dev/null "$WORK/big.jpg" >>"$WORK/floor"
    measure djpeg -bmp -outfile "$WORK/out/d.bmp" "$WORK/big.jpg" >>"$WORK/djpeg-bmp"
    measure "$CLI" -s 100 -o "$WORK/out/cli.bmp" "$WORK/big.jpg" >>"$WORK/cli"
    measure "$CLI" -s 100 -o "$WORK/out/cli.bmp" "$WORK/big.jpg" >>"$WORK/cli-over"
    measure sh -c "djpeg '$WORK/big.jpg' | cjpeg -quality 92 >'$WORK/out/d.jpg'" >>"$WORK/pipe"
    measure "$CLI" -s 100 -o "$WORK/out/cli.jpg" "$WORK/big.jpg" >>"$WORK/cli-jpeg"
done
floor=$(median floor)
echo "6000 x 4000 JPEG, bevel 100, median of $RUNS:"
row "floor: djpeg to /dev/null" floor "$floor"
row "djpeg -bmp" djpeg-bmp "$floor"
row "border3d-cli -> BMP" cli "$floor"
row "border3d-cli -> BMP, replacing" cli-over "$floor"
echo "  replacing against writing new: $(ratio "$(median cli-over)" "$(median cli)") x"
row "djpeg | cjpeg -quality 92" pipe "$floor"
row "border3d-cli -> JPEG 92" cli-jpeg "$floor"
echo "  border3d-cli -> JPEG 92 against the pipe: $(ratio "$(median cli-jpeg)" "$(median pipe)")"

# batch N: N copies of the HD picture at 16 jobs; the disk's own time to store the outputs (copied and synced) is what
# replacing them must wait for at least.
batch() {
    mkdir "$WORK/hd"
    for i in $(seq 1 "$1"); do cp "$WORK/hd.jpg" "$WORK/hd/p$i.jpg"; done
    for f in batch-floor batch-djpeg-bmp batch batch-over disk; do : >"$WORK/$f"; done
    for i in $(seq 1 "$RUNS"); do
        fresh
        measure sh -c "ls '$WORK'/hd/*.jpg | xargs -P 16 -I{} djpeg -outfile /dev/null {}" >>"$WORK/batch-floor"
        measure sh -c "cd '$WORK/hd' && ls *.jpg | xargs -P 16 -I{} djpeg -bmp -outfile '$WORK/out/{}.bmp' {}" \
            >>"$WORK/batch-djpeg-bmp"
        fresh
        measure "$CLI" -q -j 16 -f bmp -d "$WORK/out" "$WORK"/hd/*.jpg >>"$WORK/batch"
        measure "$CLI" -q -j 16 -f bmp -d "$WORK/out" "$WORK"/hd/*.jpg >>"$WORK/batch-over"
        sync
        measure sh -c "cp -r '$WORK/out' '$WORK/copy' && sync -f '$WORK/copy'" >>"$WORK/disk"
        rm -rf "$WORK/copy"
    done
    floor=$(median batch-floor)
    echo "$1 pictures 1920 x 1080 -> BMP at 16 jobs, median of $RUNS (pictures per second):"
    for f in batch-floor batch-djpeg-bmp batch batch-over disk; do
        printf "  %-16s %6s s  %5.0f/s  throughput %s x floor\n" "$f" "$(median $f)" \
            "$(echo "$(median $f)" | awk -v n="$1" '{ print n / $1 }')" "$(ratio "$floor" "$(median $f)")"
    done
    echo "  replacing against writing new: $(ratio "$(median batch-over)" "$(median batch)") x"
    rm -rf "$WORK/hd"
}
# The issue's batch, where the tool's start is a tenth of the run, and a longer one that shows the steady rate.
batch 64
batch 256

echo "50000 x 50000 JPEG (2.5 gigapixels) -> BMP, once:"
fresh
"$MAKE" 50000 50000 "$WORK/huge.jpg"
printf "  floor: djpeg to /dev/null          %s\n" "$(measure djpeg -outfile /dev/null "$WORK/huge.jpg")"
printf "  border3d-cli (seconds, peak KB)    %s\n" "$(measure "$CLI" -s 100 -o "$WORK/out/huge.bmp" "$WORK/huge.jpg")"
ls -l "$WORK/out/huge.bmp" | awk '{ printf "  output: %.1f GB\n", $5 / 1e9 }'
