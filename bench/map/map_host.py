"""The map host under the desktop rig: the real dispatch service with its demo data and tiles, and
the program showing the approach view of the demo's EN_ROUTE job. Shared by the desktop test and
the benchmarks."""

import json
import os
import re
import shutil
import subprocess
import tempfile
import urllib.request

from umbra_rig import wait_for

MAP_HOST = os.environ.get("UMBRA_MAP_HOST", "")
DISPATCH = os.environ.get("UMBRA_DISPATCH_BIN", "")
PASSWORD = "demo-password-1!"


class Dispatch:
    """umbra-dispatch on a free loopback port with a fresh data folder and the demo data."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="umbra-map-svc-")
        self.process = subprocess.Popen(
            [DISPATCH, "--listen", "127.0.0.1:0", "--data", os.path.join(self.dir, "data"), "--demo",
             "--allow-origin", "umbra://localhost"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, start_new_session=True)
        line = self.process.stdout.readline()
        match = re.match(r"listening on (127\.0\.0\.1:\d+)", line)
        if not match:
            self.close()
            raise RuntimeError(f"the service did not start: {line!r}")
        self.origin = f"http://{match.group(1)}"
        self.api = f"{self.origin}/api/v1"

    def call(self, method, path, token=None, body=None):
        request = urllib.request.Request(self.api + path, method=method,
                                         data=json.dumps(body).encode() if body is not None else None)
        request.add_header("Content-Type", "application/json")
        request.add_header("X-Client-Platform", "windows")
        request.add_header("X-Client-Version", "0.2.2")
        if token:
            request.add_header("Authorization", f"Bearer {token}")
        with urllib.request.urlopen(request, timeout=10) as response:
            text = response.read()
            return json.loads(text) if text else None

    def sign_in(self, email):
        answer = self.call("POST", "/auth/session", body={"email": email, "password": PASSWORD, "deviceLabel": "rig"})
        return answer["data"]["token"]

    def en_route_job(self, token):
        """The full record of the signed-in operator's first EN_ROUTE job."""
        jobs = self.call("GET", "/me/jobs", token)["data"]
        jobs = jobs.get("jobs", jobs) if isinstance(jobs, dict) else jobs
        found = next(j for j in jobs if j["status"] == "EN_ROUTE")
        return self.call("GET", f"/jobs/{found['id']}", token)["data"]

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=10)
        if self.process.stdout:
            self.process.stdout.close()
        shutil.rmtree(self.dir, ignore_errors=True)


def page_path(dispatch, token, job, extra=""):
    query = f"tiles={dispatch.origin}/tiles&api={dispatch.api}&job={job}&token={token}&report=1{extra}"
    return f"/harness.html?{query}"


def start_map_host(session, dispatch, path, env=None, name="map"):
    environment = {"UMBRA_TESTHOST_ORIGIN": dispatch.origin, "UMBRA_TESTHOST_PAGE": path}
    environment.update(env or {})
    # Line-buffered, so the page's console lines arrive while the program runs.
    return session.start("stdbuf", args=["-oL", MAP_HOST], env=environment, name=name)


def page_lines(process):
    """The page's own report lines ("umbra-map …"), in order (the engine prints them on standard error)."""
    text = ""
    for log in (process.log_err, process.log_out):
        with open(log) as f:
            text += f.read()
    return [line.split("umbra-map ", 1)[1].strip() for line in text.splitlines() if "umbra-map " in line]


def wait_line(process, prefix, timeout=30, after=0):
    def find():
        lines = page_lines(process)[after:]
        return next((l for l in lines if l.startswith(prefix)), None)
    return wait_for(find, timeout=timeout, what=f"the page's '{prefix}' line")
