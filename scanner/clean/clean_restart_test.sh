#!/bin/sh
# Runs the clean tests in a throwaway copy of the prefix, restarts that copy and runs the checks
# of what the restart was to do.
#
#   clean_restart_test.sh WORKDIR PROGRAM [ARGS...]     (WINEPREFIX names the prefix to start from)
#
# The tests change win.ini, system.ini, c:\config.sys, c:\autoexec.bat, winstart.bat, the registry
# and the pending renames: in a copy of their own, run by a server of its own, nothing leaks into
# the cached prefix or other tests. First pass: every test but AfterRestart.*; then "wineboot -r"
# performs the pending renames and wininit.ini; second pass: AfterRestart.* with
# CLEAN_AFTER_RESTART=1. The copy is removed at the end.
set -eu
work=$1
shift
. "$(dirname "$0")/../../harness/prefix_copy.sh"
prefix_copy "$work"
prefix_start
status=0
"$winerun" "$@" --gtest_filter=-AfterRestart.* || status=$?
"$winerun" wineboot -r </dev/null >/dev/null 2>&1 || true
CLEAN_AFTER_RESTART=1 "$winerun" "$@" --gtest_filter=AfterRestart.* || status=$?
exit $status
