#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ (clang, libFuzzer, ASan + UBSan) in build-fuzz and runs each, one at a
# time, for the given number of seconds (default 60), starting from the seed corpus in fuzz/corpus/<target without "fuzz_">.
# Prints each target's executions, speed and findings; fails when any target found something.
#
#   scripts/fuzz.sh [seconds] [target...]
#
# New inputs the fuzzer finds go to build-fuzz/corpus/<target> (the seeds in the repository stay as they
# are); a crash, leak or undefined behaviour leaves its input in build-fuzz/findings/<target>/ — run the
# target on that file to see the report again, and add a test of the fix to the normal suite.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
SECONDS_EACH=${1:-60}
shift || true
BUILD=${FUZZ_BUILD_DIR:-build-fuzz}
JOBS=${FUZZ_JOBS:-2}
[ -n "${TARVIO_SKIP_DEPS:-}" ] || bash scripts/install-deps.sh

ALL_TARGETS=(fuzz_server_reply fuzz_token_file fuzz_stored_config fuzz_server_requests)
TARGETS=("$@")
[ ${#TARGETS[@]} -gt 0 ] || TARGETS=("${ALL_TARGETS[@]}")

if ! command -v clang++ >/dev/null; then
  echo "clang++ não encontrado: rode scripts/install-deps.sh" >&2
  exit 1
fi

# Longest input per target: deep nesting needs room (the nesting limit is far below these lengths).
max_len() {
  case "$1" in
    fuzz_server_reply) echo 131072 ;;
    fuzz_server_requests) echo 65536 ;;
    *) echo 65536 ;;
  esac
}
# Extra options: the reference server logs every refusal on standard error, which libFuzzer can close.
extra_opts() {
  case "$1" in
    fuzz_server_requests) echo "-close_fd_mask=2" ;;
    *) echo "" ;;
  esac
}

CC=clang CXX=clang++ cmake -S fuzz -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" -j "$JOBS" --target "${TARGETS[@]}"

export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen

found=0
summary=()
for t in "${TARGETS[@]}"; do
  corpus="$BUILD/corpus/$t"
  findings="$BUILD/findings/$t"
  log="$BUILD/logs/$t.log"
  mkdir -p "$corpus" "$findings" "$(dirname "$log")"
  before=$(find "$findings" -type f | wc -l)
  echo "== $t: ${SECONDS_EACH}s"
  set +e
  # shellcheck disable=SC2046
  "$BUILD/$t" -max_total_time="$SECONDS_EACH" -max_len="$(max_len "$t")" -rss_limit_mb=2560 -timeout=20 \
    -print_final_stats=1 -artifact_prefix="$findings/" $(extra_opts "$t") \
    "$corpus" "$ROOT/fuzz/corpus/${t#fuzz_}" >"$log" 2>&1
  rc=$?
  set -e
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  after=$(find "$findings" -type f | wc -l)
  new=$((after - before))
  if [ "$rc" -eq 72 ] && [ "$new" -eq 0 ]; then
    # libFuzzer's status when it was stopped from outside (SIGINT/SIGTERM): not a finding.
    echo "   interrompido de fora (saída 72); nada encontrado até então"
  elif [ "$rc" -ne 0 ] || [ "$new" -gt 0 ]; then
    found=1
    echo "   ACHADO (saída $rc): $(grep -m1 -E 'ERROR: |runtime error:|SUMMARY:' "$log" || true)"
    find "$findings" -type f | sed "s/^/   entrada: /"
  fi
  line=$(printf '%-22s %12s execuções %8s exec/s  achados: %s' "$t" "${execs:-?}" "${speed:-?}" "$new")
  summary+=("$line")
  echo "   $line  (log: $log)"
done

echo
echo "== resumo (${SECONDS_EACH}s por alvo)"
printf '%s\n' "${summary[@]}"
exit $found
