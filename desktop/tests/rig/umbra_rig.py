"""The desktop test rig: the real program on a private desktop of its own.

A Session owns one virtual display (Xvfb), one session bus, one window manager (openbox) and, when
asked, a notification service (dunst), a tray host (the StatusNotifier watcher) and a keyring; a
private HOME with its own XDG folders, a Downloads folder and a URL handler that records what it is
given; and a Recorder, the loopback peer the fixture pages report to and take actions from.

Nothing is D-Bus activated: each service runs only when started here. Every daemon's output goes
to a file in the session folder; a daemon that ends before it is ready is started again a few
times, and the error names its log. Every process is started here and ended here, by its PID.
UMBRA_RIG_KEEP=1 keeps the session folder after the test.

A DispatchService is the local dispatch service with a fresh copy of its demo data, for the tests
that run the program's own client against a real service.
"""

import json
import os
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time
import unittest
import urllib.error
import urllib.request
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path

HOST = os.environ.get("UMBRA_HOST", "")
TESTHOST = os.environ.get("UMBRA_TESTHOST", "")
# The real client under the test host's switches (UMBRA_TESTHOST_POLL_MS and friends).
TESTCLIENT = os.environ.get("UMBRA_TESTCLIENT", "")
SOURCE_DIR = Path(os.environ.get("UMBRA_SOURCE_DIR") or Path(__file__).resolve().parents[3])
PRODUCT = TITLE = "Umbra Vazovodo"
IDENTIFIER = "zer.azozududazezu.vud"
# The attributes under which the program keeps its sign-in (the bearer token) in the keyring.
SIGN_IN = ("xdg:schema", "org.umbra.BearerToken", "account", IDENTIFIER)
# The program's own origin, which the dispatch service must admit.
PROGRAM_ORIGIN = "umbra://localhost"
DISPATCH = os.environ.get("UMBRA_DISPATCH_BIN", "")
# Every demo account of the dispatch service signs in with it.
DEMO_PASSWORD = "demo-password-1!"

# How long one try of a daemon may take to be ready, and how many tries it gets. A loaded machine
# (two cores, a build and other sessions beside it) can take seconds to start one.
DAEMON_WAIT = float(os.environ.get("UMBRA_RIG_DAEMON_WAIT", "30"))
DAEMON_TRIES = 3


