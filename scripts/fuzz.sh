#!/usr/bin/env bash
# Builds the fuzz targets with clang, writes the generated seeds, and runs each
# target briefly (seconds per target, default 20) on its committed seeds
# (tests/fuzz/corpus/<target>) and the generated ones, a few targets at a time
# (ZENTHAR_FUZZ_JOBS, default up to 4). Everything goes into one scratch folder,
# removed when every target ran clean; a failing target's log and crash inputs
# are kept there.
set -euo pipefail
seconds="${1:-20}"
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/build.sh" fuzz
targets="$root/build/fuzz/tests/fuzz"
cores="$(nproc)"
parallel="${ZENTHAR_FUZZ_JOBS:-$((cores < 4 ? cores : 4))}"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/zenthar-fuzz.XXXXXX")"

if ! "$targets/fuzz_seeds" "$scratch/seeds" "$root" >"$scratch/seeds.log" 2>&1; then
    tail -n 40 "$scratch/seeds.log"
    echo "FUZZ FAILURE: the seed generator (log in $scratch)"
    exit 1
fi
tail -n 1 "$scratch/seeds.log"

# Runs one target into its folder; a failure leaves the file "failed" there.
run_target() {
    local target="$1" name work
    name="$(basename "$target")"
    work="$scratch/$name"
    mkdir -p "$work/corpus"
    local seeds=()
    [ -d "$root/tests/fuzz/corpus/$name" ] && seeds+=("$root/tests/fuzz/corpus/$name")
    [ -d "$scratch/seeds/$name" ] && seeds+=("$scratch/seeds/$name")
    # A target's own scratch falls back to TMPDIR, which is then this folder.
    if ! TMPDIR="$work" "$target" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=0 \
            -artifact_prefix="$work/" "$work/corpus" "${seeds[@]}" >"$work/log" 2>&1; then
        touch "$work/failed"
    fi
}

shopt -s nullglob
names=()
echo "Running every target for ${seconds}s, $parallel at a time"
for target in "$targets"/fuzz_*; do
    [ -x "$target" ] || continue
    [ "$(basename "$target")" = fuzz_seeds ] && continue
    names+=("$(basename "$target")")
    while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do
        wait -n || true
    done
    run_target "$target" &
done
wait

status=0
for name in "${names[@]}"; do
    work="$scratch/$name"
    if [ -e "$work/failed" ]; then
        echo "== $name"
        tail -n 40 "$work/log"
        echo "FUZZ FAILURE: $name (log and artifacts in $work)"
        status=1
    else
        echo "== $name: $(grep -E '^Done' "$work/log" | tail -n 1 || true)"
        rm -rf "$work"  # nothing to keep from a clean run
    fi
done
if [ $status -eq 0 ]; then
    rm -rf "$scratch"
else
    echo "Kept for inspection: $scratch"
fi
exit $status
