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
here=$(cd "$(dirname "$0")" && pwd)
prefix=$work/prefix

rm -rf "$work"
mkdir -p "$work"
cp -a "$WINEPREFIX" "$prefix"
WINEPREFIX=$prefix
export WINEPREFIX
server=$("$here/../../harness/wineloader" server)
trap '"$server" -k 2>/dev/null || true; "$server" -w 2>/dev/null || true; rm -rf "$work"' EXIT
"$server" -p
"$here/../../harness/winerun" wineboot </dev/null >/dev/null 2>&1 || true
status=0
"$here/../../harness/winerun" "$@" --gtest_filter=-AfterRestart.* || status=$?
"$here/../../harness/winerun" wineboot -r </dev/null >/dev/null 2>&1 || true
CLEAN_AFTER_RESTART=1 "$here/../../harness/winerun" "$@" --gtest_filter=AfterRestart.* || status=$?
exit $status
