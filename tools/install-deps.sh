#!/usr/bin/env bash
# Installs the Debian packages the build, the program and every test tier need.
# Quiet and quick when everything is already there; needs root or sudo otherwise.
set -euo pipefail

packages=(
  # build
  build-essential cmake pkg-config
  libwebkit2gtk-4.1-dev libayatana-appindicator3-dev libsecret-1-dev
  libbrotli-dev brotli libsodium-dev libcurl4-openssl-dev nlohmann-json3-dev
  libcpp-httplib-dev libsqlite3-dev libssl-dev libicu-dev libgtest-dev libgmock-dev
  # map tiles and glyphs built at build time
  osmium-tool tilemaker fonts-noto-core libfreetype-dev
  # tests and the virtual display
  python3 chromium curl minisign jq oathtool xvfb xauth dbus x11-utils xdotool wmctrl openbox
  dunst libnotify-bin gnome-keyring libsecret-tools imagemagick haskell-status-notifier-item-utils
  # lint (make lint: clang-format check and clang-tidy)
  clang-format clang-tidy
  # benchmarks
  wrk smem
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing Debian packages: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
