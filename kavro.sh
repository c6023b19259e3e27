#!/usr/bin/env bash
# The two commands (docs/architecture.md, Build and tests):
#   ./kavro.sh run    install what is missing, build, start Kavro3
#   ./kavro.sh test   install what is missing, build, run every test
#   ./kavro.sh fuzz   scripts/fuzz: build and run the fuzz targets (fuzz/)
set -euo pipefail
cd "$(dirname "$0")"
JOBS=${KAVRO_JOBS:-$(nproc)}

# The test build is unoptimised (build type Test: -O0 -g0, quickest to
# compile); the program the operator runs, and the benchmarks, come from an
# optimised build in a folder of its own.
# The run command installs and builds the programs alone; the test command
# the tests and their peers too.
setup_and_build() {
  bash scripts/setup.sh "$2"
  local tests=ON
  [ "$2" = run ] && tests=OFF
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="$1" -DKAVRO_TESTS="$tests" >/dev/null
  cmake --build "$BUILD_DIR" -j "$JOBS"
}

case "${1:-}" in
  run)
    BUILD_DIR=${KAVRO_BUILD_DIR:-build-run}
    setup_and_build RelWithDebInfo run
    if [ ! -x "$BUILD_DIR/bin/Kavro3" ]; then
      echo "Kavro3 is not built yet; programs built so far:"
      ls "$BUILD_DIR/bin" 2>/dev/null || true
      exit 1
    fi
    shift
    exec "$BUILD_DIR/bin/Kavro3" "$@"
    ;;
  test)
    BUILD_DIR=${KAVRO_BUILD_DIR:-build}
    setup_and_build Test test
    export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
    cd "$BUILD_DIR"
    ctest --output-on-failure -j "$JOBS" --timeout 300
    ;;
  fuzz)
    shift
    exec bash scripts/fuzz "$@"
    ;;
  *)
    echo "usage: $0 run|test|fuzz" >&2
    exit 2
    ;;
esac
