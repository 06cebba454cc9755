"""The map host under the desktop rig: the real dispatch service with its demo data and tiles, and
the program showing the approach view of the demo's EN_ROUTE job. Shared by the desktop test and
the benchmarks."""

import json
import os

import umbra_rig
from umbra_rig import TESTCLIENT, DispatchService, wait_for

DISPATCH = umbra_rig.DISPATCH
MAP_HOST = os.environ.get("UMBRA_MAP_HOST", "")
# The real client under the test host's switches, with a probe script that reports where the job
# cards, the map's frame and its markers are on screen.
MAP_CLIENT = TESTCLIENT
CLIENT_PROBE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "client_probe.js")
# The port the local settings build the client against: the program's own client talks only to it.
LOCAL_SERVICE_PORT = 8787


class Dispatch(DispatchService):
    """The local dispatch service as the map's pages meet it: the calls here present themselves
    as a Windows device of the program's version."""

    DEVICE = {"Content-Type": "application/json", "X-Client-Platform": "windows", "X-Client-Version": "0.2.2"}

    def __init__(self, port=0, wait=0.0):
        super().__init__(port=port, headers=self.DEVICE, timeout=10, wait=wait)

    def en_route_job(self, token):
        """The full record of the signed-in operator's first EN_ROUTE job."""
        jobs = self.data("GET", "/me/jobs", token)
        jobs = jobs.get("jobs", jobs) if isinstance(jobs, dict) else jobs
        found = next(j for j in jobs if j["status"] == "EN_ROUTE")
        return self.data("GET", f"/jobs/{found['id']}", token)


def page_path(dispatch, token, job, extra=""):
    query = f"tiles={dispatch.origin}/tiles&api={dispatch.api}&job={job}&token={token}&report=1{extra}"
    return f"/harness.html?{query}"


def start_map_host(session, dispatch, path, env=None, name="map", binary=None):
    environment = {"UMBRA_TESTHOST_ORIGIN": dispatch.origin, "UMBRA_TESTHOST_PAGE": path}
    environment.update(env or {})
    # Line-buffered, so the page's console lines arrive while the program runs.
    return session.start("stdbuf", args=["-oL", binary or MAP_HOST], env=environment, name=name)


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


def json_reports(process, tag):
    """The JSON reports a page printed after "{tag} ", oldest first; a line cut short is skipped."""
    text = ""
    for log in (process.log_err, process.log_out):
        with open(log, errors="replace") as f:
            text += f.read()
    reports = []
    for line in text.splitlines():
        if f"{tag} " in line:
            try:
                reports.append(json.loads(line.split(f"{tag} ", 1)[1]))
            except ValueError:
                pass
    return reports


def probe_states(process):
    """What the map client's probe reported, oldest first."""
    return json_reports(process, "umbra-probe")


def wait_state(process, accept, what, timeout=30):
    """The latest probe state once `accept(state)` holds for it."""
    def find():
        states = probe_states(process)
        return states[-1] if states and accept(states[-1]) else None
    return wait_for(find, timeout=timeout, interval=0.25, what=what)
