#!/usr/bin/env bash
# What the docs quote of the program is what the built program prints: the
# README's session and the manual page's examples, run through it, and every
# message, prompt and result line that a doc quotes, looked up in its output.
# A doc that still shows old words fails the test, named with its line.
# Usage: quotes.sh PROGRAM SOURCE_DIR
set -euo pipefail
program=$1 src=$2
docs=(README.md elapsed.1 cmake/windows-readme.txt)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
stale() { echo "$1: $2"; failures=$((failures + 1)); }

# All the program says: sets, both format errors, the length error, a clear,
# the 12-hour rule and a night shift, then its failures on stderr.
every=$(printf '%s\n' 17:30 9:15 1:30 9.00 9:00 9.30 1234567 30:00 22:00 6:00 22:00 c q |
        "$program")
said=$("$program" </dev/null 2>&1 >/dev/full || true)
shown=$(printf '%s\n%s\n' "$every" "$said")
# A message that no session can reach (the total's range takes some 10^11
# sets) is looked up in the program itself.
prints() {
  grep -qxF -- "$1" <<<"$shown" && return 0
  [[ $1 == "elapsed: "* ]] && grep -qaF -- "${1#elapsed: }" "$program"
}

# Roff's escapes as the page shows them.
plain() { sed -e "s/\\\\(aq/'/g; s/\\\\-/-/g; s/\\\\e/\\\\/g; s/\\\\&//g"; }

# A session as a doc shows it, typed lines and all, from line START of DOC:
# the typed lines (each after a prompt) are fed to the program, and what is
# left must stand, line for line, in what it prints.
session() {
  local doc=$1 start=$2 block=$3 typed=() expect=() line after=0 got want
  while IFS= read -r line; do
    if [ $after = 1 ]; then typed+=("$line"); after=0; continue; fi
    expect+=("$line")
    [[ $line == *"quit the program." ]] && after=1
  done <<<"$block"
  got=$(printf '%s\n' "${typed[@]}" | "$program")
  want=$(printf '%s\n' "${expect[@]}")
  if [[ $got != *"$want"* ]]; then
    stale "$doc:$start" "its session is not what the program shows for ${typed[*]}:"
    diff <(echo "$want") <(echo "$got") | sed 's/^/    /' || true
  fi
}

# Shell lines as the manual shows them ("$ command", then what it prints),
# run in a scratch folder with the program first on the PATH.
commands() {
  local doc=$1 start=$2 block=$3 line script="" want=() got
  mkdir -p "$work/bin" "$work/run"
  ln -sf "$(cd "$(dirname "$program")" && pwd)/$(basename "$program")" "$work/bin/elapsed"
  while IFS= read -r line; do
    if [[ $line == '$ '* ]]; then script+="${line#\$ }"$'\n'; else want+=("$line"); fi
  done <<<"$block"
  got=$(cd "$work/run" && PATH="$work/bin:$PATH" bash -e -o pipefail -c "$script" 2>&1) ||
    got+=" (status $?)"
  [ "$got" = "$(printf '%s\n' "${want[@]}")" ] ||
    stale "$doc:$start" "its example does not print what it shows: $got"
}

# A quoted text that reads as one of the program's lines: a message on
# stderr, a set header, or a sentence of three words or more.
output_like() { grep -qE '^(elapsed: |Set [0-9]+$|[A-Z][a-z]* [^ ]+ [^ ]+)' <<<"$1"; }
quoted() {
  local doc=$1 n=$2 text=$3
  output_like "$text" || return 0
  prints "$text" || stale "$doc:$n" "quotes \"$text\", which the program does not print"
}

for doc in "${docs[@]}"; do
  path=$src/$doc
  [ -f "$path" ] || { stale "$doc" "missing"; continue; }
  n=0 block="" start=0 fenced=0
  while IFS= read -r line; do
    n=$((n + 1))
    case $doc in
      *.md)
        if [ "$line" = '```' ]; then
          if [ $fenced = 1 ]; then session "$doc" "$start" "${block%$'\n'}"; fenced=0
          else fenced=1 start=$((n + 1)) block=""; fi
          continue
        fi
        [ $fenced = 0 ] || { block+="$line"$'\n'; continue; } ;;
      *.1)
        line=$(plain <<<"$line")
        case $line in
          .nf) fenced=1 start=$((n + 1)) block=""; continue ;;
          .fi) if [[ $block == '$ '* ]]; then commands "$doc" "$start" "${block%$'\n'}"
               else session "$doc" "$start" "${block%$'\n'}"; fi
               fenced=0; continue ;;
        esac
        [ $fenced = 0 ] || { [[ $line == .* ]] || block+="$line"$'\n'; continue; }
        # Bold quotes: .B "text", .BR "text" ,
        [[ $line =~ ^\.B[IR]?\ \"([^\"]*)\" ]] && quoted "$doc" $n "${BASH_REMATCH[1]}"
        continue ;;
    esac
    # Prose: each text in double quotes.
    rest=$line
    while [[ $rest =~ \"([^\"]*)\"(.*) ]]; do
      quoted "$doc" $n "${BASH_REMATCH[1]}"
      rest=${BASH_REMATCH[2]}
    done
  done <"$path"
done

[ $failures = 0 ] || { echo "$failures quotes the program no longer prints"; exit 1; }
echo "every session, example and message that ${docs[*]} quote is what $(basename "$program") prints"
