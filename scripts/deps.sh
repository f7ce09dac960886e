#!/usr/bin/env bash
# Installs what the build, the tests and the program need on Debian, and
# the further packages named as arguments (bench/all.sh: less).
set -euo pipefail
packages=(cmake g++ make pkg-config libncurses-dev libgtest-dev libgcrypt20-dev gnupg tmux tzdata clang
          mutt neomutt e2fsprogs "$@")

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

sudo=()
need_root() {
  [ "$(id -u)" -eq 0 ] && return 0
  if ! command -v sudo >/dev/null; then
    echo "Please install: $*" >&2
    exit 1
  fi
  sudo=(sudo)
}
updated=false
update() {
  [ "$updated" = true ] && return 0
  "${sudo[@]}" apt-get update -qq
  updated=true
}
install() {
  echo "Installing: $*"
  need_root "$@"
  update
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$@"
}

missing=()
for p in "${packages[@]}"; do
  installed "$p" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] || install "${missing[@]}"

# The fuzz targets (fuzz/) need libFuzzer and the sanitizer runtimes of the
# clang installed, which Debian packs apart from it (and does not install
# without its recommendations).
version=$(clang --version 2>/dev/null | sed -n 's/.*clang version \([0-9][0-9]*\).*/\1/p' | head -1)
runtime="libclang-rt-$version-dev"
if [ -n "$version" ] && ! installed "$runtime"; then
  need_root "$runtime"
  update
  # Older releases ship the runtimes in libclang-common-N-dev instead.
  if apt-cache show "$runtime" >/dev/null 2>&1; then
    install "$runtime"
  fi
fi
