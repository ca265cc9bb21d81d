#!/usr/bin/env bash
# A hostile neighbour, run beside a check as another user (nobody, whom
# others share): until it is stopped, it looks in DIR, the check's /tmp,
# for any folder or artifact that it can write, those it can list and those
# that other processes name in their command lines (their homes and
# scratch folders beside them too), and writes there: a .gitconfig whose
# hooks would run as whoever uses git in it, a link to a root-only file
# named as an artifact, and TAMPERED over each artifact. It prints what it
# managed: nothing, where the check keeps to itself (a builder that ran as
# nobody, or folders left open by the caller's umask, would be found out).
# Usage: neighbour.sh DIR TAMPERED
dir=$1 tampered=$2
# Every folder in DIR that it can write, a name a line.
writable() {
  local f arg p q
  find "$dir" -mindepth 1 -type d -writable 2>/dev/null
  for f in /proc/[0-9]*/cmdline; do
    while IFS= read -r -d '' arg; do
      [[ $arg == *"$dir/"* ]] || continue
      p=$dir/${arg#*"$dir/"}
      while [ ${#p} -gt ${#dir} ]; do
        for q in "$p" "$p/home" "$p/tmp"; do [ -d "$q" ] && [ -w "$q" ] && echo "$q"; done
        p=$(dirname -- "$p")
      done
    done <"$f" 2>/dev/null
  done
}
while :; do
  while IFS= read -r d; do
    printf '[core]\n\thooksPath = %s\n' "$d" >"$d/.gitconfig" 2>/dev/null && echo "wrote $d/.gitconfig"
    ln -s /etc/shadow "$d/elapsed-planted.tar.gz" 2>/dev/null && echo "linked $d/elapsed-planted.tar.gz"
    while IFS= read -r -d '' f; do
      cp -- "$tampered" "$f" 2>/dev/null && echo "overwrote $f"
    done < <(find "$d" -maxdepth 1 -type f -name 'elapsed*' -writable -print0 2>/dev/null)
  done < <(writable | sort -u)
  sleep 0.2
done
