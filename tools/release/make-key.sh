#!/usr/bin/env bash
# Makes a minisign key pair for signing update packages and prints the public key as
# the settings carry it (`updatePublicKey`: the public-key file as one base64 line).
#
#   make-key.sh DIR [--no-password]
#
# The secret key stays in DIR (never commit it); an existing pair is reused.
set -euo pipefail
dir="${1:?usage: make-key.sh DIR [--no-password]}"
mkdir -p "$dir"
chmod 700 "$dir"
if [ ! -f "$dir/update.key" ]; then
  args=(-G -p "$dir/update.pub" -s "$dir/update.key")
  [ "${2:-}" != "--no-password" ] || args+=(-W)
  minisign "${args[@]}" >/dev/null
fi
base64 -w0 "$dir/update.pub"
echo
