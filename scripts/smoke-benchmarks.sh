#!/usr/bin/env bash
# Runs every benchmark (*Bench) of a folder once, briefly, as a smoke test. Their timings are for
# reading and never decide anything; a benchmark that crashes or exits non-zero does. Every one
# runs, then the command fails naming those that did not finish cleanly.
# Usage: smoke-benchmarks.sh <folder of the built benchmarks>
set -uo pipefail

folder=${1:?usage: smoke-benchmarks.sh <folder of the built benchmarks>}

benches=()
for bench in "$folder"/*Bench; do
  [ -f "$bench" ] && [ -x "$bench" ] && benches+=("$bench")
done
if [ ${#benches[@]} -eq 0 ]; then
  echo "== no benchmark found in $folder" >&2
  exit 1
fi

# Some benchmarks paint windows: without an X server they all share one virtual display.
if [ -z "${DISPLAY:-}" ]; then
  exec bash "$(dirname "$0")/virtual-display.sh" bash "$0" "$@"
fi

failed=()
for bench in "${benches[@]}"; do
  name=$(basename "$bench")
  echo "== $name (smoke run; timings are for reading, not for passing)"
  "$bench" --benchmark_min_time=0.05 --benchmark_color=false
  status=$?
  if [ $status -ne 0 ]; then
    if [ $status -gt 128 ]; then
      echo "== $name FAILED: killed by signal $((status - 128))"
    else
      echo "== $name FAILED: exit status $status"
    fi
    failed+=("$name")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "== ${#failed[@]} of ${#benches[@]} benchmarks did not finish cleanly: ${failed[*]}" >&2
  exit 1
fi
echo "== all ${#benches[@]} benchmarks finished cleanly"
