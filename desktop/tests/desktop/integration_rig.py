"""A private desktop for one test: X server, session bus, window manager, notification daemon,
tray watcher and (optionally) a keyring, plus a loopback recorder that the fixture pages report
to and take actions from. Every process is started here and ended here, by its PID."""

import json
import os
import re
import shutil
import signal
import subprocess
import tempfile
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path

SOURCE_DIR = Path(os.environ.get("UMBRA_SOURCE_DIR", Path(__file__).resolve().parents[3]))
TESTHOST = os.environ.get("UMBRA_TESTHOST", "")
HOST = os.environ.get("UMBRA_HOST", "")
# The real client under the test host's switches (UMBRA_TESTHOST_POLL_MS and friends).
TESTCLIENT = os.environ.get("UMBRA_TESTCLIENT", "")
PRODUCT = "Umbra Vazovodo"


def wait_until(predicate, timeout=20.0, step=0.1, what="condition"):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(step)
    raise AssertionError(f"timed out after {timeout:.0f} s waiting for {what}")


def _read_line_from_fd(fd, timeout=20.0):
    deadline = time.monotonic() + timeout
    data = b""
    os.set_blocking(fd, False)
    while time.monotonic() < deadline and not data.endswith(b"\n"):
        try:
            chunk = os.read(fd, 256)
            if not chunk:
                break
            data += chunk
        except BlockingIOError:
            time.sleep(0.05)
    os.close(fd)
    return data.decode().strip()


class Recorder:
    """The fixture pages' loopback peer: stores their reports and answers 'ready' with the next action."""

    def __init__(self):
        self.reports = []
        self.actions = []
        self.ready = None
        self.cond = threading.Condition()
        recorder = self

        class Handler(BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def _send(self, body):
                data = json.dumps(body).encode()
                self.send_response(200)
                self.send_header("Access-Control-Allow-Origin", "*")
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)

            def do_OPTIONS(self):
                self.send_response(204)
                self.send_header("Access-Control-Allow-Origin", "*")
                self.send_header("Access-Control-Allow-Headers", "*")
                self.end_headers()

            def do_GET(self):
                if not self.path.startswith("/attachment.csv"):
                    self.send_response(404)
                    self.end_headers()
                    return
                data = b"not,made,by,the,page\r\n"
                self.send_response(200)
                self.send_header("Content-Type", "text/csv")
                self.send_header("Content-Disposition", 'attachment; filename="attachment.csv"')
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)

            def do_POST(self):
                length = int(self.headers.get("Content-Length", "0"))
                try:
                    report = json.loads(self.rfile.read(length) or b"{}")
                except ValueError:
                    report = {"kind": "malformed"}
                self._send(recorder._take(report))

        self.server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    @property
    def origin(self):
        return f"http://127.0.0.1:{self.server.server_address[1]}"

    def _take(self, report):
        with self.cond:
            if report.get("kind") == "ready":
                self.ready = report
                self.cond.notify_all()
                return self.actions.pop(0) if self.actions else {}
            self.reports.append(report)
            self.cond.notify_all()
        return {}

    def wait_for(self, kind, predicate=lambda r: True, timeout=20.0, after=0):
        deadline = time.monotonic() + timeout
        with self.cond:
            while True:
                for report in self.reports[after:]:
                    if report.get("kind") == kind and predicate(report):
                        return report
                left = deadline - time.monotonic()
                if left <= 0:
                    raise AssertionError(f"no '{kind}' report within {timeout:.0f} s; got {self.kinds()}")
                self.cond.wait(left)

    def wait_ready(self, timeout=30.0):
        """The page's last 'ready' report, once it has made one."""
        return wait_until(lambda: self.ready, timeout, what="the page to be ready")

    def kinds(self):
        return [r.get("kind") for r in self.reports]

    def mark(self):
        with self.cond:
            return len(self.reports)

    def do(self, action, args=None, timeout=20.0):
        """Queues an action for the page and returns its outcome report."""
        with self.cond:
            start = len(self.reports)
            self.actions.append({"action": action, "args": args or {}})
        return self.wait_for(action, timeout=timeout, after=start)

    def since(self, mark, kind):
        with self.cond:
            return [r for r in self.reports[mark:] if r.get("kind") == kind]

    def close(self):
        self.server.shutdown()
        self.server.server_close()


