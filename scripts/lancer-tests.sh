#!/usr/bin/env bash
# Lance tous les tests d'une construction : CTest (GoogleTest), puis les tests
# web (modules sous node, pages dans Chromium).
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
# Modules web sous node, pages dans Chromium headless contre le kyv de la
# construction ; playwright-core (tests/web/package-lock.json) installé par
# npm ci quand node_modules manque ou date d'avant le verrou.
if compgen -G "tests/web/*.test.mjs" >/dev/null; then
  web=tests/web
  if [ ! -d "$web/node_modules" ] || [ "$web/package-lock.json" -nt "$web/node_modules" ]; then
    (cd "$web" && npm ci --no-audit --no-fund --loglevel=error && touch node_modules)
  fi
  KYV_BINAIRE="$(cd "$build" && pwd)/kyv" node --test "$web/"
fi
