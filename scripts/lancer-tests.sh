#!/usr/bin/env bash
# Lance tous les tests d'une construction : CTest (GoogleTest), puis les tests
# des modules web quand il y en a.
set -euo pipefail
build=${1:-build-test}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$(cd "$(dirname "$0")" && pwd)/lsan.supp}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
# Son sans carte et clavier sur un écran virtuel quand il n'y en a pas.
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
  (cd "$build" && xvfb-run -a ctest --output-on-failure -j"$(nproc)")
else
  (cd "$build" && ctest --output-on-failure -j"$(nproc)")
fi
if compgen -G "tests/web/*.test.mjs" >/dev/null; then
  node --test tests/web/
fi
