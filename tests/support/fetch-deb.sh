#!/usr/bin/env bash
# fetch-deb.sh PACKAGE CACHE_DIR: downloads a Debian package's .deb once and
# extracts it under CACHE_DIR/PACKAGE; prints that folder. Serialised by a lock
# because ctest runs tests in parallel.
set -euo pipefail
pkg="$1"; cache="$2"
mkdir -p "$cache"
exec 9>"$cache/.lock"
flock 9
dest="$cache/$pkg"
if [ ! -f "$dest/.complete" ]; then
  rm -rf "$dest" "$cache/dl-$pkg"
  mkdir -p "$cache/dl-$pkg"
  ( cd "$cache/dl-$pkg" && apt-get download "$pkg" >/dev/null 2>&1 ) || {
    # An old package list may not know the package yet.
    apt-get update >/dev/null 2>&1 || true
    ( cd "$cache/dl-$pkg" && apt-get download "$pkg" >/dev/null )
  }
  mkdir -p "$dest"
  for deb in "$cache/dl-$pkg"/*.deb; do dpkg -x "$deb" "$dest"; done
  rm -rf "$cache/dl-$pkg"
  touch "$dest/.complete"
fi
echo "$dest"
