#!/usr/bin/env bash
# Lance tous les tests d'une construction : CTest (GoogleTest), puis les tests
# des modules web quand il y en a.
set -euo pipefail
build=${1:-build-test}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
(cd "$build" && ctest --output-on-failure -j"$(nproc)")
if compgen -G "tests/web/*.test.mjs" >/dev/null; then
  node --test tests/web/
fi
