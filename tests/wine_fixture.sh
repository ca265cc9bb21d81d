#!/usr/bin/env bash
# Starts or stops wine for the Windows tests: wine_fixture.sh start|stop
# (WINEPREFIX names the prefix). The wineserver and the services that the
# first wine program starts are daemons: were they started by a test, they
# would hold its output pipes open and ctest would wait for them. So they are
# started here, holding nothing but /dev/null and a file for what they say,
# shown where they fail, and stopped at the end.
set -eu
# shellcheck source=tests/common.sh
. "$(dirname "$0")/common.sh"
case $1 in
start)
  mkdir -p "$WINEPREFIX"
  said=$WINEPREFIX/start.log
  if ! { wineserver -p && wine wineboot -i; } </dev/null >"$said" 2>&1; then
    echo "wine did not start in $WINEPREFIX:"
    cat "$said"
    exit 1
  fi
  echo "wine ready in $WINEPREFIX"
  ;;
stop)
  wineserver -k </dev/null >/dev/null 2>&1 || true
  wineserver -w </dev/null >/dev/null 2>&1 || true
  # Every wine process of this prefix must be gone, within 30 s.
  for _ in $(seq 300); do
    left=$(wine_left "$WINEPREFIX")
    [ -z "$left" ] && { echo "wine stopped"; exit 0; }
    sleep 0.1
  done
  echo "wine processes left: $left"
  exit 1
  ;;
esac
