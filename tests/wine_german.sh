#!/usr/bin/env bash
# The reason for an error reads right on a non-English Windows: the Windows
# program in a real wine console (tmux) in German, its standard output on a
# full disk. The pane must show wine's German "Datenträger voll.".
# Usage: wine_german.sh PROGRAM.exe (in the wine that WINEPREFIX names)
set -euo pipefail
# shellcheck source=tests/pane.sh
. "$(dirname "$0")/pane.sh"

# A German UTF-8 locale of the test's own, so that nothing of the system
# changes; its sources come with Debian's package locales.
if [ ! -e /usr/share/i18n/locales/de_DE ]; then
  echo "skipped: not installed: locales"
  exit 77
fi
mkdir "$work/locale"
localedef -i de_DE -f UTF-8 "$work/locale/de_DE.UTF-8" 2>/dev/null ||
  [ -d "$work/locale/de_DE.UTF-8" ] || { echo "localedef made no de_DE.UTF-8"; exit 1; }
pane "printf '17:30\\n' | LOCPATH='$work/locale' LC_ALL=de_DE.UTF-8 '$wine' '$1' >/dev/full
  echo \"status=\$?\"; sleep 600"
shows "status="
screen=$(screen)
echo "$screen" | grep -v '^$'
grep -qxF 'elapsed: write error: Datenträger voll.' <<<"$screen" || { echo "no German reason"; exit 1; }
grep -qx 'status=1' <<<"$screen"
