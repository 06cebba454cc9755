#!/usr/bin/env bash
# The mechanic domain: its chunk's size as the asset map carries it (Brotli, quality 11), and the
# board with 100 open jobs painted from the cache and after a refresh in Chromium.
set -euo pipefail
cd "$(dirname "$0")/../.."
command -v brotli >/dev/null || { echo "brotli is not installed" >&2; exit 1; }
(cd client && npx vite build --logLevel error >/dev/null)

kb() { awk -v b="$1" 'BEGIN { printf "%.1f KB", b / 1024 }'; }
# The mechanic chunk is the one that holds the board's own words; its style sheet arrives with it.
chunk=$(grep -lF 'Your certificate is still being checked' client/dist/assets/*.js | head -n 1)
[ -n "$chunk" ] || { echo "no mechanic chunk found" >&2; exit 1; }
printf '%-44s %10s %10s\n' "file" "raw" "brotli"
printf '%-44s %10s %10s\n' "${chunk#client/dist/}" "$(kb "$(wc -c <"$chunk")")" "$(kb "$(brotli -q 11 -c "$chunk" | wc -c)")"
for css in $(grep -lF '.location-panel' client/dist/assets/*.css); do
  printf '%-44s %10s %10s\n' "${css#client/dist/}" "$(kb "$(wc -c <"$css")")" "$(kb "$(brotli -q 11 -c "$css" | wc -c)")"
done
node bench/mechanic/board-paint.mjs
