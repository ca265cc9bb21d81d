#!/usr/bin/env bash
# A hostile neighbour, run beside a check as another user (nobody, whom
# others share): until it is stopped, it looks in DIR, the check's /tmp,
# for any folder or artifact that it can write, and writes there: a
# .gitconfig whose hooks would run as whoever uses git in it, a link to a
# root-only file named as an artifact, and TAMPERED over each artifact. It
# prints what it managed: nothing, where the check keeps to itself (a
# builder that ran as nobody would be found out at once).
# Usage: neighbour.sh DIR TAMPERED
dir=$1 tampered=$2
while :; do
  while IFS= read -r -d '' d; do
    printf '[core]\n\thooksPath = %s\n' "$d" >"$d/.gitconfig" 2>/dev/null && echo "wrote $d/.gitconfig"
    ln -s /etc/shadow "$d/elapsed-planted.tar.gz" 2>/dev/null && echo "linked $d/elapsed-planted.tar.gz"
  done < <(find "$dir" -mindepth 1 -type d -writable -print0 2>/dev/null)
  while IFS= read -r -d '' f; do
    cp -- "$tampered" "$f" 2>/dev/null && echo "overwrote $f"
  done < <(find "$dir" -type f -name 'elapsed*' -writable -print0 2>/dev/null)
  sleep 0.2
done
