#!/usr/bin/env bash
# Usage: check_packages.sh BUILD_DIR VERSION
# Packs the built tree with cpack into a temporary folder, extracts the two .deb files into a scratch
# root and checks what an installation would put on a station.
set -uo pipefail
build=$1
version=$2
work=$(mktemp -d)
server_pid=""
cleanup() {
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() { echo "FALHA: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
check() { # check DESCRIPTION COMMAND...
    local what=$1; shift
    if "$@"; then pass "$what"; else fail "$what"; fi
}

if ! cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    echo "FALHA: cpack"
    exit 1
fi
arch=$(dpkg --print-architecture)
terminal_deb=$work/out/tarvio_${version}_${arch}.deb
server_deb=$work/out/movirasrv-ref_${version}_${arch}.deb
for deb in "$terminal_deb" "$server_deb"; do
    [ -f "$deb" ] || { ls -l "$work/out"; echo "FALHA: $deb não foi gerado"; exit 1; }
done

root=$work/root
mkdir -p "$root"
dpkg-deb -x "$terminal_deb" "$root"
dpkg-deb -x "$server_deb" "$root"

field() { dpkg-deb -f "$1" "$2"; }
has_dep() { # has_dep DEB PACKAGE: PACKAGE is named in Depends (alone or with a version)
    field "$1" Depends | tr ',|' '\n\n' | sed 's/^ *//; s/ .*//' | grep -qx "$2"
}

# --- control fields ------------------------------------------------------------------------------------
for row in "tarvio:$terminal_deb" "movirasrv-ref:$server_deb"; do
    name=${row%%:*}; deb=${row#*:}
    check "$name: Package" test "$(field "$deb" Package)" = "$name"
    check "$name: Version $version" test "$(field "$deb" Version)" = "$version"
    check "$name: Architecture $arch" test "$(field "$deb" Architecture)" = "$arch"
    check "$name: Maintainer" grep -q '<.*@.*>' <<<"$(field "$deb" Maintainer)"
    check "$name: Description" test -n "$(field "$deb" Description)"
done
for dep in libqt6quick6 libqt6qml6 libqt6gui6 libcups2 libzxing2 qml6-module-qtquick-controls \
           qml6-module-qtquick-layouts qml6-module-qtquick-window qml6-module-qtquick-templates; do
    check "tarvio depende de $dep" has_dep "$terminal_deb" "$dep"
done
for dep in libsqlite3-0 libsodium23 libturbojpeg0 adduser; do
    check "movirasrv-ref depende de $dep" has_dep "$server_deb" "$dep"
done
check "movirasrv-ref não depende de Qt" bash -c "! dpkg-deb -f '$server_deb' Depends | grep -q qt6"

# --- files ---------------------------------------------------------------------------------------------
for f in usr/bin/tarvio usr/bin/tarvio-ctl usr/bin/movirasrv-ref; do
    check "/$f executável" test -x "$root/$f"
done
desktop=$root/usr/share/applications/tarvio.desktop
check "atalho do menu" test -f "$desktop"
check "ícone" test -s "$root/usr/share/icons/hicolor/scalable/apps/tarvio.svg"
check "atalho executa tarvio" grep -qx 'Exec=tarvio' "$desktop"
check "atalho usa o ícone tarvio" grep -qx 'Icon=tarvio' "$desktop"
check "atalho é uma aplicação" grep -qx 'Type=Application' "$desktop"
if command -v desktop-file-validate >/dev/null; then
    check "desktop-file-validate" desktop-file-validate "$desktop"
fi
check "tarvio-ctl do pacote executa e tem o diagnóstico" bash -c "'$root/usr/bin/tarvio-ctl' --help | grep -q '^  diagnostico'"
unit=$root/usr/lib/systemd/system/movirasrv-ref.service
defaults=$root/etc/default/movirasrv-ref
check "unidade systemd" test -f "$unit"
check "configuração em /etc/default" test -f "$defaults"
check "/etc/default só para root (pode ter a senha de demonstração)" \
    test "$(dpkg-deb -c "$server_deb" | awk '$NF=="./etc/default/movirasrv-ref"{print $1}')" = "-rw-------"
check "/etc/default/movirasrv-ref é conffile" \
    bash -c "dpkg-deb --ctrl-tarfile '$server_deb' | tar -xO ./conffiles | grep -qx /etc/default/movirasrv-ref"
check "/etc/default/movirasrv-ref nada ativa por padrão" bash -c "! grep -q '^[^#]' '$defaults'"

# --- the unit ------------------------------------------------------------------------------------------
value() { sed -n "s/^$1=//p" "$unit"; }
check "serviço com usuário próprio" test "$(value User)" = "movirasrv-ref"
check "serviço com grupo próprio" test "$(value Group)" = "movirasrv-ref"
check "reinicia em falha" test "$(value Restart)" = "on-failure"
check "lê /etc/default/movirasrv-ref (opcional)" test "$(value EnvironmentFile)" = "-/etc/default/movirasrv-ref"
check "escuta 127.0.0.1:4567 por padrão" grep -qx 'Environment=MOVIRASRV_LISTEN=127.0.0.1:4567' "$unit"
check "dados em /var/lib/movirasrv-ref" grep -q -- '--data /var/lib/movirasrv-ref' <<<"$(value ExecStart)"
check "StateDirectory" test "$(value StateDirectory)" = "movirasrv-ref"
check "sem dados de demonstração por padrão" bash -c "! grep -q -- '--demo' <<<'$(value ExecStart)'"
check "WantedBy multi-user" test "$(value WantedBy)" = "multi-user.target"

if command -v systemd-analyze >/dev/null; then
    # Verified with the program path pointed into the scratch root: the host has no package installed.
    mkdir -p "$work/unit"
    sed "s|/usr/bin/movirasrv-ref|$root/usr/bin/movirasrv-ref|" "$unit" >"$work/unit/movirasrv-ref.service"
    if out=$(systemd-analyze verify "$work/unit/movirasrv-ref.service" 2>&1) &&
        ! grep -q 'movirasrv-ref' <<<"$out"; then
        pass "systemd-analyze verify"
    else
        echo "$out"
        fail "systemd-analyze verify"
    fi
else
    echo "systemd-analyze ausente: verificação da unidade pulada"
fi

# The unit's command line, with its default environment, starts the packaged server. Port 0 and a
# temporary folder stand in for the real ones so that the test never collides with a running server.
exec_start=$(value ExecStart)
listen_default=$(sed -n 's/^Environment=MOVIRASRV_LISTEN=//p' "$unit")
args=${exec_start#/usr/bin/movirasrv-ref }
args=${args//\$\{MOVIRASRV_LISTEN\}/${listen_default%:*}:0}
args=${args//\/var\/lib\/movirasrv-ref/$work/data}
args=${args//\$MOVIRASRV_OPTS/}
mkdir -p "$work/data"
# shellcheck disable=SC2086
"$root/usr/bin/movirasrv-ref" $args >"$work/server.out" 2>"$work/server.err" &
server_pid=$!
for _ in $(seq 100); do
    grep -q '^listening on' "$work/server.out" && break
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
done
check "servidor do pacote escuta em 127.0.0.1 ($(head -1 "$work/server.out"))" \
    grep -q '^listening on 127\.0\.0\.1:[1-9]' "$work/server.out"
check "servidor sem --demo não cria a demonstração" test ! -e "$work/data/demo.sqlite"
kill "$server_pid" 2>/dev/null
wait "$server_pid"; status=$?
server_pid=""
check "servidor encerra com 0 em SIGTERM (senão o systemd o reinicia)" test "$status" = 0

# --- maintainer scripts --------------------------------------------------------------------------------
ctrl=$work/ctrl
mkdir -p "$ctrl"
dpkg-deb -e "$server_deb" "$ctrl"
for s in postinst prerm postrm; do
    check "$s executável" test -x "$ctrl/$s"
    check "$s sintaxe" sh -n "$ctrl/$s"
done
# postinst against stand-ins for the system tools: each records how it was called. Two rows: a system
# with adduser, and one with only useradd.
for row in "adduser:adduser --system" "useradd:useradd --system"; do
    tool=${row%%:*}; expected=${row#*:}
    stubs=$work/stubs-$tool
    mkdir -p "$stubs"
    names="getent mkdir chown chmod systemctl groupadd useradd"
    [ "$tool" = adduser ] && names="$names adduser addgroup"
    for n in $names; do
        printf '#!/bin/sh\necho "%s $*" >>"%s"\n[ "%s" = getent ] && exit 2\nexit 0\n' \
            "$n" "$work/calls-$tool" "$n" >"$stubs/$n"
        chmod +x "$stubs/$n"
    done
    PATH=$stubs /bin/sh "$ctrl/postinst" configure "" >/dev/null 2>&1
    calls=$(cat "$work/calls-$tool" 2>/dev/null)
    check "postinst ($tool) cria o usuário de sistema" grep -q "^$expected .*movirasrv-ref$" <<<"$calls"
    check "postinst ($tool) usuário sem shell" grep -q "^$tool .*nologin" <<<"$calls"
    check "postinst ($tool) entrega /var/lib/movirasrv-ref ao usuário" \
        grep -qx 'chown movirasrv-ref:movirasrv-ref /var/lib/movirasrv-ref' <<<"$calls"
    check "postinst ($tool) /var/lib/movirasrv-ref 0750" grep -qx 'chmod 0750 /var/lib/movirasrv-ref' <<<"$calls"
done

if [ "$failures" -gt 0 ]; then
    echo "$failures verificações falharam"
    exit 1
fi
echo "pacotes conferidos"
