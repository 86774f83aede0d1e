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
  libeigen3-dev
  clang libclang-rt-14-dev python3 python3-pil patch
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

# xatlas: thirdparty/xatlas/xatlas.{h,cpp} of Debian 12's godot3 source package, kept in third_party/xatlas, with
# the patches/xatlas-*.patch files applied in name order (each says why it exists). The extracted files must have
# the SHA-256 recorded in patches/xatlas-source.sha256, the source the patches were written and checked against.
# The stamp file holds a hash of those patches and of the recorded hashes: when they change, or the files are
# missing, the source is extracted afresh, checked and patched again.
xatlas_dir="$top/third_party/xatlas"
xatlas_stamp="$xatlas_dir/.patches.sha256"
xatlas_pins="$top/patches/xatlas-source.sha256"
xatlas_patches=()
while IFS= read -r p; do xatlas_patches+=("$p"); done < <(find "$top/patches" -maxdepth 1 -name 'xatlas-*.patch' 2>/dev/null | LC_ALL=C sort)
patch_hash=$( (for p in "$xatlas_pins" "${xatlas_patches[@]}"; do basename "$p"; cat "$p"; done) | sha256sum | cut -d' ' -f1)
if [ ! -f "$xatlas_dir/xatlas.cpp" ] || [ ! -f "$xatlas_dir/xatlas.h" ] || [ "$(cat "$xatlas_stamp" 2>/dev/null)" != "$patch_hash" ]; then
  cache="$top/third_party/.cache/godot3"
  mkdir -p "$cache"
  if ! ls "$cache"/*.orig.tar.* >/dev/null 2>&1; then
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
    (cd "$cache" && apt-get source --download-only -qq godot3)
  fi
  archive=$(ls "$cache"/*.orig.tar.* | head -n 1)
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  tar -xf "$archive" -C "$work" --wildcards '*/thirdparty/xatlas/xatlas.h' '*/thirdparty/xatlas/xatlas.cpp' \
    '*/thirdparty/xatlas/LICENSE'
  mkdir -p "$work/xatlas"
  find "$work" -path '*/thirdparty/xatlas/*' -type f -exec cp {} "$work/xatlas/" \;
  while read -r expected name; do
    [ -n "$name" ] || continue
    actual=$( (sha256sum "$work/xatlas/$name" 2>/dev/null || true) | cut -d' ' -f1)
    if [ "$actual" != "$expected" ]; then
      {
        echo "setup: xatlas source file $name from $(basename "$archive") does not match the recorded hash"
        echo "  expected SHA-256 ${expected} (patches/xatlas-source.sha256)"
        echo "  extracted SHA-256 ${actual:-none (file missing)}"
        echo "  The patches were written for the recorded source. If the download is damaged, delete"
        echo "  third_party/.cache/godot3 and run set-up again. If Debian now ships a different godot3 source, check"
        echo "  every patches/xatlas-*.patch against it (the unwrap tests must pass unchanged) before recording its"
        echo "  hashes in patches/xatlas-source.sha256."
      } >&2
      exit 1
    fi
  done < "$xatlas_pins"
  # Patched in the scratch folder, so a patch that does not apply leaves third_party/xatlas as it was.
  for p in "${xatlas_patches[@]}"; do
    patch --batch --silent --no-backup-if-mismatch -p1 -d "$work/xatlas" < "$p"
  done
  mkdir -p "$xatlas_dir"
  cp "$work/xatlas/xatlas.h" "$work/xatlas/xatlas.cpp" "$work/xatlas/LICENSE" "$xatlas_dir/"
  echo "$patch_hash" > "$xatlas_stamp"
  echo "setup: xatlas extracted into third_party/xatlas with ${#xatlas_patches[@]} patch(es)"
fi
