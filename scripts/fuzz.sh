#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each one briefly (seconds per target, default 20).
set -euo pipefail
seconds="${1:-20}"
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/build.sh" fuzz
shopt -s nullglob
status=0
for target in "$root"/build/fuzz/tests/fuzz/fuzz_*; do
    [ -x "$target" ] || continue
    name="$(basename "$target")"
    work="$(mktemp -d "${TMPDIR:-/tmp}/zenthar-fuzz-$name.XXXXXX")"
    seeds=()
    [ -d "$root/tests/fuzz/corpus/$name" ] && seeds=("$root/tests/fuzz/corpus/$name")
    echo "== $name (${seconds}s)"
    if ! "$target" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=0 \
            -artifact_prefix="$work/" "$work" "${seeds[@]}" >"$work/log" 2>&1; then
        tail -n 40 "$work/log"
        echo "FUZZ FAILURE: $name (artifacts in $work)"
        status=1
    else
        grep -E '^Done|^#[0-9]+.*DONE' "$work/log" | tail -n 1 || true
        rm -rf "$work"  # nothing to keep from a clean run
    fi
done
exit $status
