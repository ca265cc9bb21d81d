#!/usr/bin/env bash
# What each doc says an entry may hold is what the built program takes: every
# example of an entry that a doc lists, with its meaning ("17 hours 30
# minutes", "45 minutes", "rejected"), is typed as an ending time, with an
# empty starting time, and must give those hours or be rejected. A doc
# whose examples no longer hold, or that lists none, fails the test, named
# with its line.
# Usage: rules.sh PROGRAM SOURCE_DIR
#   elapsed.1                 the .TP list of its INPUT section: .B ENTRY
#                             (or "(empty line)"), then its meaning
#   cmake/windows-readme.txt  lines indented by six spaces: ENTRY, then two
#                             spaces or more, then its meaning
set -euo pipefail
program=$1 src=$2
failures=0
stale() { echo "$1: $2"; failures=$((failures + 1)); }
rejection='Format error for ending time, please reenter.'

# One example, ENTRY with MEANING, from line N of DOC.
example() {
  local doc=$1 n=$2 entry=$3 meaning=$4 hours=0 minutes=0 want shown
  meaning=${meaning,,}
  if [[ $meaning == rejected* ]]; then
    shown=$(printf '%s\n' "$entry" | "$program")
    [[ $shown == *"$rejection"* && $shown != *", running total is "* ]] ||
      stale "$doc:$n" "says '$entry' is rejected, and the program takes it"
    rejected=$((rejected + 1))
    return
  fi
  if [[ ! $meaning =~ ^(([0-9]+)\ hours?)?,?\ ?(([0-9]+)\ minutes?)? ]] || [ -z "${BASH_REMATCH[0]}" ]; then
    stale "$doc:$n" "gives '$entry' a meaning that is no hours, minutes or rejection: $meaning"
    return
  fi
  hours=${BASH_REMATCH[2]:-0} minutes=${BASH_REMATCH[4]:-0}
  want=$(awk -v h="$hours" -v m="$minutes" 'BEGIN { printf "%.3f", (h * 60 + m) / 60 }')
  shown=$(printf '%s\n\n' "$entry" | "$program")
  [[ $shown == *": $want, running total is $want"* ]] ||
    stale "$doc:$n" "says '$entry' is $hours hours $minutes minutes ($want), which the program does not show: $(grep -E ", running total is |error" <<<"$shown" | tr '\n' ' ')"
  accepted=$((accepted + 1))
}

# Every doc lists accepted and rejected entries both.
checked() {
  if [ "$accepted" -eq 0 ] || [ "$rejected" -eq 0 ]; then
    stale "$1" "lists $accepted accepted and $rejected rejected entries: it needs both"
  fi
}

# The manual page: its INPUT section's tagged paragraphs.
doc=elapsed.1 n=0 input=0 tagged=0 entry="" at=0 accepted=0 rejected=0
while IFS= read -r line; do
  n=$((n + 1))
  case $line in
    .SH\ INPUT) input=1; continue ;;
    .SH*) input=0; continue ;;
  esac
  [ $input = 1 ] || continue
  line=${line//\\-/-}
  line=${line//\\&/}
  case $tagged in
    0) [[ $line == .TP* ]] && tagged=1 ;;
    1) if [ "$line" = "(empty line)" ]; then entry=""
       elif [[ $line =~ ^\.B\ \"?([^\"]*)\"?$ ]]; then entry=${BASH_REMATCH[1]}
       else stale "$doc:$n" "tags a paragraph with no entry: $line"; tagged=0; continue
       fi
       at=$n tagged=2 ;;
    2) example "$doc" "$at" "$entry" "$line"; tagged=0 ;;
  esac
done <"$src/$doc"
checked "$doc"

# The Windows README: its indented list.
doc=cmake/windows-readme.txt n=0 accepted=0 rejected=0
while IFS= read -r line; do
  n=$((n + 1))
  [[ $line =~ ^\ {6}([^ ]+)\ {2,}(.*)$ ]] && example "$doc" "$n" "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}"
done <"$src/$doc"
checked "$doc"

[ $failures = 0 ] || { echo "$failures places where a doc's rules are not the program's"; exit 1; }
echo "every entry that elapsed.1 and cmake/windows-readme.txt list means what they say to $(basename "$program")"