def wait_for(predicate, timeout=20.0, interval=0.1, what="condition"):
    """The first true value of `predicate()`, polled until `timeout` seconds have passed."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise TimeoutError(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(interval)


def _tail(path, size=2000):
    try:
        return Path(path).read_text(errors="replace")[-size:]
    except OSError:
        return ""


# ----- the recorder -----------------------------------------------------------------------------
EVIL_PAGE = """<!doctype html><html><body><script>
const findings = { kind: 'evil' };
findings.ownHost = typeof window.__umbraHost;
findings.ownHandler = typeof (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.umbraHost);
try { findings.parentHost = typeof parent.__umbraHost; } catch (e) { findings.parentHost = 'blocked'; }
try { findings.parentHandler = typeof parent.webkit.messageHandlers.umbraHost; } catch (e) { findings.parentHandler = 'blocked'; }
parent.postMessage({ umbraBridge: 'call', id: 900001, facility: 'window', operation: 'toggleMaximize', args: {} }, '*');
parent.postMessage({ umbraBridge: 'call', id: 900002, facility: 'process', operation: 'relaunch', args: {} }, '*');
fetch('/report', { method: 'POST', body: JSON.stringify(findings) });
</script></body></html>"""


class Recorder:
    """The fixture pages' loopback peer (CORS open).

    A page POSTs reports {kind, ...}. The desktop page asks for work with 'ready' reports, which
    are not kept (it sends one every 150 ms): the last one is `ready`, and each is answered with
    the next queued action (`do`). Any other report is kept and answered with the command queued
    for its kind in `commands`, if any. GET /evil.html is a page of another origin for framing
    tests; GET /attachment.csv is a download the page did not make."""

    def __init__(self):
        self.reports = []
        self.actions = []
        self.commands = {}
        self.ready = None
        self.cond = threading.Condition()
        recorder = self

        class Handler(BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def _send(self, status, content_type, data, extra=()):
                self.send_response(status)
                self.send_header("Access-Control-Allow-Origin", "*")
                self.send_header("Content-Type", content_type)
                self.send_header("Content-Length", str(len(data)))
                self.send_header("Cache-Control", "no-store")
                for name, value in extra:
                    self.send_header(name, value)
                self.end_headers()
                self.wfile.write(data)

            def do_OPTIONS(self):
                self.send_response(204)
                self.send_header("Access-Control-Allow-Origin", "*")
                self.send_header("Access-Control-Allow-Headers", "*")
                self.end_headers()

            def do_GET(self):
                if self.path.startswith("/evil.html"):
                    self._send(200, "text/html; charset=utf-8", EVIL_PAGE.encode())
                elif self.path.startswith("/attachment.csv"):
                    self._send(200, "text/csv", b"not,made,by,the,page\r\n",
                               [("Content-Disposition", 'attachment; filename="attachment.csv"')])
                else:
                    self._send(404, "text/plain", b"")

            def do_POST(self):
                length = min(int(self.headers.get("Content-Length", "0")), 1 << 20)
                body = self.rfile.read(length)
                try:
                    report = json.loads(body or b"{}")
                except ValueError:
                    report = {"kind": "unreadable", "body": body.decode("utf-8", "replace")}
                self._send(200, "application/json", json.dumps(recorder._take(report)).encode())

        self.server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.server.daemon_threads = True
        self.origin = f"http://127.0.0.1:{self.server.server_address[1]}"
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def _take(self, report):
        with self.cond:
            if report.get("kind") == "ready":
                self.ready = report
                self.cond.notify_all()
                return self.actions.pop(0) if self.actions else {}
            self.reports.append(report)
            self.cond.notify_all()
            return self.commands.pop(report.get("kind"), {})

    def wait(self, kind, predicate=None, after=0, count=1, timeout=20.0):
        """The `count`-th report of `kind` (from index `after` on) that satisfies `predicate`."""
        deadline = time.monotonic() + timeout
        with self.cond:
            while True:
                found = [r for r in self.reports[after:]
                         if r.get("kind") == kind and (predicate is None or predicate(r))]
                if len(found) >= count:
                    return found[count - 1]
                left = deadline - time.monotonic()
                if left <= 0:
                    raise TimeoutError(f"no {count} '{kind}' report(s) within {timeout:.0f} s; got {self.kinds()}")
                self.cond.wait(left)

    def wait_ready(self, timeout=30.0, changed_from=None):
        """The page's last 'ready' report once it has made one (and, with `changed_from`, once it
        comes from a page whose 'started' differs: a page loaded anew)."""
        def fresh():
            ready = self.ready
            return ready if ready and (changed_from is None or ready.get("started") != changed_from) else None
        deadline = time.monotonic() + timeout
        with self.cond:
            while not fresh():
                left = deadline - time.monotonic()
                if left <= 0:
                    raise TimeoutError(f"the page did not report ready within {timeout:.0f} s; got {self.kinds()}")
                self.cond.wait(left)
            return fresh()

    def do(self, action, args=None, timeout=20.0):
        """Queues an action for the desktop page and returns the page's report of its outcome."""
        with self.cond:
            start = len(self.reports)
            self.actions.append({"action": action, "args": args or {}})
        return self.wait(action, after=start, timeout=timeout)

    def kinds(self):
        return [r.get("kind") for r in self.reports]

    def mark(self):
        with self.cond:
            return len(self.reports)

    def of(self, kind, after=0):
        with self.cond:
            return [r for r in self.reports[after:] if r.get("kind") == kind]

    def since(self, mark, kind):
        return self.of(kind, after=mark)

    def close(self):
        self.server.shutdown()
        self.server.server_close()


# ----- the local dispatch service --------------------------------------------------------------
def port_free(port, wait=0.0):
    """Whether nothing listens on loopback `port`, waiting up to `wait` seconds for it to become free."""
    deadline = time.monotonic() + wait
    while True:
        with socket.socket() as probe:
            if probe.connect_ex(("127.0.0.1", port)) != 0:
                return True
        if time.monotonic() >= deadline:
            return False
        time.sleep(1)


