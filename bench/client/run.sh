#!/usr/bin/env bash
# Bundle sizes of the embedded client, Brotli-compressed at quality 11 as the asset map carries them:
# the initial script (the entry module and every module it loads before first paint), the style
# sheet, and each chunk (script or a domain's style sheet) that loads later on demand. Budgets: initial script 60 KB, style sheet 15 KB.
set -euo pipefail
cd "$(dirname "$0")/../.."
command -v brotli >/dev/null || { echo "brotli is not installed" >&2; exit 1; }

out="$(mktemp -d /tmp/umbra-bench-client.XXXXXX)"
trap 'rm -rf "$out"' EXIT
(cd client && UMBRA_CLIENT_OUT="$out" npx vite build --logLevel error >/dev/null)

br() { brotli -q 11 -c "$1" | wc -c; }
kb() { awk -v b="$1" 'BEGIN { printf "%.1f KB", b / 1024 }'; }
index="$out/index.html"

# What the index page loads at once: its module script and the modules it preloads.
initial=$(grep -oE '(src|href)="/assets/[^"]+\.js"' "$index" | sed -E 's/.*"\/(assets\/[^"]+)"/\1/' | sort -u)
styles=$(grep -oE 'href="/assets/[^"]+\.css"' "$index" | sed -E 's/.*"\/(assets\/[^"]+)"/\1/' | sort -u)

total=0
printf '%-44s %10s %10s\n' "file" "raw" "brotli"
for f in $initial; do
  b=$(br "$out/$f"); total=$((total + b))
  printf '%-44s %10s %10s\n' "$f" "$(kb "$(wc -c <"$out/$f")")" "$(kb "$b")"
done
printf '%-44s %10s %10s   (budget 60 KB)\n' "initial script, total" "" "$(kb "$total")"

css_total=0
for f in $styles; do
  b=$(br "$out/$f"); css_total=$((css_total + b))
  printf '%-44s %10s %10s\n' "$f" "$(kb "$(wc -c <"$out/$f")")" "$(kb "$b")"
done
printf '%-44s %10s %10s   (budget 15 KB)\n' "style sheet, total" "" "$(kb "$css_total")"

echo "chunks loaded on demand:"
found=0
for path in "$out"/assets/*.js "$out"/assets/*.css; do
  [ -f "$path" ] || continue
  f="assets/$(basename "$path")"
  grep -qxF "$f" <<<"$initial" && continue
  grep -qxF "$f" <<<"$styles" && continue
  found=1
  printf '  %-42s %10s %10s\n' "$f" "$(kb "$(wc -c <"$path")")" "$(kb "$(br "$path")")"
done
[ "$found" = 1 ] || echo "  (none)"

# Figures, not a pass/fail test: say when a budget is exceeded and carry on.
[ "$total" -le $((60 * 1024)) ] || echo "OVER BUDGET: initial script"
[ "$css_total" -le $((15 * 1024)) ] || echo "OVER BUDGET: style sheet"

bash "$(dirname "$0")/operator.sh"
node "$(dirname "$0")/chat-paint.mjs" "$out" "${UMBRA_BENCH_RUNS:-7}" 500
node "$(dirname "$0")/account-paint.mjs" "$out" "${UMBRA_BENCH_RUNS:-7}" 400
