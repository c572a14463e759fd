#!/bin/sh
# Builds and runs the table benchmark. Usage: bench/store/run.sh [build-dir] [bench options]
# Options: --rows 50000,200000  --repeat 5  --dir FOLDER (scratch space, default: a temp dir)
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build-release}
[ $# -gt 0 ] && shift
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target store_bench -j 2 >/dev/null
exec "$build/bin/store_bench" "$@"
