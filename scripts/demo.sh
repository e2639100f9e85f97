#!/usr/bin/env bash
# The demo: installs what is missing, builds, starts the reference server with the demo database on
# 127.0.0.1:4567, writes Tarvio.token beside the terminal and opens it; the server stops when the
# terminal closes.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh demo
BUILD=${TARVIO_BUILD_DIR:-build}
source scripts/build-env.sh
# A build folder made for the demo has neither tests nor benchmarks (whose packages the demo does not
# install); scripts/test.sh turns them on in the same folder. An existing folder keeps its choice.
first=()
[ -f "$BUILD/CMakeCache.txt" ] || first=(-DTARVIO_BUILD_TESTS=OFF -DTARVIO_BUILD_BENCH=OFF)
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Develop "${first[@]}"
cmake --build "$BUILD" --target movirasrv-ref tarvio

SERVER="$BUILD/server/movirasrv-ref"
TERMINAL="$BUILD/app/tarvio"
DATA=${TARVIO_DEMO_DATA:-"$HOME/.local/share/tarvio-demo"}
PORT=4567
DEMO_USER=caixa
# The demo user's password is set when the demo database is first created; 1234 unless given.
DEMO_PASSWORD=${MOVIRASRV_DEMO_PASSWORD:-1234}

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "Nenhuma tela encontrada (DISPLAY/WAYLAND_DISPLAY vazios)." >&2
  echo "Rode numa sessão gráfica, ou sem tela com: xvfb-run -a -s '-screen 0 1280x800x24' bash scripts/demo.sh" >&2
  exit 1
fi

mkdir -p "$DATA"
LOG="$DATA/movirasrv-ref.log"
OUT=$(mktemp)
SERVER_PID=""
cleanup() {
  if [ -n "$SERVER_PID" ] && kill -0 "$SERVER_PID" 2>/dev/null; then
    kill "$SERVER_PID" 2>/dev/null || true
    wait "$SERVER_PID" 2>/dev/null || true
  fi
  rm -f "$OUT"
}
trap cleanup EXIT INT TERM

# The password travels in the environment, never on the command line (visible to every user).
MOVIRASRV_DEMO_PASSWORD="$DEMO_PASSWORD" "$SERVER" --demo --data "$DATA" --listen "127.0.0.1:$PORT" >"$OUT" 2>"$LOG" &
SERVER_PID=$!

for _ in $(seq 1 300); do
  grep -q '^listening on ' "$OUT" && break
  if ! kill -0 "$SERVER_PID" 2>/dev/null; then
    echo "O servidor de demonstração não iniciou (a porta $PORT já está em uso?):" >&2
    cat "$LOG" >&2
    exit 1
  fi
  sleep 0.1
done
if ! grep -q '^listening on ' "$OUT"; then
  echo "O servidor de demonstração não respondeu em 30 s:" >&2
  cat "$LOG" >&2
  exit 1
fi

# What MoviraDesk would leave beside the terminal: where the server is and which company and database.
cat >"$(dirname "$TERMINAL")/Tarvio.token" <<JSON
{"host":"127.0.0.1","port":$PORT,"codemp":1,"empresa":"Mercadinho Boa Vista","dbuser":"movira","dbname":"demo"}
JSON

echo
echo "Servidor de demonstração em 127.0.0.1:$PORT (dados em $DATA)."
echo "Entre no Tarvio com o usuário: $DEMO_USER   senha: $DEMO_PASSWORD"
echo

status=0
"$TERMINAL" || status=$?
exit $status
