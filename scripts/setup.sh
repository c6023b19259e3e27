#!/usr/bin/env bash
# Installs the Debian packages Kavro needs to build, test and run.
# Idempotent: only missing packages are installed, so a second run is quick.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite qt6-serialport-dev
  qt6-websockets-dev qt6-multimedia-dev qt6-5compat-dev
  libsqlite3-dev sqlite3 libzip-dev zipcmp zipmerge ziptool zlib1g-dev libx11-dev
  libjpeg-dev libpng-dev libssl-dev openssl ca-certificates
  libgtest-dev libgmock-dev libbenchmark-dev
  libhamlib-dev libhamlib-utils flrig fldigi wsjtx socat xvfb xauth fonts-dejavu-core
  hamradio-files python3 python3-openpyxl procps dbus-daemon dbus-bin trustedqsl
  qtkeychain-qt6-dev libsecret-1-0 gnome-keyring shared-mime-info
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
