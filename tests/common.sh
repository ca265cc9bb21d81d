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
#   fingerprint KEY         the fingerprint of the primary key of the
#                           armoured OpenPGP key in the file KEY, or nothing
#   git_plain ARG...        git with none of the system's, the user's or the
#                           caller's settings (GIT_*), and those of a clone's
#                           own that change bytes or run commands overridden
#   tree_of REPO COMMIT DIR the files of COMMIT into DIR, their bytes as the
#                           commit holds them: no filter, attribute or line
#                           end conversion of anyone's
#   real_root               true for root of the machine's own user
#                           namespace, who can take any ids
#   new_builder             (as real_root) sets builder_uid and builder_gid to
#                           ids that no account, group, subordinate range or
#                           process of this machine has (in a PID namespace,
#                           no process seen there: CI's and the failsafe's
#                           own), drawn at random from 2^30 ids: the identity
#                           of a run's builder, which no one else can take;
#                           and builder to the command that runs as it, with
#                           no groups
#   as_builder COMMAND...   runs COMMAND as that builder, in a PID namespace
#                           of its own: nothing it starts (gpg's agent, say)
#                           outlives it
#   as_nobody COMMAND...    runs COMMAND as nobody, whom other programs share:
#                           the tests' stand-in for another, hostile user
#   readme_block FILE PATTERN  the indented block of commands of the
#                           document FILE whose first line matches PATTERN,
#                           its indent taken away: a step as the README
#                           writes it, for a test to run word for word
#   running FILE            in a PID namespace: every process of it but its
#                           first, this shell and ps, "PID NAME" a line, into
#                           FILE (never in a $(...), whose subshell would be
#                           among them)
#   open_to_others PATH...  for each PATH (or, where it is not there yet, the
#                           folder it would be made in) that anyone but the
#                           caller could change, a line naming the first of
#                           it and the folders above it that is owned by
#                           another user than the caller or root, or is
#                           writable by a group or by all, and why (each
#                           named once); a sticky folder (as /tmp), where
#                           no one can move or replace another's entries,
#                           does not count, nor a group that is the
#                           caller's own (nor, in a user namespace, the
#                           owners that it does not map)
#   machine_hidden          in a mount namespace of the caller's: what the
#                           machine adds beyond the distribution's files,
#                           where compilers, linkers, CMake, perl and python
#                           look first (/usr/local, /opt), and its own rpm
#                           macros (/etc/rpm, /etc/rpmrc), made empty there
#   build_limits            raises this shell's limits on open files and file
#                           sizes as far as the system allows, and sets
#                           short_limit to why they are still too low for a
#                           release's build (empty where they are not): not
#                           in a $(...), whose raise would go with it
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

fingerprint() {
  local home
  home=$(mktemp -d)
  gpg --homedir "$home" --batch --with-colons --show-keys "$1" 2>/dev/null |
    awk -F: '$1 == "fpr" && !seen { print $10; seen = 1 }'
  rm -rf "$home"
}

git_plain() (
  local git_var
  for git_var in "${!GIT_@}"; do unset "$git_var"; done
  HOME=/nonexistent XDG_CONFIG_HOME=/nonexistent GIT_CONFIG_NOSYSTEM=1 GIT_ATTR_NOSYSTEM=1 \
    GIT_TERMINAL_PROMPT=0 exec git -c core.autocrlf=false -c core.eol=lf -c core.safecrlf=false \
    -c core.fsmonitor=false -c core.hooksPath=/dev/null -c core.attributesFile=/dev/null \
    -c core.untrackedCache=false "$@"
)

tree_of() {
  local repo=$1 commit=$2 dir=$3 meta path mode type sha
  mkdir -p "$dir"
  while IFS=$'\t' read -r -d '' meta path; do
    read -r mode type sha <<<"$meta"
    [ "$type" = blob ] || { echo "tree_of: $path is a $type, not a file" >&2; return 1; }
    mkdir -p "$dir/$(dirname -- "$path")"
    if [ "$mode" = 120000 ]; then
      ln -s -- "$(git_plain -C "$repo" cat-file blob "$sha")" "$dir/$path"
    else
      git_plain -C "$repo" cat-file blob "$sha" >"$dir/$path"
      [ "$mode" != 100755 ] || chmod +x "$dir/$path"
    fi
  done < <(git_plain -C "$repo" ls-tree -r -z --full-tree "$commit")
}

real_root() {
  [ "$(id -u)" -eq 0 ] && [ "$(cat /proc/self/uid_map)" = "$(printf '%10s %10s %10s' 0 0 4294967295)" ]
}

