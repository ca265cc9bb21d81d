#!/usr/bin/env bash
# The release's signer, outside its sandbox: waits for the sandbox to name
# the source tarball it has staged, signs it with the caller's gpg, and
# answers "signed", or what went wrong, through the release's pipes.
# Usage: sign.sh PIPES STAGE FINGERPRINT GPG_ENV...
#   PIPES  the folder of the fifos ask and answer; GPG_ENV the command that
#          gives gpg the caller's home, agent and terminal (env -i ...)
set -euo pipefail
pipes=$1 stage=$2 key=$3
shift 3
read -r name <"$pipes/ask"
if [[ $name =~ ^elapsed-[0-9.]+\.tar\.gz$ ]] &&
  "$@" gpg --batch --yes --local-user "$key!" --armor --detach-sign --output "$stage/$name.asc" "$stage/$name"; then
  echo signed >"$pipes/answer"
else
  echo "not signed: $name" >"$pipes/answer"
fi
