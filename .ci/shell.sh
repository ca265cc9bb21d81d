#!/usr/bin/env bash
# Every shell script of the tree, found by what it is (a name ending in .sh,
# or a first line that starts sh, bash or dash): clean under shellcheck; no
# shell held where shellcheck cannot read it (a heredoc, or a literal string
# handed to a shell that runs past its line or holds more than two
# commands); every disable with its reason on its line; and, under
# pipefail, no pipeline that ends in a reader that stops early. Names every
# fault it finds, by file and line, in one run.
# Usage: bash .ci/shell.sh   (reads the tracked files of the tree it is in)
set -euo pipefail
cd "$(dirname "$0")/.."

shebang='^#!(.*/)?(env[[:space:]]+)?(ba|da)?sh([[:space:]]|$)'
scripts=()
while IFS= read -r -d '' f; do
  if [ ! -f "$f" ] || [ -L "$f" ]; then continue; fi
  case $f in
    *.sh) scripts+=("$f") ;;
    *) first=""; IFS= read -r -n 128 first <"$f" || true
       [[ $first =~ $shebang ]] && scripts+=("$f") ;;
  esac
done < <(git ls-files -z)
[ ${#scripts[@]} -gt 0 ] || { echo "no shell script found"; exit 1; }
echo "${#scripts[@]} shell scripts: ${scripts[*]}"

failed=()
# Each finding's lines, under a heading; the check fails at the end.
found() {
  [ -n "$2" ] || return 0
  echo "$1:"
  printf '  %s\n' "${2//$'\n'/$'\n'  }"
  failed+=("$1")
}
# grep's matches in the scripts, comment lines left out.
code_matching() {
  { grep -nE "$@" "${scripts[@]}" || true; } | { grep -vE '^[^:]+:[0-9]+:[[:space:]]*#' || true; }
}

# What shellcheck finds, a line each, naming its file and line.
found "shellcheck's findings" "$(shellcheck -x -f gcc "${scripts[@]}" || true)"

# A heredoc, or a quoted string handed to a shell that goes on past its line
# (a backslash-escaped quote does not end it).
found "shell held in a heredoc or in a string that runs past its line" "$(code_matching \
  "(^|[^<])<<-?[[:space:]]*['\"]?[A-Za-z_]+|(^|[^a-z])(ba|da)?sh( -[a-z]+)* -[a-z]*c[[:space:]]+('[^']*|\"([^\"\\\\]|\\\\.)*\\\\?)$")"

# A one-line string handed to a shell, holding more than two commands.
many=""
literal="(^|[^a-z])(ba|da)?sh( -[a-z]+)* -[a-z]*c[[:space:]]+('([^']*)'|\"(([^\"\\\\]|\\\\.)*)\")"
while IFS= read -r hit; do
  [ -n "$hit" ] || continue
  [[ $hit =~ $literal ]] || continue
  text=${BASH_REMATCH[5]}${BASH_REMATCH[6]}
  text=${text//&&/;}
  text=${text//||/;}
  text=${text//[^;|]/}
  [ ${#text} -lt 2 ] || many+="$hit"$'\n'
done <<<"$(code_matching "$literal")"
found "strings handed to a shell that hold more than two commands" "${many%$'\n'}"

# Every disable says why, after it on its line; and none is of SC2016, the
# warning that a string holds shell.
directive='^[[:space:]]*#[[:space:]]*shellcheck[[:space:]]+disable='
found "disables without a reason on their line" "$(grep -nE "$directive" "${scripts[@]}" |
  grep -vE "${directive#^}[A-Z0-9,]+[[:space:]]+#[[:space:]]*[^[:space:]]" || true)"
found "disables of SC2016, for shell held in a string" \
  "$(grep -nE "${directive}([A-Z0-9]*,)*SC2016" "${scripts[@]}" || true)"

# Under pipefail a pipeline fails when its writer dies of SIGPIPE, which it
# does once a reader that stops early (grep -q, grep -m, head) has gone
# while it still writes: the failure depends on the machine's load.
stops_early() { grep -q found; }
early=$(set -o pipefail; { echo found; sleep 0.2; seq 100000; } | stops_early; echo $?)
[ "$early" = 141 ] || found "a reader that stops early did not fail its pipeline" "status $early"
mapfile -t strict < <(grep -lE 'set -[a-z]*o pipefail|-o pipefail' "${scripts[@]}")
if [ ${#strict[@]} -gt 0 ]; then
  scripts=("${strict[@]}")
  found "pipelines that end in a reader that stops early, under pipefail" "$(code_matching \
    '(^|[^|])\|[[:space:]]*(grep([[:space:]]+-[-a-zA-Z]+)*[[:space:]]+(-[a-zA-Z]*[qm]|--(quiet|silent|max-count))|head([[:space:]]|$))')"
fi

if [ ${#failed[@]} -gt 0 ]; then
  echo "shell: ${#failed[@]} kinds of fault: $(printf '%s; ' "${failed[@]}")"
  exit 1
fi
echo "shell: all clean under shellcheck, none held in a string or a heredoc, every disable with its reason, no pipeline ending in a reader that stops early"
