#!/bin/sh
# Makes the source package, which holds what git tracks: without git and
# the checkout's work tree that is a skip (exit 77), but a failure under
# the test command, which brings git.
if ! git rev-parse --git-dir >/dev/null 2>&1; then
    why="the source package needs git and the checkout's git work tree"
    if [ -n "${WINTITLES_REQUIRE_ALL:-}" ]; then
        echo "$why, though the test command brings it"
        exit 1
    fi
    echo "skipped: $why"
    exit 77
fi
exec "$@"
