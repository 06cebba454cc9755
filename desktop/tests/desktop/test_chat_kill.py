"""A message written in a job's conversation is delivered exactly once when the program is killed
while the send is in flight and started again: the real program with the real client against the
real local dispatch service. A loopback proxy on the service's address (the one the client is
built against) holds the send, before it reaches the service or after the service committed it;
the program is killed meanwhile (SIGKILL) and started again on the same storage."""

import http.client
import os
import signal
import threading
import unittest
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from umbra_rig import DISPATCH, SOURCE_DIR, TESTCLIENT, DispatchService, Session, port_free, wait_for

API_PORT = 8787  # the API origin the local settings build the client against
RIG_PATH = "/__rig"
# How this test's own calls to the service present themselves.
DEVICE = {"Content-Type": "application/json", "X-Client-Platform": "web", "X-Client-Version": "0.2.2"}
DRIVER = SOURCE_DIR / "desktop" / "tests" / "fixtures" / "drive-client.js"


class Proxy:
    """Passes every request to the service; the send it is told to hold is kept, before it
    reaches the service ('before') or with the service's answer ('after'), until released."""

    HOP = {"host", "connection", "keep-alive", "transfer-encoding", "content-length", "proxy-connection"}

    def __init__(self, service, recorder):
        self.hold = None
        self.held = threading.Event()
        self.release = threading.Event()
        self.committed = None
        self.seen = []
        proxy = self

        class Handler(BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def _forward(self):
                body = self.rfile.read(int(self.headers.get("Content-Length", "0") or 0))
                holding, target, path = None, service, self.path
                if path.startswith(RIG_PATH + "/"):
                    # The driver's reports: the page's own policy admits only the service's origin.
                    target, path = recorder, path[len(RIG_PATH):]
                elif self.command == "POST" and self.path.split("?")[0].endswith("/messages") and proxy.hold:
                    holding, proxy.hold = proxy.hold, None
                if holding == "before":
                    proxy.held.set()
                    proxy.release.wait(60)
                    return  # the connection closes unanswered
                connection = http.client.HTTPConnection(*target, timeout=30)
                headers = {k: v for k, v in self.headers.items() if k.lower() not in Proxy.HOP}
                connection.request(self.command, path, body=body or None, headers=headers)
                answer = connection.getresponse()
                data = answer.read()
                connection.close()
                proxy.seen.append((self.command, path, answer.status))
                if holding == "after":
                    proxy.committed = answer.status
                    proxy.held.set()
                    proxy.release.wait(60)
                    return
                self.send_response(answer.status)
                for key, value in answer.getheaders():
                    if key.lower() not in Proxy.HOP:
                        self.send_header(key, value)
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)

            do_GET = do_POST = do_PUT = do_PATCH = do_DELETE = do_OPTIONS = _forward

        self.server = ThreadingHTTPServer(("127.0.0.1", API_PORT), Handler)
        self.server.daemon_threads = True
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def arm(self, when):
        self.hold, self.committed = when, None
        self.held.clear()
        self.release.clear()

    def close(self):
        self.release.set()
        self.server.shutdown()
        self.server.server_close()


def running(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


@unittest.skipUnless(TESTCLIENT and DISPATCH and os.path.exists(DISPATCH), "needs the program with the built client and the local service")
class ChatKillTest(unittest.TestCase):
    def setUp(self):
        self.service = DispatchService(headers=DEVICE, timeout=10)
        self.addCleanup(self.service.close)
        self.session = Session(keyring=True)
        self.addCleanup(self.session.close)
        self.recorder_address = self.session.recorder.server.server_address[:2]
        # Other programs on this machine (a running dispatch service, browser tests) may hold the
        # port for a while.
        try:
            self.proxy = wait_for(lambda: port_free(API_PORT) and self.bind_proxy(), timeout=15,
                                  what=f"port {API_PORT} to be free")
        except TimeoutError:
            self.skipTest(f"port {API_PORT} is taken by another program")
        self.addCleanup(self.proxy.close)
        self.operator = self.service.sign_in("operator@demo.test")
        jobs = self.service.data("GET", "/me/jobs", self.operator)
        jobs = jobs.get("jobs", jobs) if isinstance(jobs, dict) else jobs
        job = next(j for j in jobs if j["status"] == "MATCHED")
        self.job, self.tail = job["id"], job["tail"]

        self.session.store_sign_in(self.operator)
        self.driver = self.session.dir / "drive-client.js"
        self.driver.write_text(DRIVER.read_text().replace("@RECORDER@", f"http://127.0.0.1:{API_PORT}{RIG_PATH}"))

    def bind_proxy(self):
        try:
            return Proxy(self.service.address, self.recorder_address)
        except OSError:
            return None

    def delivered(self, message):
        chat = self.service.data("GET", f"/jobs/{self.job}/chat", self.operator)
        return [m["body"] for m in chat["messages"]].count(message)

    def open_conversation(self):
        recorder = self.session.recorder
        recorder.ready = None
        host = self.session.launch(TESTCLIENT, page=None, env={"UMBRA_TESTHOST_SCRIPT": str(self.driver)})
        recorder.wait_ready(timeout=60)
        opened = recorder.do("openChat", {"tail": self.tail}, timeout=60)
        self.assertTrue(opened.get("ok"), (opened, [s for s in self.proxy.seen if "/report" not in s[1]]))
        return host

    def test_killed_while_a_send_is_in_flight_and_started_again(self):
        for when in ("before", "after"):
            with self.subTest(held=when):
                message = f"Killed {when} the service had it: fuel at 14:00"
                host = self.open_conversation()
                self.proxy.arm(when)
                self.assertEqual(self.session.recorder.do("send", {"message": message})["ok"], True)
                self.assertTrue(self.proxy.held.wait(30), "the send never reached the proxy")
                # The service has the message exactly when the send was held after it.
                self.assertEqual(self.delivered(message), 1 if when == "after" else 0)
                if when == "after":
                    self.assertLess(self.proxy.committed, 300)
                # The page wrote the message to its queue before sending; the kill comes once the
                # engine has put the queue on disk.
                self.session.wait_stored(message)
                pages = self.session.web_processes(host.pid)
                os.kill(host.pid, signal.SIGKILL)
                host.wait(10)
                # The engine's processes end with the program; none of them reports to the rig again.
                wait_for(lambda: not any(running(pid) for pid in pages), what="the page's process to end")
                self.proxy.release.set()

                host = self.open_conversation()
                # The page replays its queue on start: once nothing waits, the message shows once.
                def settled():
                    seen = self.session.recorder.do("look", {"message": message})
                    return seen if not seen["waiting"] and seen["bubbles"] > 0 else None
                shown = wait_for(settled, timeout=30, what=f"'{message}' to be shown delivered")
                self.assertEqual(shown["bubbles"], 1, shown)
                self.assertEqual(self.delivered(message), 1)
                self.assertEqual(self.session.stop(host), 0)


if __name__ == "__main__":
    unittest.main()