new_builder() {
  local id ranges
  ranges=$(cat /etc/subuid /etc/subgid 2>/dev/null || true)
  for _ in $(seq 100); do
    id=$(( (RANDOM << 15 | RANDOM) + 1073741824 ))
    getent passwd "$id" >/dev/null && continue
    getent group "$id" >/dev/null && continue
    awk -F: -v id="$id" '$2 <= id && id < $2 + $3 { found = 1 } END { exit !found }' <<<"$ranges" && continue
    grep -qx " *$id" <<<"$(ps -e -o uid=; ps -e -o gid=)" && continue
    builder_uid=$id builder_gid=$id
    builder=(setpriv --reuid="$id" --regid="$id" --clear-groups)
    return 0
  done
  echo "no free ids for a builder" >&2
  return 1
}

as_builder() {
  [ ${#builder[@]} -gt 0 ] || { echo "as_builder: no builder (new_builder first)" >&2; return 1; }
  unshare --pid --fork --kill-child --mount-proc -- "${builder[@]}" "$@"
}
builder=()

as_nobody() { setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"; }

open_to_others() {
  local path dir uid gid mode me mine why
  local -A told=()
  # (the caller's own group: the one of its name, as a user private group)
  me=$(id -u) mine=$(getent group "$(id -g)" | cut -d: -f1 || true)
  [ "$mine" = "$(getent passwd "$me" | cut -d: -f1 || true)" ] || mine=-
  # In a user namespace of its own, where only the caller is mapped, root's
  # folders (and everyone else's) show as the overflow id: the one who made
  # that namespace judged them outside it.
  local unmapped=-
  [ "$(cat /proc/self/uid_map)" = "$(printf '%10s %10s %10s' 0 0 4294967295)" ] ||
    unmapped=$(cat /proc/sys/kernel/overflowuid)
  for path in "$@"; do
    dir=$(realpath -m -- "$path")
    while [ ! -e "$dir" ]; do dir=$(dirname -- "$dir"); done
    why=""
    while :; do
      read -r uid gid mode <<<"$(stat -L -c '%u %g %a' -- "$dir")"
      if [ "$uid" != "$me" ] && [ "$uid" != 0 ] && [ "$uid" != "$unmapped" ]; then
        why="is owned by $(id -nu "$uid" 2>/dev/null || echo "uid $uid, which no account has")"
        break
      elif (( (8#$mode & 8#1000) == 0 )) && (( 8#$mode & 8#002 )); then
        why="is writable by all (mode $mode)"
        break
      elif (( (8#$mode & 8#1000) == 0 )) && (( 8#$mode & 8#020 )) && [ "$gid" != 0 ] &&
        [ "$(getent group "$gid" | cut -d: -f1 || true)" != "$mine" ]; then
        why="is writable by the group $(getent group "$gid" | cut -d: -f1 || true) (gid $gid)"
        break
      fi
      [ "$dir" != / ] || break
      dir=$(dirname -- "$dir")
    done
    [ -z "$why" ] || [ -n "${told[$dir]-}" ] || echo "$dir $why"
    told[$dir]=1
  done
}

machine_hidden() {
  local dir
  for dir in /usr/local /opt /etc/rpm; do
    [ ! -d "$dir" ] || mount -t tmpfs -o ro,mode=755 elapsed-none "$dir"
  done
  [ ! -f /etc/rpmrc ] || mount --bind /dev/null /etc/rpmrc
}

build_limits() {
  short_limit=""
  ulimit -S -n "$(ulimit -H -n)" 2>/dev/null || true
  ulimit -S -f "$(ulimit -H -f)" 2>/dev/null || true
  if [ "$(ulimit -n)" != unlimited ] && [ "$(ulimit -n)" -lt 1024 ]; then
    short_limit="only $(ulimit -n) open files are allowed (ulimit -n); the build needs 1024"
  elif [ "$(ulimit -f)" != unlimited ]; then
    short_limit="files are limited to $(ulimit -f) blocks (ulimit -f); the build writes files of any size"
  fi
}

running() {
  # ps writes straight into the file, so that no shell of ours but the
  # namespace's first is running as it lists them.
  ps -e -o pid=,comm= >"$1"
  awk -v me="$$" '$1 != 1 && $1 != me && $2 != "ps"' "$1" >"$1.left"
  mv "$1.left" "$1"
}

readme_block() {
  awk -v pat="$2" '
    !on && /^    +[^ -]/ { line = $0; sub(/^ +/, "", line)
      if (line ~ pat) { on = 1; match($0, /^ +/); cut = RLENGTH } }
    on { if ($0 ~ /^ *$/) exit; print substr($0, cut + 1) }' "$1"
}
