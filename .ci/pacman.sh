#!/usr/bin/env bash
# pacman as makepkg -si calls it (PACMAN), on a Debian machine whose pacman
# knows no package of Arch's: a query for what is missing (-T) finds all of
# it there (Debian's packages stand for Arch's), and an install (-U) puts
# the package into ELAPSED_PACMAN_ROOT, with its own database there, as the
# user who built it (fakeroot), where CI looks at it.
set -euo pipefail
case ${1-} in
  -T*) exit 0 ;;
  -U)
    shift
    args=()
    for arg; do [ "$arg" = --noconfirm ] || args+=("$arg"); done
    exec fakeroot pacman -U --noconfirm -dd --root "$ELAPSED_PACMAN_ROOT" \
      --dbpath "$ELAPSED_PACMAN_ROOT/var/lib/pacman" "${args[@]}" ;;
  *) echo "pacman.sh: $* is not asked of it by makepkg -si" >&2; exit 2 ;;
esac