class DispatchService:
    """umbra-dispatch on loopback with a fresh copy of the demo data (in a folder of its own,
    removed on close), admitting the program's origin; `extra_args` go to it as well.

    `port` 0 takes a free port. The program's client talks only to the port it was built against:
    when another program holds that port for longer than `wait` seconds, the test is skipped.
    The service writes a line per request (method, path, status; never a query or a body) to its
    standard error, which is kept in a file: `requests()`. `headers` go with every `call`: who the
    calling device says it is."""

    WEB_DEVICE = {"X-Client-Platform": "web", "X-Client-Version": "0.0.0"}

    def __init__(self, port=0, extra_args=(), headers=None, timeout=20, wait=0.0):
        self.headers = dict(self.WEB_DEVICE if headers is None else headers)
        self.timeout = timeout
        self.process = None
        self.dir = Path(tempfile.mkdtemp(prefix="umbra-dispatch-"))
        self.log_path = self.dir / "requests.log"
        try:
            deadline = time.monotonic() + wait
            while not ((port == 0 or port_free(port)) and self._start(port, extra_args)):
                if time.monotonic() >= deadline:
                    raise unittest.SkipTest(f"port {port} is taken by another program")
                time.sleep(1)
        except BaseException:
            self.close()
            raise

    def _start(self, port, extra_args):
        """Starts the service; False when another program took the port first."""
        shutil.rmtree(self.dir / "data", ignore_errors=True)
        with open(self.log_path, "wb") as log:
            self.process = subprocess.Popen(
                [DISPATCH, "--listen", f"127.0.0.1:{port}", "--data", str(self.dir / "data"), "--demo",
                 "--allow-origin", PROGRAM_ORIGIN, *extra_args],
                stdout=subprocess.PIPE, stderr=log, text=True, start_new_session=True)
        first = self.process.stdout.readline()
        match = re.match(r"listening on 127\.0\.0\.1:(\d+)", first)
        if match:
            self.port = int(match.group(1))
            self.address = ("127.0.0.1", self.port)
            self.origin = f"http://127.0.0.1:{self.port}"
            self.api = f"{self.origin}/api/v1"
            return True
        self._stop()
        log = self.log()
        if port and "cannot listen" in log:
            return False
        raise RuntimeError(f"the dispatch service did not start: {first!r} {log}")

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def log(self):
        return self.log_path.read_text(errors="replace") if self.log_path.exists() else ""

    def requests(self):
        """(method, path, status) of every request served so far, in order."""
        return [(m, p, int(s)) for m, p, s in re.findall(r"^(\S+) (\S+) (\d{3}) ", self.log(), flags=re.M)]

    def call(self, method, path, token=None, body=None, headers=None):
        """Calls the API (`path` below the API base) as another device would: (status, envelope)."""
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(self.api + path, data=data, method=method)
        for name, value in self.headers.items():
            request.add_header(name, value)
        if body is not None:
            request.add_header("Content-Type", "application/json")
        if token:
            request.add_header("Authorization", f"Bearer {token}")
        for name, value in (headers or {}).items():
            request.add_header(name, value)
        try:
            with urllib.request.urlopen(request, timeout=self.timeout) as answer:
                return answer.status, json.loads(answer.read() or b"{}")
        except urllib.error.HTTPError as error:
            return error.code, json.loads(error.read() or b"{}")

    def data(self, method, path, token=None, body=None, headers=None):
        """The data of a call that must succeed."""
        status, envelope = self.call(method, path, token, body, headers)
        if not 200 <= status < 300:
            raise AssertionError(f"{method} {path} answered {status}: {envelope}")
        return envelope.get("data")

    def sign_in(self, email):
        """Signs a demo account in (the service must not ask for a human check); returns its token."""
        return self.data("POST", "/auth/session", body={"email": email, "password": DEMO_PASSWORD,
                                                        "deviceLabel": "Rig"})["token"]

    def _stop(self):
        if self.process is None:
            return
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(5)
        self.process.stdout.close()

    def close(self):
        self._stop()
        if os.environ.get("UMBRA_RIG_KEEP") != "1":
            shutil.rmtree(self.dir, ignore_errors=True)


# ----- the session ------------------------------------------------------------------------------
BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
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


class DaemonError(TimeoutError):
    """A daemon of the rig did not become ready; the message carries its log."""


