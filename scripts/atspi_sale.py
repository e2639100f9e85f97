#!/usr/bin/python3
"""A sale's first steps as a screen reader or UI automation sees them: through AT-SPI, finding every
control by its accessible name only, log in, pick an open cash register, add a product and reach the
payment screen.

Needs an X display and a D-Bus session bus (scripts/atspi-sale.sh provides both with xvfb-run and
dbus-run-session). Starts the reference server with demo data on a free loopback port and the terminal
with a token file that points at it, each in a scratch folder of its own.

Exit status: 0 when the payment screen was reached; 77 when no AT-SPI registry answers (nothing to
test here); 1 otherwise, with the step that failed.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

try:
    import pyatspi
except ImportError:  # python3-pyatspi missing: nothing can be tested
    print("SKIP: python3-pyatspi não está instalado", file=sys.stderr)
    sys.exit(77)

SKIP = 77
START = time.monotonic()


def log(text):
    print(f"[{time.monotonic() - START:6.2f} s] {text}", flush=True)


class Failure(Exception):
    pass


def children(node):
    try:
        return [node.getChildAtIndex(i) for i in range(node.childCount)]
    except Exception:  # the node went away while we looked
        return []


def showing(node):
    try:
        return node.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def find(root, predicate):
    """The first showing node, breadth first, for which predicate(name, role) holds; a predicate of
    three arguments also gets the node (predicate(name, role, node))."""
    arity = predicate.__code__.co_argcount
    queue = [root]
    while queue:
        node = queue.pop(0)
        if node is None:
            continue
        try:
            name, role = node.name or "", node.getRole()
        except Exception:
            continue
        if node is not root and showing(node) and (predicate(name, role) if arity == 2 else predicate(name, role, node)):
            return node
        queue.extend(children(node))
    return None


def dump(root, depth=0):
    """The showing part of the tree, one node a line: what a failed step had in front of it."""
    lines = []
    for node in children(root):
        try:
            if node is None or not showing(node):
                continue
            lines.append(f"{'  ' * depth}{node.getRoleName()} {node.name!r}")
        except Exception:
            continue
        lines.extend(dump(node, depth + 1))
    return lines


def wait_for(what, root, predicate, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        node = find(root, predicate)
        if node is not None:
            return node
        time.sleep(0.1)
    raise Failure(f"não encontrado: {what}\n" + "\n".join(dump(root)))


def press(node, what):
    name = node.name  # read first: the node may be gone once pressed
    action = node.queryAction()
    if os.environ.get("TARVIO_ATSPI_DEBUG"):
        log(f"ações de {what}: {[action.getName(i) for i in range(action.nActions)]}")
    for i in range(action.nActions):
        if action.getName(i).lower() in ("press", "click", "activate", "toggle"):
            action.doAction(i)
            log(f"pressionado: {what} ({name!r})")
            return
    if action.nActions > 0:
        action.doAction(0)
        log(f"pressionado: {what} ({name!r})")
        return
    raise Failure(f"sem ação de pressionar: {what}")


def type_into(node, text, what, secret=False):
    shown = "•" * len(text) if secret else text
    try:
        node.queryEditableText().setTextContents(text)
        log(f"escrito em {what}: {shown}")
        return
    except NotImplementedError:
        pass
    # No editable-text interface: focus the field and type as a keyboard would.
    node.queryComponent().grabFocus()
    deadline = time.monotonic() + 5
    while not node.getState().contains(pyatspi.STATE_FOCUSED) and time.monotonic() < deadline:
        time.sleep(0.05)
    for ch in text:
        pyatspi.Registry.generateKeyboardEvent(ord(ch), None, pyatspi.KEY_SYM)
        time.sleep(0.02)
    # What the field now holds (a password field shows as many masks as characters).
    deadline = time.monotonic() + 5
    while True:
        try:
            held = node.queryText().getText(0, -1)
        except Exception:
            held = None
        if held is None or len(held) == len(text) or time.monotonic() > deadline:
            break
        time.sleep(0.05)
    if held is not None and len(held) != len(text):
        raise Failure(f"{what} ficou com {held!r} depois de digitado")
    log(f"digitado em {what}: {shown}")


def application(pid, timeout):
    desktop = pyatspi.Registry.getDesktop(0)
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        for app in children(desktop):
            try:
                if app is not None and app.get_process_id() == pid:
                    return app
            except Exception:
                continue
        time.sleep(0.1)
    raise Failure("o terminal não apareceu no barramento de acessibilidade")


def registry_answers():
    try:
        pyatspi.Registry.getDesktop(0).childCount
        return True
    except Exception as e:  # no a11y bus, no registry
        log(f"registro AT-SPI indisponível: {e}")
        return False


def start_server(server, data, password):
    env = dict(os.environ, MOVIRASRV_DEMO_PASSWORD=password)
    proc = subprocess.Popen([server, "--demo", "--data", data, "--listen", "127.0.0.1:0"],
                            stdout=subprocess.PIPE, stderr=open(os.path.join(data, "server.log"), "w"),
                            env=env, text=True)
    line = proc.stdout.readline()
    m = re.match(r"listening on [^:]+:(\d+)", line or "")
    if not m:
        proc.kill()
        raise Failure("o servidor de demonstração não iniciou: " + open(os.path.join(data, "server.log")).read())
    return proc, int(m.group(1))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--server", required=True, help="movirasrv-ref")
    parser.add_argument("--terminal", required=True, help="tarvio")
    parser.add_argument("--user", default="caixa")
    parser.add_argument("--password", default=os.environ.get("MOVIRASRV_DEMO_PASSWORD", "1234"))
    parser.add_argument("--timeout", type=float, default=20, help="seconds each step may take")
    args = parser.parse_args()

    if not os.environ.get("DISPLAY") or not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        print("SKIP: sem DISPLAY ou sem barramento D-Bus de sessão (use scripts/atspi-sale.sh)", file=sys.stderr)
        return SKIP
    if not registry_answers():
        print("SKIP: nenhum registro AT-SPI responde neste barramento", file=sys.stderr)
        return SKIP

    scratch = tempfile.mkdtemp(prefix="tarvio-atspi-")
    server = terminal = None
    try:
        data = os.path.join(scratch, "dados")
        bindir = os.path.join(scratch, "bin")
        os.makedirs(data)
        os.makedirs(bindir)
        server, port = start_server(args.server, data, args.password)
        log(f"servidor de demonstração em 127.0.0.1:{port}")
        # The token file lives beside the executable: a copy of its own in the scratch folder.
        exe = os.path.join(bindir, "tarvio")
        shutil.copy2(args.terminal, exe)
        with open(os.path.join(bindir, "Tarvio.token"), "w") as f:
            f.write('{"host":"127.0.0.1","port":%d,"codemp":1,"empresa":"Mercadinho Boa Vista",'
                    '"dbuser":"movira","dbname":"demo"}\n' % port)
        env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb",
                   XDG_CONFIG_HOME=os.path.join(scratch, "config"), QT_ACCESSIBILITY="1")
        terminal = subprocess.Popen([exe], env=env, stdout=open(os.path.join(scratch, "tarvio.log"), "w"),
                                    stderr=subprocess.STDOUT)
        app = application(terminal.pid, args.timeout)
        log("terminal no barramento de acessibilidade")
        t = args.timeout

        usuario = wait_for("campo Usuário", app, lambda n, r: n == "Usuário" and r == pyatspi.ROLE_TEXT, t)
        type_into(usuario, args.user, "Usuário")
        # Qt withholds every password field's name (it reads empty while the field is marked as a
        # password); the terminal puts the field's caption in its description instead.
        senha = wait_for("campo Senha", app,
                         lambda n, r, node: r == pyatspi.ROLE_PASSWORD_TEXT and (n or node.description) == "Senha", t)
        type_into(senha, args.password, "Senha", secret=True)
        press(wait_for("botão Entrar", app, lambda n, r: n == "Entrar" and r == pyatspi.ROLE_PUSH_BUTTON, t),
              "Entrar")

        caixa = wait_for("um caixa aberto", app,
                         lambda n, r: n.endswith(", Aberto") and r == pyatspi.ROLE_PUSH_BUTTON, t)
        press(caixa, "caixa")

        # A product card is named by its product and price.
        card = wait_for("cartão de produto", app,
                        lambda n, r: r == pyatspi.ROLE_PUSH_BUTTON and re.search(r", R\$\s?[\d.]+,\d\d$", n), t)
        press(card, "produto")
        press(wait_for("Adicionar ao Carrinho", app,
                       lambda n, r: n == "Adicionar ao Carrinho" and r == pyatspi.ROLE_PUSH_BUTTON, t),
              "Adicionar ao Carrinho")

        def pagamento_pronto(n, r):
            return n == "Pagamento" and r == pyatspi.ROLE_PUSH_BUTTON

        deadline = time.monotonic() + t
        while True:  # enabled once the server's line is in the cart
            botao = wait_for("botão Pagamento", app, pagamento_pronto, t)
            if botao.getState().contains(pyatspi.STATE_ENABLED) and not find(
                    app, lambda n, r: n.startswith("Carrinho vazio")):
                break
            if time.monotonic() > deadline:
                raise Failure("o botão Pagamento não ficou disponível")
            time.sleep(0.1)
        press(botao, "Pagamento")

        wait_for("tela de pagamento (Voltar aos produtos)", app,
                 lambda n, r: n == "Voltar aos produtos" and r == pyatspi.ROLE_PUSH_BUTTON, t)
        log("tela de pagamento alcançada só por nomes acessíveis")
        return 0
    except Failure as e:
        log(f"FALHOU: {e}")
        return 1
    finally:
        for proc in (terminal, server):
            if proc is not None and proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(10)
                except subprocess.TimeoutExpired:
                    proc.kill()
        if os.environ.get("TARVIO_ATSPI_KEEP"):
            log(f"arquivos mantidos em {scratch}")
        else:
            shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
