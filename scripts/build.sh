#!/usr/bin/env bash
# Configures and builds one configuration into build/CONFIG.
#   normal   optimised build with debug info (the game and the tests)
#   sanitize AddressSanitizer + UndefinedBehaviorSanitizer, lightly optimised
#   fuzz     clang with libFuzzer targets
set -euo pipefail
config="${1:-normal}"
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/deps.sh"

case "$config" in
    normal)   args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
    sanitize) args=(-DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DCMAKE_C_FLAGS_DEBUG="-O1 -g" -DZENTHAR_SANITIZE=ON) ;;
    fuzz)     args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DZENTHAR_FUZZ=ON -DZENTHAR_BENCH=OFF) ;;
    *) echo "unknown configuration: $config (normal, sanitize or fuzz)" >&2; exit 2 ;;
esac

cmake -S "$root" -B "$root/build/$config" -G Ninja "${args[@]}" >/dev/null
cmake --build "$root/build/$config" -j "$(nproc)"
