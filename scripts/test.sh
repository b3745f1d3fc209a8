#!/usr/bin/env bash
# Installs what is missing, checks the include directions, builds everything and runs every test:
#  1. the benchmarks in an optimised build, once each, as a smoke test (timings never decide;
#     a benchmark that crashes or exits non-zero fails the command), and in that build the
#     window tests (label gui): the sanitizers hide some faults that show there;
#  2. a clang build with AddressSanitizer + UndefinedBehaviorSanitizer and the fuzz targets,
#     whose tests CTest runs, GUI tests on a virtual X server of its own when there is no
#     DISPLAY (scripts/virtual-display.sh). CTest's summary ends the output.
#  Before CTest: every test labelled threads (target thread_tests: output, network DACs, the
#  runner, loaders, sockets ...) in a small ThreadSanitizer build of its own, run by label.
# CTest runs each test suite in one process and starts the longest first (see tests/CMakeLists.txt).
# Each stage prints the time since the start ("== [123 s] ..."), for the README's figures.
set -euo pipefail
cd "$(dirname "$0")/.."

started=$SECONDS
stage() { echo "== [$((SECONDS - started)) s] $*"; }

bash scripts/install-deps.sh

# Every include against the layer table (headless code never includes wx) before any build.
python3 scripts/check-includes.py

jobs=$(nproc)
# Many tests wait on sockets, timers and windows rather than compute: CTest keeps more of them
# going than there are cores.
test_jobs=$((jobs + 2))

stage "benchmarks: optimised build"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVANTEL_TESTS=ON -DKORVANTEL_BENCH=ON
cmake --build build/release --target benchmarks -j "$jobs"
stage "benchmarks: smoke runs"
# Every benchmark runs once; one that crashes or exits non-zero fails the command, named.
bash scripts/smoke-benchmarks.sh build/release/bin

stage "window tests in the optimised build"
# AddressSanitizer never hands a freed address out again soon and slows everything: a test that
# took a new window's address for a new window passed there and failed every time here. The
# headless tests run in the sanitizer builds only; all of them here as well would take the
# command past its time on 2 cores.
cmake --build build/release --target gui_tests -j "$jobs"
bash scripts/virtual-display.sh ctest --test-dir build/release -L gui --output-on-failure --timeout 600 -j "$test_jobs"

stage "AddressSanitizer build"
CC=clang CXX=clang++ cmake -S . -B build/check -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKORVANTEL_SANITIZE=ON -DKORVANTEL_FUZZ=ON -DKORVANTEL_TESTS=ON -DKORVANTEL_BENCH=OFF
cmake --build build/check -j "$jobs"

stage "ThreadSanitizer build"
CC=clang CXX=clang++ cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKORVANTEL_TSAN=ON -DKORVANTEL_TESTS=ON -DKORVANTEL_BENCH=OFF -DKORVANTEL_FUZZ=OFF
cmake --build build/tsan --target thread_tests -j "$jobs"
stage "tests labelled threads under ThreadSanitizer"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp" ctest --test-dir build/tsan -L threads -LE gui --output-on-failure --timeout 600 -j "$test_jobs"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp}"

stage "every test under AddressSanitizer"
# Window tests on the caller's display, else on one virtual X server for the whole run that
# never resets (see virtual-display.sh).
bash scripts/virtual-display.sh ctest --test-dir build/check --output-on-failure --timeout 600 -j "$test_jobs"
