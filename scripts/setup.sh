#!/usr/bin/env bash
# Installs the Debian packages Kavro needs:
#   setup.sh run    what Kavro3 and its programs need to build and run
#   setup.sh test   that and what the tests and benchmarks need (the default)
#   setup.sh fuzz   what Kavro3 needs to build, and clang with libFuzzer and
#                   the sanitizers' run-time (scripts/fuzz)
# Idempotent: only missing packages are installed, so a second run is quick.
set -euo pipefail

# Building and running the programs. One package or a few related ones a line.
RUN_PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config lld
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite qt6-serialport-dev
  qt6-websockets-dev qt6-multimedia-dev qt6-5compat-dev
  libsqlite3-dev libzip-dev zipcmp zipmerge ziptool zlib1g-dev libx11-dev
  libjpeg-dev libpng-dev libssl-dev openssl ca-certificates
  qtkeychain-qt6-dev libsecret-1-0
  libhamlib-dev libhamlib-utils
  hamradio-files
  sane-utils
  marble-qt-data
  famfamfam-flag-png
  xplanet-images
  trustedqsl
  shared-mime-info
  fonts-dejavu-core
  libpulse-dev
)

# The tests, their peers and the benchmarks, beside the above.
TEST_PACKAGES=(
  libgtest-dev libgmock-dev libbenchmark-dev
  flrig fldigi wsjtx
  socat xvfb xauth openbox x11-utils x11-apps xdotool
  python3 python3-openpyxl python3-aiosmtpd sqlite3
  procps dbus-daemon dbus-bin gnome-keyring
  desktop-file-utils strace gdb
  pulseaudio pulseaudio-utils sox espeak-ng
  shapelib
)

# The fuzzing build: clang, and libclang-rt-dev for libFuzzer
# (libclang_rt.fuzzer) and the ASan/UBSan run-time; llvm for the
# llvm-symbolizer that names the lines of a finding's stack.
FUZZ_PACKAGES=(
  clang libclang-rt-dev llvm
)

case "${1:-test}" in
  run) PACKAGES=("${RUN_PACKAGES[@]}") ;;
  test) PACKAGES=("${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}") ;;
  fuzz) PACKAGES=("${RUN_PACKAGES[@]}" "${FUZZ_PACKAGES[@]}") ;;
  *)
    echo "usage: $0 run|test|fuzz" >&2
    exit 2
    ;;
esac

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
