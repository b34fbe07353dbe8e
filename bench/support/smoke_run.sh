#!/bin/sh
# The smoke run of one benchmark (a ctest test): runs it once on its tiny input and passes when it
# exits with 0 and prints its ratio line. Nothing is timed. Exit code 77 (the benchmark said why it
# cannot run here: a peer it needs is missing) is passed on, and ctest reports the test skipped.
# Usage: smoke_run.sh <benchmark> [arguments...]
out=$(VY_BENCH_SMOKE=1 "$@" 2>&1)
status=$?
printf '%s\n' "$out"
if [ $status -eq 77 ]; then
  exit 77
fi
if [ $status -ne 0 ]; then
  echo "smoke run: $1 exited with $status" >&2
  exit 1
fi
if ! printf '%s\n' "$out" | grep -qi 'ratio\|[a-z] / [a-z]'; then
  echo "smoke run: $1 printed no ratio line" >&2
  exit 1
fi
