#!/bin/sh
# Runs a window test program (the rest of the command line) on the X display that
# scripts/test-windows started for them, VELTRANO_TEST_DISPLAY; without one the programs have
# no display and their window cases skip.
if [ -n "${VELTRANO_TEST_DISPLAY:-}" ]; then
    export DISPLAY="$VELTRANO_TEST_DISPLAY"
else
    unset DISPLAY
fi
unset WAYLAND_DISPLAY
exec "$@"
