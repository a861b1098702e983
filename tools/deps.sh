#!/usr/bin/env bash
# Installs the Debian packages the build needs when any is missing.
set -euo pipefail
pkgs=(cmake ninja-build g++ clang zlib1g-dev libgtest-dev nlohmann-json3-dev cc65 qt6-base-dev
      libsdl2-dev xvfb xauth xdotool x11-apps libclang-rt-14-dev)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
fi
