#!/usr/bin/env bash
# Starts or stops wine for the Windows tests: wine_fixture.sh start|stop
# (WINEPREFIX names the prefix). The wineserver and the services that the
# first wine program starts are daemons: were they started by a test, they
# would hold its output pipes open and ctest would wait for them. So they are
# started here, holding nothing but /dev/null and a file for what they say,
# shown where they fail, and stopped at the end.
set -eu
case $1 in
start)
  mkdir -p "$WINEPREFIX"
  said=$WINEPREFIX/start.log
  if ! { wineserver -p && sh "$(dirname "$0")/wine.sh" wineboot -i; } </dev/null >"$said" 2>&1; then
    echo "wine did not start in $WINEPREFIX:"
    cat "$said"
    exit 1
  fi
  echo "wine ready in $WINEPREFIX"
  ;;
stop)
  # The wineserver ends once every wine process of the prefix has; it must
  # within the patience of a launched program (wine's services take long to
  # end on a busy machine with two cores).
  patience=${ELAPSED_PATIENCE:?ELAPSED_PATIENCE is not set}
  wineserver -k </dev/null >/dev/null 2>&1 || true
  if ! timeout "$patience" wineserver -w </dev/null >/dev/null 2>&1; then
    echo "wine of $WINEPREFIX still running $patience s after it was told to stop"
    exit 1
  fi
  echo "wine stopped"
  ;;
esac
