# Shared by the scripts: installs missing Debian packages and builds. Sourced, not run; expects PACKAGES to be set
# by the caller.

set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD="$ROOT/build"

missing=""
for package in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $package"
    fi
done
if [ -n "$missing" ]; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing packages:$missing" >&2
        echo "Install them with:  sudo apt-get update && sudo apt-get install -y$missing" >&2
        exit 1
    fi
    echo "Installing:$missing"
    apt-get update -q
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q $missing
fi

# build DIR [CMAKE_ARGUMENTS...]: configures and builds the project in DIR on all cores; only BUILD_TARGET when
# that is set.
build() {
    dir=$1
    shift
    generator="Unix Makefiles"
    command -v ninja >/dev/null 2>&1 && generator=Ninja
    # A build folder made by the other generator cannot be reused.
    if [ -f "$dir/CMakeCache.txt" ] && ! grep -q "CMAKE_GENERATOR:INTERNAL=$generator\$" "$dir/CMakeCache.txt"; then
        rm -rf "$dir"
    fi
    cmake -S "$ROOT" -B "$dir" -G "$generator" "$@"
    cmake --build "$dir" --parallel "$(nproc)" ${BUILD_TARGET:+--target "$BUILD_TARGET"}
}

# The release build without libjpeg-turbo's internals (jpeg/internals.h).
PLAIN_BUILD="$ROOT/build-plain"

# The sanitizer and fuzzing build: clang with AddressSanitizer, UndefinedBehaviorSanitizer and libFuzzer.
SANITIZE_BUILD="$ROOT/build-sanitize"
build_sanitized() {
    CC=clang CXX=clang++ build "$SANITIZE_BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBORDER3D_SANITIZE=ON \
        -DBORDER3D_FUZZ=ON
}
