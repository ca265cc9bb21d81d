# Sourced by the project's bash scripts (tests, release, CI) for what several
# of them need:
#   architectures FIELD...  each row of cmake/architectures.cmake, checked:
#                           the fields named, parted by tabs, a row a line
#   missing TOOL...         the tools that are not on PATH, a line each
#   without DIR PATTERN...  fills DIR with links to every command of the
#                           system's folders but those matching a pattern:
#                           a PATH without those tools
#   absent LIST PREFIX      the lines of the file LIST (installed.txt: what
#                           an install holds) that, PREFIX before them, are
#                           not among the paths on standard input
# and holds
#   optional_tools          the tools whose tests a machine may skip, as the
#                           README says; every other test runs on a new one
# shellcheck shell=bash
# shellcheck disable=SC2034  # for the scripts that source this
optional_tools=(lintian hardening-check)
elapsed_top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

architectures() {
  local table
  table=$(cmake -P "$elapsed_top/cmake/architectures.cmake") || return 1
  # The table's first line names its fields.
  awk -F '\t' -v want="$*" '
    NR == 1 {
      for (i = 1; i <= NF; i++) col[$i] = i
      n = split(want, w, " ")
      for (j = 1; j <= n; j++)
        if (!(w[j] in col)) { print "architectures.cmake has no field " w[j] > "/dev/stderr"; exit 1 }
      next
    }
    { line = $col[w[1]]; for (j = 2; j <= n; j++) line = line "\t" $col[w[j]]; print line }' <<<"$table"
}

missing() {
  local tool
  for tool in "$@"; do command -v "$tool" >/dev/null 2>&1 || echo "$tool"; done
}

without() {
  local dir=$1 d f name pat
  shift
  mkdir -p "$dir"
  for d in /usr/local/sbin /usr/local/bin /usr/sbin /usr/bin /sbin /bin; do
    for f in "$d"/*; do
      name=${f##*/}
      [ -e "$dir/$name" ] && continue
      for pat in "$@"; do
        # shellcheck disable=SC2254  # the patterns are globs on purpose
        case $name in $pat) continue 2 ;; esac
      done
      ln -s "$f" "$dir/$name"
    done
  done
}

absent() {
  awk -v prefix="$2" 'NR == FNR { have[$0]; next } !((prefix $0) in have)' - "$1"
}
