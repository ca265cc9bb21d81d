#!/usr/bin/env bash
# A stand-in for Fedora's gpgverify (redhat-rpm-config), which its rpm's
# %gpgverify macro names, for CI's rpm on Debian, which has no such macro:
# the same arguments and the same check, the file against its detached
# signature by the armoured key alone, with gpgv.
# Usage: gpgverify.sh --keyring=KEY --signature=SIGNATURE --data=FILE
set -euo pipefail
keyring="" signature="" data=""
for arg; do
  case $arg in
    --keyring=*) keyring=${arg#*=} ;;
    --signature=*) signature=${arg#*=} ;;
    --data=*) data=${arg#*=} ;;
    *) echo "gpgverify: unknown argument $arg" >&2; exit 2 ;;
  esac
done
{ [ -n "$keyring" ] && [ -n "$signature" ] && [ -n "$data" ]; } ||
  { echo "gpgverify: needs --keyring, --signature and --data" >&2; exit 2; }
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
gpg --homedir "$home" --batch --quiet --dearmor <"$keyring" >"$home/keyring.gpg"
if gpgv --homedir "$home" --keyring "$home/keyring.gpg" "$signature" "$data" 2>"$home/said"; then
  echo "gpgverify: a good signature of ${data##*/} by the key in ${keyring##*/}"
else
  cat "$home/said" >&2
  echo "gpgverify: ${signature##*/} is no good signature of ${data##*/} by the key in ${keyring##*/}" >&2
  exit 1
fi
