#!/usr/bin/env bash
# The two commands of the README:
#   ./kavro.sh run    install what is missing, build, start Kavro3
#   ./kavro.sh test   install what is missing, build, run every test
set -euo pipefail
cd "$(dirname "$0")"
BUILD_DIR=${KAVRO_BUILD_DIR:-build}
JOBS=${KAVRO_JOBS:-$(nproc)}

setup_and_build() {
  bash scripts/setup.sh
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$BUILD_DIR" -j "$JOBS"
}

case "${1:-}" in
  run)
    setup_and_build
    if [ ! -x "$BUILD_DIR/bin/Kavro3" ]; then
      echo "Kavro3 is not built yet; programs built so far:"
      ls "$BUILD_DIR/bin" 2>/dev/null || true
      exit 1
    fi
    shift
    exec "$BUILD_DIR/bin/Kavro3" "$@"
    ;;
  test)
    setup_and_build
    export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
    cd "$BUILD_DIR"
    ctest --output-on-failure -j "$JOBS" --timeout 300
    ;;
  *)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
