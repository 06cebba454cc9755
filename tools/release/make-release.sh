#!/usr/bin/env bash
# Makes an update package of an install folder: a .tar.gz of the folder's contents,
# signed with minisign (the trusted comment carries the version, which the program
# checks against the version the feed offers), and the feed answer that offers it.
#
#   make-release.sh --install-dir DIR --version X.Y.Z --secret-key FILE --out DIR
#                   [--url-base URL] [--notes TEXT] [--legacy]
#
# Writes OUT/umbra-vazovodo-X.Y.Z-linux-x86_64.tar.gz, its .minisig and OUT/manifest.json.
# The package URL in the manifest is URL-BASE/<package name> (default: file name only).
set -euo pipefail

die() { echo "make-release: $*" >&2; exit 2; }

install_dir="" version="" secret_key="" out="" url_base="" notes="" legacy=()
while [ $# -gt 0 ]; do
  case "$1" in
    --install-dir) install_dir="${2:-}"; shift 2 ;;
    --version) version="${2:-}"; shift 2 ;;
    --secret-key) secret_key="${2:-}"; shift 2 ;;
    --out) out="${2:-}"; shift 2 ;;
    --url-base) url_base="${2:-}"; shift 2 ;;
    --notes) notes="${2:-}"; shift 2 ;;
    --legacy) legacy=(-l); shift ;;
    *) die "unknown argument $1" ;;
  esac
done

[ -d "$install_dir" ] || die "--install-dir must name a folder"
[ -f "$secret_key" ] || die "--secret-key must name a minisign secret key file"
[ -n "$out" ] || die "--out is required"
semver='^(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)(-[0-9A-Za-z.-]+)?$'
[[ "$version" =~ $semver ]] || die "--version must be a semantic version"
command -v minisign >/dev/null || die "minisign is not installed"
command -v jq >/dev/null || die "jq is not installed"

# The program replaces only a folder that carries this mark, so every package carries it.
touch "$install_dir/.umbra-self-update"
mkdir -p "$out"
name="umbra-vazovodo-${version}-linux-x86_64.tar.gz"
package="$out/$name"
tar --create --gzip --file "$package" --directory "$install_dir" \
    --owner=0 --group=0 --numeric-owner --sort=name .
minisign -S "${legacy[@]}" -s "$secret_key" -m "$package" -x "$package.minisig" \
    -c "Umbra Vazovodo $version" -t "version:$version file:$name" </dev/null >/dev/null

url="$name"
[ -z "$url_base" ] || url="${url_base%/}/$name"
jq -n --arg version "$version" --arg notes "$notes" --arg url "$url" \
      --arg date "$(date -u +%Y-%m-%dT%H:%M:%SZ)" --rawfile signature "$package.minisig" \
  '{version: $version, pub_date: $date, platforms: {"linux-x86_64": {url: $url, signature: $signature}}}
   + (if $notes == "" then {} else {notes: $notes} end)' > "$out/manifest.json"
echo "$package"
