#!/usr/bin/env bash
# Runs one Windows program of the cross-build under Wine, for CTest and for test discovery.
# A loaded Wine now and then leaves a test process alive after it has printed its result: when the
# program has printed GoogleTest's final verdict and is still running TARVIO_WINE_EXIT_GRACE seconds
# later (default 15), it is ended here and the verdict it printed is its result, with a line saying so.
# A program that never prints a verdict is left to CTest's time-out.
set -u
grace=${TARVIO_WINE_EXIT_GRACE:-15}
out=$(mktemp)
trap 'rm -f "$out"' EXIT
wine "$@" >"$out" 2>&1 &
pid=$!
tail -n +1 -f --pid="$pid" "$out" &
tailer=$!
verdict_at=0
ended=0
while kill -0 "$pid" 2>/dev/null; do
  if [ "$verdict_at" -eq 0 ]; then
    grep -qE '^\[  (PASSED|FAILED)  \]' "$out" && verdict_at=$SECONDS
  elif [ $((SECONDS - verdict_at)) -ge "$grace" ]; then
    kill -KILL "$pid" 2>/dev/null
    ended=1
    break
  fi
  sleep 0.2
done
{ wait "$pid"; } 2>/dev/null
status=$?
wait "$tailer" 2>/dev/null
if [ "$ended" -eq 1 ]; then
  if grep -qE '^\[  FAILED  \]' "$out"; then status=1; else status=0; fi
  echo "wine-run: the program printed its result but had not exited ${grace} s later (Wine's hang at exit); ended here, result as printed (exit ${status})" >&2
fi
exit "$status"
