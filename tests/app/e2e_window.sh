#!/bin/sh
# Runs e2e_window.py: the window driven through its accessibility tree, under Xvfb and a D-Bus session of its own
# with the accessibility bus in it. Skips (77) where the accessibility bus cannot start here; any other trouble fails.
# Usage: e2e_window.sh WINDOW BATCH_TOOL
set -u
here=$(cd "$(dirname "$0")" && pwd)
skip() {
    echo "e2e_window: SKIP: $*" >&2
    exit 77
}
# Debian's Python, where python3-pyatspi is: a python3 earlier in PATH (pyenv, a venv) has not got it.
python=
for candidate in /usr/bin/python3 python3; do
    if "$candidate" -c 'import pyatspi' 2>/dev/null; then
        python=$candidate
        break
    fi
done
[ -n "$python" ] || skip "no python3 with pyatspi (python3-pyatspi)"
for tool in xvfb-run dbus-run-session /usr/libexec/at-spi-bus-launcher; do
    command -v "$tool" >/dev/null || skip "$tool is missing (xvfb, dbus-daemon, at-spi2-core)"
done
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
mkdir "$work/home"
# Settings, presets and the accessibility bus's files apart from the user's.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM
# The accessibility bus answers, or the test cannot run here.
probe='import pyatspi, sys; pyatspi.Registry.getDesktop(0).childCount; sys.exit(0)'
timeout 300 xvfb-run -a -s "-screen 0 1280x900x24" dbus-run-session -- sh -c '
    if ! timeout 20 "$1" -c "$2" >"$3/probe.log" 2>&1; then
        cat "$3/probe.log" >&2
        exit 77
    fi
    exec "$1" "$4/e2e_window.py" "$5" "$6" "$3"
' e2e "$python" "$probe" "$work" "$here" "$1" "$2"
status=$?
[ "$status" -eq 77 ] && skip "the accessibility bus (at-spi2-core) does not start here"
exit "$status"
