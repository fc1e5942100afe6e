# Sourced by the tests that drive a window under Wine. start_display starts
# Xvfb on the first free display from QUENDRA_FIRST_DISPLAY (50) on, exports
# DISPLAY and leaves the server's process id in xvfb_pid, which the caller
# stops; it returns 1 when no display could be had.
xvfb_pid=

start_display() {
    local n
    for n in $(seq "${QUENDRA_FIRST_DISPLAY:-50}" $((${QUENDRA_FIRST_DISPLAY:-50} + 30))); do
        [ -e "/tmp/.X$n-lock" ] && continue
        Xvfb ":$n" -screen 0 800x600x24 -nolisten tcp >/dev/null 2>&1 &
        xvfb_pid=$!
        for _ in $(seq 50); do
            [ -e "/tmp/.X11-unix/X$n" ] && { export DISPLAY=":$n"; return 0; }
            kill -0 "$xvfb_pid" 2>/dev/null || break
            sleep 0.1
        done
        kill "$xvfb_pid" 2>/dev/null
        xvfb_pid=
    done
    return 1
}
