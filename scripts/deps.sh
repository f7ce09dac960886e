#!/usr/bin/env bash
# Installs what the build, the tests and the program need on Debian, and
# the further packages named as arguments (bench/all.sh: less).
set -euo pipefail
packages=(cmake g++ make pkg-config libncurses-dev libgtest-dev libgcrypt20-dev gnupg tmux tzdata "$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
elif command -v sudo >/dev/null; then
  sudo apt-get update -qq && sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "Please install: ${missing[*]}" >&2
  exit 1
fi
