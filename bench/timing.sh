# Shared by the bench scripts: sourced, not run; expects WORK to be a scratch folder.

# Prints "seconds peak-kilobytes" of one command; GNU time's own clock counts only hundredths.
measure() {
    start=$(date +%s%N)
    /usr/bin/time -f "%M" -o "$WORK/time" "$@" >/dev/null 2>&1
    echo "$((($(date +%s%N) - start) / 1000000)) $(cat "$WORK/time")" | awk '{ printf "%.3f %s\n", $1 / 1000, $2 }'
}
# The middle of the numbers on standard input.
middle() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
fresh() { rm -rf "$WORK/out" && mkdir "$WORK/out"; }
