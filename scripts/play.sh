#!/usr/bin/env bash
# Builds the game and starts it from the folder that holds its game files.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/build.sh" normal
cd "$root/build/normal/game"
exec ./zenthar "$@"
