#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it, under a virtual X server when
# there is no display. Arguments are passed to the program (a file to open).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVANTEL_TESTS=OFF -DKORVANTEL_BENCH=OFF
cmake --build build/release -j "$(nproc)"

program=build/release/bin/Korvantel
if [ ! -x "$program" ]; then
  echo "Korvantel was not started: the build made no $program." >&2
  exit 1
fi
if [ -n "${DISPLAY:-}" ]; then
  exec "$program" "$@"
else
  exec xvfb-run -a -s "-screen 0 1600x1200x24" "$program" "$@"
fi
