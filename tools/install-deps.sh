#!/usr/bin/env bash
# Installs Debian packages. `install-deps.sh run` installs what building and running the program
# needs (`make run`); `install-deps.sh all` (the default) adds every test tier, lint and the
# benchmarks (`make test`, `make bench`). Quiet and quick when everything is already there; needs
# root or sudo otherwise.
set -euo pipefail

group=${1:-all}
case $group in
  run | all) ;;
  *) echo "usage: $0 [run|all]" >&2; exit 2 ;;
esac

packages=(
  # build (GoogleTest too: configuring looks for it, and it is small)
  build-essential cmake pkg-config ccache
  libwebkit2gtk-4.1-dev libayatana-appindicator3-dev libsecret-1-dev
  libbrotli-dev brotli libsodium-dev libcurl4-openssl-dev nlohmann-json3-dev
  libcpp-httplib-dev libsqlite3-dev libssl-dev libicu-dev libgtest-dev libgmock-dev libboost-dev zlib1g-dev
  # map tiles and glyphs built at build time
  osmium-tool tilemaker fonts-noto-core libfreetype-dev
  # make run: the service check and, without a display, the virtual display and its screenshot
  curl xvfb xauth dbus openbox xdotool imagemagick
)
if [ "$group" = all ]; then
  packages+=(
    # tests
    python3 chromium minisign jq oathtool x11-utils wmctrl iproute2
    dunst libnotify-bin gnome-keyring libsecret-tools haskell-status-notifier-item-utils
    # lint (make lint: clang-format check and clang-tidy)
    clang-format clang-tidy
    # benchmarks
    wrk smem
  )
fi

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
