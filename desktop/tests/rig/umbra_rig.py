"""The desktop test rig: the real program under Xvfb, a private D-Bus session and openbox.

Each Session owns one virtual display, one session bus, one window manager and a private HOME
with its own XDG folders; every process it starts is ended by its PID when the session closes.
A Recorder is a loopback HTTP server that the fixture pages report to (CORS open) and that serves
a page of another origin for framing tests.
"""

import json
import os
import shutil
import signal
import subprocess
import tempfile
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

HOST = os.environ.get("UMBRA_HOST", "")
TESTHOST = os.environ.get("UMBRA_TESTHOST", "")
SOURCE_DIR = os.environ.get("UMBRA_SOURCE_DIR", "")
TITLE = "Umbra Vazovodo"
IDENTIFIER = "zer.azozududazezu.vud"


def wait_for(predicate, timeout=15.0, interval=0.1, what="condition"):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise TimeoutError(f"timed out waiting for {what}")
        time.sleep(interval)


class Session:
    def __init__(self, screen="1600x1000x24"):
        self.dir = tempfile.mkdtemp(prefix="umbra-rig-")
        self.home = os.path.join(self.dir, "home")
        self.processes = []
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_DATA_HOME": os.path.join(self.home, ".local/share"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "XDG_RUNTIME_DIR": os.path.join(self.dir, "runtime"),
            "NO_AT_BRIDGE": "1",
            "GDK_BACKEND": "x11",
            "LANG": "C.UTF-8",
        }
        for key in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"):
            os.makedirs(self.env[key], mode=0o700, exist_ok=True)
        try:
            self._start_display(screen)
            self._start_bus()
            self._start_window_manager()
        except BaseException:
            self.close()
            raise

    # -- infrastructure -------------------------------------------------------------------
    def _spawn(self, args, **kwargs):
        process = subprocess.Popen(args, env=kwargs.pop("env", self.env), start_new_session=True, **kwargs)
        self.processes.append(process)
        return process

    def _start_display(self, screen):
        read_end, write_end = os.pipe()
        self._spawn(["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen, "-nolisten", "tcp"],
                    pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.env["DISPLAY"] = f":{number}"

    def _start_bus(self):
        bus = self._spawn(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        address = bus.stdout.readline().strip()
        if not address:
            raise RuntimeError("dbus-daemon did not start")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address

    def _start_window_manager(self):
        self._spawn(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(lambda: "window id" in self.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"]),
                 what="openbox")

    def run(self, args, check=False):
        result = subprocess.run(args, env=self.env, capture_output=True, text=True, timeout=20)
        if check and result.returncode != 0:
            raise RuntimeError(f"{args} failed: {result.stderr}")
        return result.stdout

    # -- the program ----------------------------------------------------------------------
    def start(self, binary=None, args=(), env=None, name="host"):
        """Starts the program; its standard output and error go to files in the session."""
        environment = dict(self.env)
        environment.update(env or {})
        out = open(os.path.join(self.dir, f"{name}.out"), "w")
        err = open(os.path.join(self.dir, f"{name}.err"), "w")
        process = self._spawn([binary or HOST, *args], env=environment, stdout=out, stderr=err)
        out.close()
        err.close()
        process.log_out = out.name
        process.log_err = err.name
        return process

    def stop(self, process, sig=signal.SIGTERM, timeout=15):
        """Signals the program and returns its exit code."""
        if process.poll() is None:
            process.send_signal(sig)
        return process.wait(timeout=timeout)

    def main_window(self, timeout=20):
        """The X window id of the program's visible main window."""
        def find():
            ids = self.run(["xdotool", "search", "--onlyvisible", "--name", f"^{TITLE}$"]).split()
            return ids[0] if ids else None
        return wait_for(find, timeout=timeout, what="the main window")

    def geometry(self, window):
        """(x, y, width, height) of the window's inside, in root coordinates."""
        info = self.run(["xwininfo", "-id", window])
        values = {}
        for line in info.splitlines():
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
        for line in self.run(["xwininfo", "-id", window]).splitlines():
            if "Map State:" in line:
                return line.split(":", 1)[1].strip()
        return ""

    def net_wm_state(self, window):
        return self.run(["xprop", "-id", window, "_NET_WM_STATE"])

    def active_window(self):
        out = self.run(["xdotool", "getactivewindow"]).strip()
        return out or None

    def settle(self, check, what, timeout=10):
        return wait_for(check, timeout=timeout, what=what)

    def state_file(self):
        return os.path.join(self.env["XDG_CONFIG_HOME"], IDENTIFIER, ".window-state.json")

    def screenshot(self, path):
        self.run(["import", "-window", "root", path], check=True)

    def close(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                try:
                    os.killpg(process.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
        for process in reversed(self.processes):
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait(timeout=5)
            for stream in (process.stdout, process.stderr):
                if stream:
                    stream.close()
        shutil.rmtree(self.dir, ignore_errors=True)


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
    """Collects the fixture pages' reports; answers each report with a command if one is queued."""

    def __init__(self):
        self.reports = []
        self.commands = {}
        self.condition = threading.Condition()
        recorder = self

        class Handler(BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def _headers(self, status, content_type):
                self.send_response(status)
                self.send_header("Access-Control-Allow-Origin", "*")
                self.send_header("Content-Type", content_type)
                self.send_header("Cache-Control", "no-store")
                self.end_headers()

            def do_GET(self):
                if self.path.startswith("/evil.html"):
                    self._headers(200, "text/html; charset=utf-8")
                    self.wfile.write(EVIL_PAGE.encode())
                else:
                    self._headers(404, "text/plain")

            def do_POST(self):
                length = min(int(self.headers.get("Content-Length", "0")), 1 << 20)
                body = self.rfile.read(length)
                try:
                    report = json.loads(body)
                except ValueError:
                    report = {"kind": "unreadable", "body": body.decode("utf-8", "replace")}
                with recorder.condition:
                    recorder.reports.append(report)
                    command = recorder.commands.pop(report.get("kind"), {})
                    recorder.condition.notify_all()
                self._headers(200, "application/json")
                self.wfile.write(json.dumps(command).encode())

        self.server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.server.daemon_threads = True
        self.origin = f"http://127.0.0.1:{self.server.server_address[1]}"
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def wait(self, kind, count=1, timeout=20):
        """The first `count` reports of `kind`, waiting for them to arrive."""
        deadline = time.monotonic() + timeout
        with self.condition:
            while True:
                found = [r for r in self.reports if r.get("kind") == kind]
                if len(found) >= count:
                    return found[:count]
                left = deadline - time.monotonic()
                if left <= 0:
                    raise TimeoutError(f"no {count} '{kind}' report(s); got {self.reports}")
                self.condition.wait(left)

    def of(self, kind):
        with self.condition:
            return [r for r in self.reports if r.get("kind") == kind]

    def close(self):
        self.server.shutdown()
        self.server.server_close()


def testhost_env(recorder, page):
    """Environment for the test host: open `page` and admit the recorder's origin."""
    separator = "&" if "?" in page else "?"
    return {"UMBRA_TESTHOST_ORIGIN": recorder.origin,
            "UMBRA_TESTHOST_PAGE": f"{page}{separator}r={recorder.origin}"}