class Session:
    """One private desktop. `notifications`, `tray` and `keyring` start dunst, the StatusNotifier
    watcher and an unlocked keyring beside the display, the bus and the window manager."""

    def __init__(self, screen="1600x1000x24", notifications=False, tray=False, keyring=False):
        self.dir = Path(tempfile.mkdtemp(prefix="umbra-rig-"))
        self.home = self.dir / "home"
        self.logs = self.dir / "logs"
        self.processes = []
        self.names = {}
        self.tray_host = None
        self.monitor = None
        self.recorder = Recorder()
        self.opened_log = self.dir / "opened-urls.txt"
        self.downloads = self.home / "Saved files"
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": str(self.home),
            "XDG_RUNTIME_DIR": str(self.dir / "runtime"),
            "XDG_DATA_HOME": str(self.dir / "data"),
            "XDG_CONFIG_HOME": str(self.dir / "config"),
            "XDG_CACHE_HOME": str(self.dir / "cache"),
            "XDG_DATA_DIRS": f"{self.dir / 'data'}:/usr/local/share:/usr/share",
            "NO_AT_BRIDGE": "1",
            "GDK_BACKEND": "x11",
            "LANG": "C.UTF-8",
        }
        try:
            for folder in ("home", "logs", "runtime", "data", "config", "cache", "bus", "services"):
                (self.dir / folder).mkdir(mode=0o700)
            # The user's Downloads folder by the XDG user-dirs file, under a name of its own.
            (self.dir / "config" / "user-dirs.dirs").write_text('XDG_DOWNLOAD_DIR="$HOME/Saved files"\n')
            self._register_url_handler()
            self._start_display(screen)
            self._start_bus()
            self._start_window_manager()
            if notifications:
                self._start_daemon("dunst", ["dunst"], lambda _: self._has_name("org.freedesktop.Notifications"))
                self._start_monitor()
            if tray:
                self.start_tray()
            if keyring:
                self._start_keyring()
        except BaseException:
            self.close()
            raise

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    # ----- processes --------------------------------------------------------------------------
    def _log_path(self, name, stream):
        number = self.names.get(name, 0)
        return self.logs / f"{name}-{number}.{stream}"

    def _spawn(self, argv, name=None, env=None, stdin=subprocess.DEVNULL, **kwargs):
        """Starts a process in a session of its own; its output goes to logs/NAME-N.out and .err."""
        name = name or Path(argv[0]).name
        self.names[name] = self.names.get(name, 0) + 1
        out_path, err_path = self._log_path(name, "out"), self._log_path(name, "err")
        with open(out_path, "wb") as out, open(err_path, "wb") as err:
            process = subprocess.Popen(argv, env=env or self.env, stdin=stdin, stdout=out, stderr=err,
                                       start_new_session=True, **kwargs)
        process.log_out, process.log_err = str(out_path), str(err_path)
        self.processes.append(process)
        return process

    def _start_daemon(self, name, argv, ready, **kwargs):
        """Starts a daemon and waits until `ready()` holds; one that ends first is started again."""
        failures = []
        for attempt in range(1, DAEMON_TRIES + 1):
            process = self._spawn(argv, name=name, **kwargs)
            deadline = time.monotonic() + DAEMON_WAIT
            while process.poll() is None and time.monotonic() < deadline:
                if ready(process):
                    return process
                time.sleep(0.1)
            if process.poll() is None and ready(process):
                return process
            code = process.poll()
            self.stop(process, timeout=5)
            failures.append(f"try {attempt}: {'ended with ' + str(code) if code is not None else 'not ready'}"
                            f" after {DAEMON_WAIT - max(0.0, deadline - time.monotonic()):.1f} s; "
                            f"{process.log_err}:\n{_tail(process.log_err)}{_tail(process.log_out, 500)}")
        raise DaemonError(f"{name} did not start:\n" + "\n".join(failures))

    @staticmethod
    def _read_line(process, fd, timeout):
        """A line the process writes to `fd` ('' if it ends or the time runs out first)."""
        os.set_blocking(fd, False)
        data = b""
        deadline = time.monotonic() + timeout
        try:
            while not data.endswith(b"\n") and time.monotonic() < deadline:
                try:
                    chunk = os.read(fd, 256)
                except BlockingIOError:
                    if process.poll() is not None:
                        break
                    time.sleep(0.05)
                    continue
                if not chunk:
                    break
                data += chunk
        finally:
            os.close(fd)
        return data.decode().strip() if data.endswith(b"\n") else ""

    def _start_with_line(self, name, argv, check):
        """Starts a daemon that writes its address to a pipe (the fd replaces {fd} in argv); returns
        the line once `check(line)` holds, trying again when the daemon ends early."""
        failures = []
        for attempt in range(1, DAEMON_TRIES + 1):
            read_fd, write_fd = os.pipe()
            process = self._spawn([a.format(fd=write_fd) for a in argv], name=name, pass_fds=(write_fd,))
            os.close(write_fd)
            line = self._read_line(process, read_fd, DAEMON_WAIT)
            deadline = time.monotonic() + DAEMON_WAIT
            while line and process.poll() is None and time.monotonic() < deadline:
                if check(line):
                    return line
                time.sleep(0.1)
            code = process.poll()
            self.stop(process, timeout=5)
            failures.append(f"try {attempt}: line {line!r}, {'ended with ' + str(code) if code is not None else 'no answer'}; "
                            f"{process.log_err}:\n{_tail(process.log_err)}")
        raise DaemonError(f"{name} did not start:\n" + "\n".join(failures))

    def _start_display(self, screen):
        # -noreset: by default the server starts over whenever its last client leaves, and a
        # client that connects meanwhile is refused. A readiness probe (xdpyinfo here, xprop
        # below) that ends before the window manager has connected triggered exactly that on a
        # loaded machine: openbox "Failed to open the display" and the session never got a window
        # manager.
        def answers(line):
            probe = subprocess.run(["xdpyinfo", "-display", f":{line}"], capture_output=True, timeout=20)
            return probe.returncode == 0
        number = self._start_with_line("Xvfb", ["Xvfb", "-displayfd", "{fd}", "-screen", "0", screen,
                                                "-nolisten", "tcp", "-noreset"], answers)
        self.env["DISPLAY"] = f":{number}"

    def _start_bus(self):
        config = self.dir / "session.conf"
        config.write_text(BUS_CONFIG.format(dir=self.dir / "bus", services=self.dir / "services"))

        def answers(address):
            self.env["DBUS_SESSION_BUS_ADDRESS"] = address
            return self._has_name("org.freedesktop.DBus")
        self._start_with_line("dbus-daemon", ["dbus-daemon", "--config-file", str(config), "--nofork",
                                              "--print-address={fd}"], answers)

    def _start_window_manager(self):
        self._start_daemon("openbox", ["openbox", "--sm-disable"],
                           lambda _: "window id" in self.run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK", check=False))

    def _start_monitor(self):
        """Records every call to the notification service; ready once it has become a monitor."""
        self.monitor = self._start_daemon(
            "dbus-monitor",
            ["dbus-monitor", "--session", "type='method_call',interface='org.freedesktop.Notifications'"],
            lambda process: "member=NameLost" in _tail(process.log_out, 100000))

    def _start_keyring(self):
        def unlocked(_):
            return self._has_name("org.freedesktop.secrets")
        # The password arrives on standard input; a retried daemon gets it again.
        failures = []
        for attempt in range(1, DAEMON_TRIES + 1):
            process = self._spawn(["gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"],
                                  name="gnome-keyring-daemon", stdin=subprocess.PIPE)
            process.stdin.write(b"rig-password\n")
            process.stdin.close()
            try:
                wait_for(lambda: unlocked(process) or process.poll() is not None, timeout=DAEMON_WAIT, what="keyring")
            except TimeoutError:
                pass
            if process.poll() is None and unlocked(process):
                return
            self.stop(process, timeout=5)
            failures.append(f"try {attempt}: {process.log_err}:\n{_tail(process.log_err)}")
        raise DaemonError("gnome-keyring-daemon did not start:\n" + "\n".join(failures))

    def start_tray(self):
        """Starts the tray host (the StatusNotifier watcher) and waits for it on the bus.

        This watcher takes its bus name a moment before it exports its object: a program already
        running that registers its icon in that moment is refused (UnknownObject) and the tray
        library does not try again, so on a loaded machine a tray host started while the program
        runs may show no icon."""
        self.tray_host = self._start_daemon("status-notifier-watcher", ["status-notifier-watcher"],
                                            lambda _: self._has_name("org.kde.StatusNotifierWatcher"))

    def stop_tray(self):
        self.stop(self.tray_host)
        self.tray_host = None
        wait_for(lambda: not self._has_name("org.kde.StatusNotifierWatcher"), what="the tray host to leave the bus")

    def _register_url_handler(self):
        """A handler that records every URL, the default for the four schemes in this desktop's
        own XDG MIME database."""
        handler = self.dir / "record-url"
        handler.write_text(f'#!/bin/sh\nprintf \'%s\\n\' "$1" >> "{self.opened_log}"\n')
        handler.chmod(0o755)
        applications = self.dir / "data" / "applications"
        applications.mkdir(parents=True)
        mime = ";".join(f"x-scheme-handler/{s}" for s in URL_SCHEMES)
        (applications / "umbra-rig-recorder.desktop").write_text(
            "[Desktop Entry]\nType=Application\nName=Rig URL recorder\n"
            f"Exec={handler} %u\nMimeType={mime};\nNoDisplay=true\n")
        (self.dir / "config" / "mimeapps.list").write_text("[Default Applications]\n" + "".join(
            f"x-scheme-handler/{s}=umbra-rig-recorder.desktop\n" for s in URL_SCHEMES))

    # ----- the program ------------------------------------------------------------------------
    def start(self, binary=None, args=(), env=None, name="host"):
        """Starts the program (by default the product) with `env` over the session's; its output
        goes to files in the session (`process.log_out`, `process.log_err`)."""
        environment = dict(self.env)
        environment.update(env or {})
        return self._spawn([binary or HOST, *args], name=name, env=environment)

    def launch(self, binary=None, page="/desktop.html", env=None, poll_ms=None, name="host"):
        """Starts the test host (or `binary` built with its switches) on fixture `page`, which
        reports to the recorder; `page` None keeps the program's own start page; `poll_ms` sets
        the poll interval."""
        environment = {"UMBRA_TESTHOST_ORIGIN": self.recorder.origin}
        if page:
            separator = "&" if "?" in page else "?"
            environment["UMBRA_TESTHOST_PAGE"] = f"{page}{separator}r={self.recorder.origin}"
        if poll_ms:
            environment["UMBRA_TESTHOST_POLL_MS"] = str(poll_ms)
        environment.update(env or {})
        return self.start(binary or TESTHOST, env=environment, name=name)

    def launch_ready(self, binary=None, page="/desktop.html", env=None, poll_ms=None):
        """`launch`, then waits for the program's main window and for the page's first 'ready'
        report since this launch: (process, window)."""
        self.recorder.ready = None
        host = self.launch(binary, page=page, env=env, poll_ms=poll_ms)
        window = self.main_window(host.pid)
        self.recorder.wait_ready()
        return host, window

    def stop(self, process, sig=signal.SIGTERM, timeout=15.0):
        """Signals the process and returns its exit code; one that outlives `timeout` is killed."""
        if process.poll() is None:
            process.send_signal(sig)
        try:
            return process.wait(timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            return process.wait(5)

    def log_of(self, process):
        """The process's standard error and output so far."""
        return _tail(process.log_err, 1 << 24) + _tail(process.log_out, 1 << 24)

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

    def stored(self, text):
        """Whether `text` has reached a file of the program's local storage (the engine writes it
        there shortly after the page changes it), as UTF-8 or UTF-16."""
        folder = Path(self.env["XDG_DATA_HOME"]) / IDENTIFIER
        needles = (text.encode(), text.encode("utf-16-le"))
        for path in folder.rglob("*") if folder.exists() else ():
            try:
                data = path.read_bytes() if path.is_file() else b""
            except OSError:
                continue
            if any(needle in data for needle in needles):
                return True
        return False

    def wait_stored(self, text, timeout=20.0):
        wait_for(lambda: self.stored(text), timeout=timeout, what=f"'{text}' to reach local storage on disk")

    def store_sign_in(self, token):
        """Keeps `token` in the session's keyring where the program looks for its sign-in, as a
        sign-in in the program would."""
        subprocess.run(["secret-tool", "store", f"--label={PRODUCT} sign-in", *SIGN_IN], input=token, text=True,
                       env=self.env, check=True, timeout=30)

    def stored_sign_in(self):
        """The sign-in the keyring keeps for the program ('' when none)."""
        return self.run("secret-tool", "lookup", *SIGN_IN, check=False).strip()

    def state_file(self):
        return os.path.join(self.env["XDG_CONFIG_HOME"], IDENTIFIER, ".window-state.json")

    # ----- commands, windows --------------------------------------------------------------------
    def run(self, *argv, check=True, timeout=30):
        """Runs a command on this desktop (arguments, or one list of them) and returns its output."""
        if len(argv) == 1 and isinstance(argv[0], (list, tuple)):
            argv = tuple(argv[0])
        result = subprocess.run([str(a) for a in argv], env=self.env, capture_output=True, text=True, timeout=timeout)
        if check and result.returncode != 0:
            raise RuntimeError(f"{list(argv)} failed with {result.returncode}: {result.stderr}")
        return result.stdout

    def main_window(self, pid=None, timeout=30.0):
        """The X window id of the program's visible main window (of process `pid`, if given)."""
        by_pid = ["--pid", str(pid)] if pid else []
        def find():
            ids = self.run("xdotool", "search", "--onlyvisible", *by_pid, "--name", f"^{TITLE}$", check=False).split()
            return ids[0] if ids else None
        return wait_for(find, timeout=timeout, what="the main window")

    def geometry(self, window):
        """(x, y, width, height) of the window's inside, in root coordinates."""
        values = {}
        for line in self.run("xwininfo", "-id", window).splitlines():
            key, _, value = line.strip().partition(":")
            values[key] = value.strip()
        return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]),
                int(values["Width"]), int(values["Height"]))

    def wait_geometry(self, window, accept, what, timeout=10):
        """The window's geometry once `accept(geometry)` holds."""
        def check():
            geometry = self.geometry(window)
            return geometry if accept(geometry) else None
        return wait_for(check, timeout=timeout, what=what)

    def map_state(self, window):
        match = re.search(r"Map State: (\w+)", self.run("xwininfo", "-id", window, check=False))
        return match.group(1) if match else "Gone"

    def wm_state(self, window):
        """'Normal', 'Iconic' (minimised) or 'Withdrawn' (hidden) as the window manager keeps it."""
        match = re.search(r"window state: (\w+)", self.run("xprop", "-id", window, "WM_STATE", check=False))
        return match.group(1) if match else "Withdrawn"

    def net_wm_state(self, window):
        return self.run("xprop", "-id", window, "_NET_WM_STATE", check=False)

    def active_window(self):
        """The active window's id as xdotool writes it (decimal), or None."""
        return self.run("xdotool", "getactivewindow", check=False).strip() or None

    def close_window(self, window):
        self.run("wmctrl", "-i", "-c", window)

    def activate(self, window):
        """Gives the window the focus and waits until the window manager says it has it."""
        self.run("xdotool", "windowactivate", "--sync", window, check=False)
        wait_for(lambda: self.active_window() == str(int(window)), what="the window to have focus")

    def keys(self, *names):
        """Types key combinations into the focused window, in order."""
        self.run("xdotool", "key", "--clearmodifiers", "--delay", "150", *names)

    def screenshot(self, path):
        self.run("import", "-window", "root", str(path))

    # ----- D-Bus, tray, notifications -----------------------------------------------------------
    def _has_name(self, name):
        out = self.run("gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                       "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner", name,
                       check=False, timeout=10)
        return "true" in out

    def wait_for_name(self, name, timeout=20.0):
        wait_for(lambda: self._has_name(name), timeout, what=f"{name} on the session bus")

    def tray_item(self):
        out = wait_for(lambda: re.search(r"'([^']+)'", self.run(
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
        found = []
        for block in self._service_calls("Notify"):
            strings = re.findall(r'^\s+string "(.*)"$', block, flags=re.M)
            if len(strings) >= 4:
                found.append((strings[0], strings[2], strings[3]))
        return found

    def service_probes(self):
        """How many times a program asked the notification service who it is (GetServerInformation):
        the host does so whenever the page asks whether it may show notifications."""
        return len(self._service_calls("GetServerInformation"))

    def _service_calls(self, member):
        if self.monitor is None:
            raise RuntimeError("the session runs no notification service")
        blocks = _tail(self.monitor.log_out, 1 << 24).split("method call")[1:]
        return [b for b in blocks if f"member={member}\n" in b or f"member={member} " in b]

    # ----- tear-down ----------------------------------------------------------------------------
    def close(self):
        """Ends every process started here (newest first, with whatever each started) and
        removes the session folder."""
        for process in reversed(self.processes):
            if process.poll() is None:
                try:
                    os.killpg(process.pid, signal.SIGTERM)
                except (ProcessLookupError, PermissionError):
                    pass
        for process in reversed(self.processes):
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                try:
                    os.killpg(process.pid, signal.SIGKILL)
                except (ProcessLookupError, PermissionError):
                    pass
                process.wait(timeout=5)
        self.recorder.close()
        if os.environ.get("UMBRA_RIG_KEEP") != "1":
            shutil.rmtree(self.dir, ignore_errors=True)
