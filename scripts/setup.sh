#!/usr/bin/env bash
# Installs the Debian 12 packages the project needs to build, run and test.
# Idempotent: when every package is present it only asks dpkg and returns.
set -euo pipefail

packages=(
  # toolchain
  g++ cmake ninja-build ccache pkg-config git python3
  clang-format-19  # the house style, checked by the tests
  # libraries
  qt6-base-dev libboost1.81-dev libboost-json1.81-dev libcurl4-openssl-dev libzstd-dev
  libcli11-dev libspdlog-dev libfmt-dev libhowardhinnant-date-dev libsecret-1-dev
  libxcb1-dev  # the display check before Qt starts
  libfontconfig-dev  # keeps installed faces from shadowing the embedded ones
  # fonts embedded into the executable
  fonts-wine fonts-material-design-icons-iconfont fonts-routed-gothic
  # installed faces for the characters the embedded ones lack (CJK, emoji)
  fonts-noto-cjk fonts-noto-color-emoji
  # desktop services
  xdg-utils
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
  libsimdjson-dev  # benchmarks only: the anchor of the decode goal
  xvfb xauth dbus dbus-x11 gnome-keyring libsecret-tools
  xdotool x11-utils imagemagick  # the real-program test types into the window and reads it back
  x11-xserver-utils  # xmodmap: keys for the characters a test types in other scripts
  postgresql redis-server curl ca-certificates libssl-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "Installing: ${missing[*]}" >&2
sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
  sudo_cmd=(sudo)
fi
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
