#!/usr/bin/env bash
# Writes the data shipped beside the program (resources/data: the DMX catalogue and its
# definitions, the test frames) with the program's own writers. Run once when a definition or
# test frame is added, then check the result in. Released definitions never change: the
# generator adds new ones under new ids.
#   bash scripts/make-shipped-data.sh [build folder]   (default build/check, configured already)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/check}"
cmake --build "$build" --target make_shipped_data
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
"$build/bin/make_shipped_data" "$out"
rm -rf resources/data/DMX resources/data/TestFrames
cp -r "$out/DMX" "$out/TestFrames" resources/data/
git status --short resources/data
