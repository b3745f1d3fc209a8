#!/usr/bin/env bash
# Installs every Debian package the build, the program and the tests need.
# Idempotent: packages already present are skipped without touching apt.
set -euo pipefail

packages=(
  build-essential cmake ninja-build clang libclang-rt-14-dev lld pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libxml2-dev uuid-dev libeasyloggingpp-dev libpng-dev libjpeg62-turbo-dev libgif-dev libtiff-dev
  libwxgtk3.2-dev libgl-dev libglu1-mesa-dev xvfb xauth libgl1-mesa-dri
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  gstreamer1.0-gtk3 libgtk-3-dev
  portaudio19-dev libusb-1.0-0-dev libhidapi-dev libpulse-dev pulseaudio
  pipewire pipewire-bin pipewire-pulse wireplumber dbus-daemon
  libopencv-dev libopencv-contrib-dev libx11-dev libxtst-dev
  libfreetype-dev libfontconfig-dev fonts-dejavu-core fonts-liberation2
  libcurl4-openssl-dev libssl-dev libarchive-dev
  locales python3
)

# udev rules that let the user at the seat reach the USB DACs and TTL boards; installed where
# the system has udev and this script may write there, left alone otherwise.
rules_src="$(cd "$(dirname "$0")" && pwd)/udev/60-korvantel-dacs.rules"
rules_dst=/etc/udev/rules.d/60-korvantel-dacs.rules
if [ -d /etc/udev ] && ! cmp -s "$rules_src" "$rules_dst" 2>/dev/null; then
  if [ "$(id -u)" -eq 0 ]; then
    mkdir -p /etc/udev/rules.d
    install -m 0644 "$rules_src" "$rules_dst"
    if command -v udevadm >/dev/null 2>&1; then
      { udevadm control --reload-rules && udevadm trigger; } >/dev/null 2>&1 || true
    fi
  else
    echo "USB DAC access rules not installed: as root, copy $rules_src to $rules_dst." >&2
  fi
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

# Tests check that numbers ignore a comma-decimal locale; that locale must exist.
need_locale=0
locale -a 2>/dev/null | grep -qi '^de_DE.utf-\?8$' || need_locale=1

if [ ${#missing[@]} -eq 0 ] && [ $need_locale -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages: ${missing[*]}" >&2
  echo "Run this script as root to install them." >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
if [ $need_locale -eq 1 ]; then
  sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' >> /etc/locale.gen
  locale-gen >/dev/null
fi
