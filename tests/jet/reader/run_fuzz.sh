#!/usr/bin/env bash
# Runs the reader's fuzzer: first every kept regression input once, then a bounded fuzzing run
# seeded with the real sample files and small built and written files. Any crash, hang,
# sanitizer report or exception other than FormatError fails.
#   run_fuzz.sh <fuzzer> <seed maker> <shared dir> <regressions dir> <work dir> <seconds>
set -euo pipefail
fuzzer=$1 seedmaker=$2 shared=$3 regressions=$4 work=$5 seconds=$6

rm -rf "$work"
mkdir -p "$work/corpus" "$work/artifacts"
# Also catch views that outlive the stack frame of the text they point to.
export ASAN_OPTIONS="detect_stack_use_after_return=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
limits=(-timeout=2 -rss_limit_mb=2048 -malloc_limit_mb=512 -artifact_prefix="$work/artifacts/")

shopt -s nullglob
kept=("$regressions"/*.mdb)
if ((${#kept[@]})); then
  echo "fuzz: running ${#kept[@]} kept regression inputs"
  "$fuzzer" "${limits[@]}" "${kept[@]}"
fi

"$seedmaker" "$work/corpus"
for f in "$shared"/jet-samples/*.mdb; do cp "$f" "$work/corpus/"; done
if [ ! -d "$shared/jet-samples" ]; then
  echo "fuzz: no sample folder at $shared/jet-samples; seeding with the built files only"
fi
for f in "${kept[@]}"; do cp "$f" "$work/corpus/"; done

echo "fuzz: fuzzing for $seconds seconds"
"$fuzzer" "${limits[@]}" -max_total_time="$seconds" -max_len=1048576 -print_final_stats=1 "$work/corpus"
found=("$work"/artifacts/*)
if ((${#found[@]})); then
  echo "fuzz: faults found: ${found[*]}" >&2
  exit 1
fi
