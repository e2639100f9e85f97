#!/usr/bin/env python3
"""A proxy between the terminal and a back office that loses answers on purpose.

For trying by hand what the terminal does when an answer is lost after the back office acted:
everything passes through unchanged, except the answer to the next request of the chosen command
(it still reaches the back office, which acts on it). That answer is thrown away and the terminal's
connection is dropped (default) or left open and silent (--stall), as a back office that stalls.

    python3 scripts/fault-proxy.py --listen 4568 --server 127.0.0.1:4567 --lose pdv.finalizarVenda

Point Tarvio.token's "port" at the --listen port. Each line typed on standard input arms the proxy
again with that command (empty line: the same one), so one run can lose several answers.
"""
import argparse
import json
import os
import socket
import sys
import threading

lock = threading.Lock()
armed = {"command": None, "stall": False}
exit_after_loss = False


def log(text):
    print(text, file=sys.stderr, flush=True)


def command_of(line):
    try:
        return json.loads(line).get("command")
    except (ValueError, AttributeError):
        return None


def pair(terminal, server_addr):
    try:
        server = socket.create_connection(server_addr)
    except OSError as e:
        log(f"back office unreachable: {e}")
        terminal.close()
        return
    lose = {"count": 0, "stall": False, "dead": False}

    def upstream():
        buf = b""
        try:
            while True:
                data = terminal.recv(65536)
                if not data:
                    break
                buf += data
                while b"\n" in buf:
                    line, buf = buf.split(b"\n", 1)
                    cmd = command_of(line)
                    with lock:
                        if cmd and cmd == armed["command"]:
                            armed["command"] = None
                            lose["count"] += 1
                            lose["stall"] = armed["stall"]
                            log(f"{cmd}: passed on, its answer will be lost")
                    server.sendall(line + b"\n")
        except OSError:
            pass
        finally:
            try:
                server.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def downstream():
        buf = b""
        try:
            while True:
                data = server.recv(65536)
                if not data:
                    break
                buf += data
                while b"\n" in buf:
                    line, buf = buf.split(b"\n", 1)
                    if lose["dead"]:
                        continue
                    if lose["count"] > 0:
                        lose["count"] -= 1
                        lose["dead"] = True
                        if lose["stall"]:
                            log("answer thrown away; the connection stays open and silent")
                            continue
                        log("answer thrown away; connection dropped")
                        terminal.shutdown(socket.SHUT_RDWR)
                        server.close()
                        if exit_after_loss:
                            log("and the proxy goes away (start it again to let the terminal back in)")
                            os._exit(0)
                        return
                    terminal.sendall(line + b"\n")
        except OSError:
            pass
        finally:
            if not lose["dead"] or not lose["stall"]:
                try:
                    terminal.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass

    threading.Thread(target=upstream, daemon=True).start()
    threading.Thread(target=downstream, daemon=True).start()


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--listen", type=int, required=True, help="port on 127.0.0.1 for the terminal")
    p.add_argument("--server", required=True, help="the back office, HOST:PORT")
    p.add_argument("--lose", help="command whose next answer is lost, e.g. pdv.sangria")
    p.add_argument("--stall", action="store_true", help="keep the connection open and silent instead")
    p.add_argument("--exit-after-loss", action="store_true",
                   help="after dropping the connection, stop listening too (the back office looks gone)")
    a = p.parse_args()
    global exit_after_loss
    exit_after_loss = a.exit_after_loss
    host, _, port = a.server.rpartition(":")
    server_addr = (host or "127.0.0.1", int(port))
    armed["command"], armed["stall"] = a.lose, a.stall
    last = a.lose

    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", a.listen))
    listener.listen()
    log(f"listening on 127.0.0.1:{a.listen} → {server_addr[0]}:{server_addr[1]}; losing: {a.lose or 'nothing'}")

    def arm_from_stdin():
        nonlocal last
        for line in sys.stdin:
            cmd = line.strip() or last
            with lock:
                armed["command"] = cmd
            last = cmd
            log(f"armed: {cmd}")

    threading.Thread(target=arm_from_stdin, daemon=True).start()
    while True:
        conn, _ = listener.accept()
        conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        pair(conn, server_addr)


if __name__ == "__main__":
    main()
