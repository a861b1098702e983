#!/usr/bin/env bash
# Builds everything and runs every test: the Release build, the sanitizer build, and the front
# end's tests and its session on a virtual display under the thread sanitizer.
set -euo pipefail
cd "$(dirname "$0")"
bash tools/deps.sh
jobs=$(nproc)
# The release suite is built with warnings as errors.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DMIRVAK_WERROR=ON >/dev/null
cmake --build build -j "$jobs"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMIRVAK_SANITIZE="address;undefined" \
  -DMIRVAK_FRONTEND=OFF >/dev/null
cmake --build build-asan -j "$jobs"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMIRVAK_SANITIZE=thread >/dev/null
cmake --build build-tsan -j "$jobs" --target frontend_tests
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
echo "== fuzzing"
bash tools/fuzz.sh || status=1
echo "== sanitizer build"
ctest --test-dir build-asan -j "$jobs" --output-on-failure || status=1
echo "== thread sanitizer (front end, and the session on a virtual display)"
ctest --test-dir build-tsan -L 'frontend|xvfb' -j "$jobs" --output-on-failure || status=1
echo "== release build"
ctest --test-dir build -j "$jobs" --output-on-failure || status=1
exit $status
