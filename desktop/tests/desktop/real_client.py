"""Desktop tests of the real client: the local dispatch service with a fresh copy of the demo data,
on the address the client was built against (the settings' API base URL) and admitting the
program's own origin, and the program with its page probe. The service's request log (method,
path, status; never a query or a body) shows what the client asked for; the probe's console
lines show what the page shows."""

import json
import os
import unittest
from pathlib import Path
from urllib.parse import urlparse

from umbra_rig import DISPATCH, SOURCE_DIR, TESTCLIENT, DispatchService, wait_for

PROBE_LINE = "umbra-page-probe "
PAGE_PROBE = str(Path(__file__).resolve().parents[1] / "fixtures" / "page-probe.js")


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
    if url.scheme != "http" or url.hostname != "127.0.0.1" or url.path != "/api/v1":
        return f"the client is built against {api_base()}, not a local service"
    return None


def local_service(extra_args=()):
    """The local dispatch service on the address the client was built against; the test is
    skipped when it cannot stand in for the client's service or another program holds it."""
    reason = unavailable_reason()
    if reason:
        raise unittest.SkipTest(reason)
    return DispatchService(port=urlparse(api_base()).port, extra_args=extra_args)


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
