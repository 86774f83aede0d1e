#!/usr/bin/env bash
# Idempotent set-up on Debian 12 (run as root): the Debian packages that the build, the tests and the
# benchmarks need, and the xatlas source taken from Debian's godot3 source package.
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export DEBIAN_FRONTEND=noninteractive

# The one list of Debian packages.
packages=(
  g++ cmake ninja-build pkg-config dpkg-dev xz-utils
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  zlib1g-dev libdeflate-dev libpng-dev libtbb-dev libembree-dev
  clang libclang-rt-14-dev python3 python3-pil
)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

updated=no
apt_update_once() {
  if [ "$updated" = no ]; then
    as_root apt-get update -qq
    updated=yes
  fi
}

if [ "${#missing[@]}" -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  apt_update_once
  as_root apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# xatlas: thirdparty/xatlas/xatlas.{h,cpp} of Debian 12's godot3 source package, kept in third_party/xatlas.
xatlas_dir="$top/third_party/xatlas"
if [ ! -f "$xatlas_dir/xatlas.cpp" ] || [ ! -f "$xatlas_dir/xatlas.h" ]; then
  if ! grep -rqs "^Types:.*deb-src" /etc/apt/sources.list.d/ && ! grep -qs "^deb-src" /etc/apt/sources.list; then
    echo "setup: adding a deb-src entry for bookworm main"
    as_root tee /etc/apt/sources.list.d/veko-deb-src.sources >/dev/null <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
    updated=no
  fi
  apt_update_once
  cache="$top/third_party/.cache/godot3"
  mkdir -p "$cache"
  if ! ls "$cache"/*.orig.tar.* >/dev/null 2>&1; then
    (cd "$cache" && apt-get source --download-only -qq godot3)
  fi
  archive=$(ls "$cache"/*.orig.tar.* | head -n 1)
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  tar -xf "$archive" -C "$work" --wildcards '*/thirdparty/xatlas/xatlas.h' '*/thirdparty/xatlas/xatlas.cpp' \
    '*/thirdparty/xatlas/LICENSE'
  mkdir -p "$xatlas_dir"
  find "$work" -path '*/thirdparty/xatlas/*' -type f -exec cp {} "$xatlas_dir/" \;
  echo "setup: xatlas extracted into third_party/xatlas"
fi
