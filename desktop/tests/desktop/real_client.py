"""Desktop tests of the real client: the local dispatch service with a fresh copy of the demo data,
on the address the client was built against (the settings' API base URL) and admitting the
program's own origin, and the program with its page probe. The service's request log (method,
path, status; never a query or a body) shows what the client asked for; the probe's console
lines show what the page shows."""

import json
import os
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import unittest
import urllib.error
import urllib.request
from pathlib import Path
from urllib.parse import urlparse

from umbra_rig import SOURCE_DIR, TESTCLIENT, wait_for

DISPATCH = os.environ.get("UMBRA_DISPATCH_BIN", "")
PROBE_LINE = "umbra-page-probe "
PAGE_PROBE = str(Path(__file__).resolve().parents[1] / "fixtures" / "page-probe.js")
PROGRAM_ORIGIN = "umbra://localhost"
PASSWORD = "demo-password-1!"


def settings():
    path = os.environ.get("UMBRA_CONFIG_FILE") or str(SOURCE_DIR / "config" / "local.json")
    with open(path, encoding="utf-8") as file:
        return json.load(file)


def api_base():
    return settings()["apiBaseUrl"].rstrip("/")


def unavailable_reason():
    """Why the service cannot stand in for the client's service here, or None when it can."""
    if not DISPATCH:
        return "needs the local dispatch service (UMBRA_DISPATCH_BIN)"
    url = urlparse(api_base())
    if url.scheme != "http" or url.hostname != "127.0.0.1":
        return f"the client is built against {api_base()}, not a local service"
    with socket.socket() as probe:
        if probe.connect_ex(("127.0.0.1", url.port)) == 0:
            return f"port {url.port} is taken (a dispatch service already runs there)"
    return None


class DispatchService:
    def __init__(self, extra_args=()):
        url = urlparse(api_base())
        self.base = api_base()
        self.dir = Path(tempfile.mkdtemp(prefix="umbra-dispatch-"))
        self.log_path = self.dir / "requests.log"
        with open(self.log_path, "wb") as log:
            self.process = subprocess.Popen(
                [DISPATCH, "--listen", f"127.0.0.1:{url.port}", "--data", str(self.dir / "data"), "--demo",
                 "--allow-origin", PROGRAM_ORIGIN, *extra_args],
                stdout=subprocess.PIPE, stderr=log, text=True)
        first = self.process.stdout.readline()
        if not first.startswith("listening on"):
            log = self.log()
            self.close()
            if "cannot listen" in log:  # another program took the port after the check
                raise unittest.SkipTest(f"the dispatch service's port is taken: {log.strip()}")
            raise RuntimeError(f"the dispatch service did not start: {first!r} {log}")

    def log(self):
        return self.log_path.read_text(errors="replace") if self.log_path.exists() else ""

    def requests(self):
        """(method, path, status) of every request served so far, in order."""
        return [(m, p, int(s)) for m, p, s in re.findall(r"^(\S+) (\S+) (\d{3}) ", self.log(), flags=re.M)]

    def call(self, method, path, token=None, body=None, headers=None):
        """Calls the API as another device would: (status, envelope)."""
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(self.base + path, data=data, method=method)
        request.add_header("X-Client-Platform", "web")
        request.add_header("X-Client-Version", "0.0.0")
        if body is not None:
            request.add_header("Content-Type", "application/json")
        if token:
            request.add_header("Authorization", f"Bearer {token}")
        for name, value in (headers or {}).items():
            request.add_header(name, value)
        try:
            with urllib.request.urlopen(request, timeout=20) as answer:
                return answer.status, json.loads(answer.read() or b"{}")
        except urllib.error.HTTPError as error:
            return error.code, json.loads(error.read() or b"{}")

    def token(self, email):
        """Signs a demo account in (the service must not ask for a human check) and yields its token."""
        status, envelope = self.call("POST", "/auth/session", body={"email": email, "password": PASSWORD,
                                                                    "deviceLabel": "Rig"})
        if status != 200:
            raise AssertionError(f"signing {email} in failed: {status} {envelope}")
        return envelope["data"]["token"]

    def close(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(5)
        self.process.stdout.close()
        if os.environ.get("UMBRA_RIG_KEEP") != "1":
            shutil.rmtree(self.dir, ignore_errors=True)



def launch_client(desktop, poll_ms=None):
    """Starts the program with the real client and its page probe; returns its process."""
    host = desktop.launch(TESTCLIENT, page=None, poll_ms=poll_ms, env={"UMBRA_TESTHOST_SCRIPT": PAGE_PROBE})
    desktop.main_window(host.pid)
    return host


def page_shown(desktop, host):
    """What the page showed last ({"text", "focus"}), from the probe's lines in the program's output."""
    last = {"text": "", "focus": ""}
    for line in desktop.log_of(host).splitlines():
        at = line.find(PROBE_LINE)
        if at >= 0:
            try:
                last = json.loads(line[at + len(PROBE_LINE):])
            except ValueError:
                pass
    return last


def wait_showing(predicate, timeout, what, state):
    """wait_for, with what `state()` tells at the moment of giving up added to the failure."""
    try:
        return wait_for(predicate, timeout, what=what)
    except TimeoutError as failure:
        raise AssertionError(f"{failure}; {state()}") from None