SESSION_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir={dir}</listen>
  <auth>EXTERNAL</auth>
  <servicedir>{services}</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""

URL_SCHEMES = ("http", "https", "mailto", "tel")


class Desktop:
    """One private desktop. Nothing is D-Bus activated: each service runs only when started here."""

    def __init__(self, keyring=True, tray=True, notifications=True):
        self.tmp = Path(tempfile.mkdtemp(prefix="umbra-desktop-"))
        self.processes = []
        self.keyring = keyring
        self.tray = tray
        self.notification_service = notifications
        self.tray_host = None
        self.recorder = Recorder()
        self.opened_log = self.tmp / "opened-urls.txt"
        self.env = {}

    # ----- set-up -------------------------------------------------------------------------
    def __enter__(self):
        try:
            self._start()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()

    def _spawn(self, argv, **kwargs):
        log = open(self.tmp / f"{Path(argv[0]).name}-{len(self.processes)}.log", "wb")
        process = subprocess.Popen(argv, env=kwargs.pop("env", self.env), stdout=log, stderr=subprocess.STDOUT,
                                   **kwargs)
        log.close()
        self.processes.append(process)
        return process

    def _start(self):
        home = self.tmp / "home"
        runtime = self.tmp / "runtime"
        for folder in (home, runtime, self.tmp / "data", self.tmp / "config", self.tmp / "cache", self.tmp / "bus",
                       self.tmp / "services"):
            folder.mkdir(mode=0o700)
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": str(home),
            "XDG_RUNTIME_DIR": str(runtime),
            "XDG_DATA_HOME": str(self.tmp / "data"),
            "XDG_CONFIG_HOME": str(self.tmp / "config"),
            "XDG_CACHE_HOME": str(self.tmp / "cache"),
            "XDG_DATA_DIRS": f"{self.tmp / 'data'}:/usr/local/share:/usr/share",
            "NO_AT_BRIDGE": "1",
            "GDK_BACKEND": "x11",
            "LANG": "C.UTF-8",
        }
        # The user's Downloads folder by the XDG user-dirs file, under a name of its own.
        self.downloads = home / "Saved files"
        (self.tmp / "config" / "user-dirs.dirs").write_text('XDG_DOWNLOAD_DIR="$HOME/Saved files"\n')
        self._start_display()
        self._start_bus()
        self._spawn(["openbox", "--sm-disable"])
        if self.notification_service:
            self._spawn(["dunst"])
            self.wait_for_name("org.freedesktop.Notifications")
        if self.tray:
            self.start_tray()
        if self.keyring:
            self._start_keyring()
        self._register_url_handler()
        self.monitor = self._spawn(["dbus-monitor", "--session",
                                    "type='method_call',interface='org.freedesktop.Notifications',member='Notify'"])
        time.sleep(0.3)

    def start_tray(self):
        """Starts the tray host (the StatusNotifier watcher) and waits for it on the bus."""
        self.tray_host = self._spawn(["status-notifier-watcher"])
        self.wait_for_name("org.kde.StatusNotifierWatcher")

    def stop_tray(self):
        self.stop(self.tray_host)
        self.tray_host = None
        wait_until(lambda: "true" not in self._name_has_owner("org.kde.StatusNotifierWatcher"),
                   what="the tray host to leave the bus")

    def _name_has_owner(self, name):
        return self.run("gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                        "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner", name, check=False)

    def _start_display(self):
        read_fd, write_fd = os.pipe()
        self._spawn(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
                    pass_fds=[write_fd])
        os.close(write_fd)
        self.env["DISPLAY"] = ":" + _read_line_from_fd(read_fd)

    def _start_bus(self):
        config = self.tmp / "session.conf"
        config.write_text(SESSION_CONFIG.format(dir=self.tmp / "bus", services=self.tmp / "services"))
        read_fd, write_fd = os.pipe()
        self._spawn(["dbus-daemon", "--config-file", str(config), "--nofork", f"--print-address={write_fd}"],
                    pass_fds=[write_fd])
        os.close(write_fd)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = _read_line_from_fd(read_fd)

    def _start_keyring(self):
        process = subprocess.Popen(["gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"],
                                   env=self.env, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        self.processes.append(process)
        process.stdin.write(b"rig-password\n")
        process.stdin.close()
        self.wait_for_name("org.freedesktop.secrets")

    def _register_url_handler(self):
        """A handler that records every URL, made the default for the four schemes in this
        desktop's own XDG MIME database."""
        handler = self.tmp / "record-url"
        handler.write_text(f'#!/bin/sh\nprintf \'%s\\n\' "$1" >> "{self.opened_log}"\n')
        handler.chmod(0o755)
        applications = self.tmp / "data" / "applications"
        applications.mkdir()
        mime = ";".join(f"x-scheme-handler/{s}" for s in URL_SCHEMES)
        (applications / "umbra-rig-recorder.desktop").write_text(
            "[Desktop Entry]\nType=Application\nName=Rig URL recorder\n"
            f"Exec={handler} %u\nMimeType={mime};\nNoDisplay=true\n")
        for scheme in URL_SCHEMES:
            subprocess.run(["xdg-mime", "default", "umbra-rig-recorder.desktop", f"x-scheme-handler/{scheme}"],
                           env=self.env, check=False, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        mimeapps = self.tmp / "config" / "mimeapps.list"
        if not mimeapps.exists():  # xdg-mime could not tell the desktop: write the database entry directly
            mimeapps.write_text("[Default Applications]\n" + "".join(
                f"x-scheme-handler/{s}=umbra-rig-recorder.desktop\n" for s in URL_SCHEMES))

    # ----- the program --------------------------------------------------------------------
    def launch(self, binary=None, page="/desktop.html", extra_env=None, poll_ms=None):
        """Starts the program; `page` None keeps its own start page; `poll_ms` sets the test
        host's poll interval."""
        env = dict(self.env)
        env["UMBRA_TESTHOST_ORIGIN"] = self.recorder.origin
        if page:
            env["UMBRA_TESTHOST_PAGE"] = f"{page}?r={self.recorder.origin}"
        if poll_ms:
            env["UMBRA_TESTHOST_POLL_MS"] = str(poll_ms)
        env.update(extra_env or {})
        return self._spawn([binary or TESTHOST], env=env)

    def web_processes(self, pid):
        """PIDs of the page processes below `pid` (also inside a sandbox's own process)."""
        children = {}
        for entry in Path("/proc").iterdir():
            if entry.name.isdigit():
                try:
                    fields = (entry / "stat").read_text().rsplit(")", 1)[1].split()
                    comm = (entry / "comm").read_text().strip()
                except OSError:
                    continue
                children.setdefault(int(fields[1]), []).append((int(entry.name), comm))
        found, todo = [], [pid]
        while todo:
            for child, comm in children.get(todo.pop(), []):
                todo.append(child)
                if comm.startswith("WebKitWebProces"):
                    found.append(child)
        return found

    def opened_urls(self):
        return self.opened_log.read_text().splitlines() if self.opened_log.exists() else []

    # ----- D-Bus, windows, tray, notifications ----------------------------------------------
    def run(self, *argv, check=True):
        return subprocess.run(list(argv), env=self.env, check=check, capture_output=True, text=True,
                              timeout=30).stdout

    def wait_for_name(self, name, timeout=20.0):
        wait_until(lambda: "true" in self._name_has_owner(name), timeout, what=f"{name} on the session bus")

    def main_window(self, pid, timeout=30.0):
        def find():
            out = self.run("xdotool", "search", "--onlyvisible", "--pid", str(pid), "--name", f"^{PRODUCT}$",
                           check=False)
            ids = out.split()
            return ids[0] if ids else None
        return wait_until(find, timeout, what="the main window")

    def map_state(self, window):
        out = self.run("xwininfo", "-id", window, check=False)
        match = re.search(r"Map State: (\w+)", out)
        return match.group(1) if match else "Gone"

    def wm_state(self, window):
        """'Normal', 'Iconic' (minimised) or 'Withdrawn' (hidden) as the window manager keeps it."""
        match = re.search(r"window state: (\w+)", self.run("xprop", "-id", window, "WM_STATE", check=False))
        return match.group(1) if match else "Withdrawn"

    def close_window(self, window):
        self.run("wmctrl", "-i", "-c", window)

    def activate(self, window):
        self.run("xdotool", "windowactivate", "--sync", window, check=False)
        time.sleep(0.3)

    def keys(self, *names):
        for name in names:
            self.run("xdotool", "key", "--clearmodifiers", name)
            time.sleep(0.15)

    def tray_item(self):
        out = wait_until(lambda: re.search(r"'([^']+)'", self.run(
            "gdbus", "call", "--session", "--dest", "org.kde.StatusNotifierWatcher", "--object-path",
            "/StatusNotifierWatcher", "--method", "org.freedesktop.DBus.Properties.Get",
            "org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems", check=False)), timeout=40,
            what="a tray item")
        service, _, path = out.group(1).partition("/")
        if path:
            return service, "/" + path
        # The watcher knows only the bus name: find the object that is the item.
        tree = self.run("gdbus", "introspect", "--session", "--dest", service, "--object-path", "/", "--recurse")
        node, items = None, []
        for line in tree.splitlines():
            found = re.match(r"\s*node (\S+) \{", line)
            if found:
                node = found.group(1)
            elif "interface org.kde.StatusNotifierItem " in line + " ":
                items.append(node)
        if items:
            return service, items[-1]
        raise AssertionError(f"no StatusNotifierItem object on {service}")

    def tray_property(self, name):
        service, path = self.tray_item()
        return self.run("gdbus", "call", "--session", "--dest", service, "--object-path", path, "--method",
                        "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierItem", name)

    def tray_menu(self):
        service, _ = self.tray_item()
        menu = re.search(r"objectpath '([^']+)'", self.tray_property("Menu")).group(1)
        layout = self.run("gdbus", "call", "--session", "--dest", service, "--object-path", menu, "--method",
                          "com.canonical.dbusmenu.GetLayout", "--", "0", "-1", "@as []")
        items = {label: int(number) for number, label in re.findall(r"\((\d+), \{[^}]*'label': <'([^']*)'>", layout)}
        return service, menu, items

    def tray_click(self, label):
        service, menu, items = self.tray_menu()
        self.run("gdbus", "call", "--session", "--dest", service, "--object-path", menu, "--method",
                 "com.canonical.dbusmenu.Event", "--", str(items[label]), "clicked", "<int32 0>", "0")

    def notifications(self):
        """(app name, summary, body) of every Notify call seen on the bus so far, in order."""
        log = Path(self.tmp / "dbus-monitor-{}.log".format(self.processes.index(self.monitor)))
        text = log.read_text(errors="replace") if log.exists() else ""
        found = []
        for block in text.split("method call")[1:]:
            strings = re.findall(r'^\s+string "(.*)"$', block, flags=re.M)
            if len(strings) >= 4:
                found.append((strings[0], strings[2], strings[3]))
        return found

    # ----- tear-down ------------------------------------------------------------------------
    def stop(self, process, timeout=10.0):
        if process.poll() is None:
            process.send_signal(signal.SIGTERM)
            try:
                process.wait(timeout)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait(5)
        return process.returncode

    def close(self):
        for process in reversed(self.processes):
            try:
                self.stop(process, timeout=5)
            except Exception:  # noqa: BLE001 - tear-down goes on
                pass
        self.recorder.close()
        if os.environ.get("UMBRA_RIG_KEEP") != "1":
            shutil.rmtree(self.tmp, ignore_errors=True)

    def log_of(self, process):
        path = self.tmp / f"{Path(process.args[0]).name}-{self.processes.index(process)}.log"
        return path.read_text(errors="replace") if path.exists() else ""
