"""Session alerts end to end in the real program: the client's poller fetches the alerts of a
loopback stand-in for the dispatch service with the token from the keyring, shows them as
desktop notifications in list order, and asks from the last alert on at the host's next poll."""

import json
import threading
import unittest
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlparse

from umbra_rig import PRODUCT, TESTCLIENT, Session, port_free, wait_for

TOKEN = "umbra-bearer-alerts-5d1e"
SERVICE_PORT = 8787  # the API origin the local settings build the client against
ALERTS = [
    {"urgency": "GROUNDED_NOW", "airport": "KTEB", "miles": 12.5, "tail": "N123AB", "aircraft": "Citation CJ3",
     "at": "2026-12-16T06:00:01Z"},
    {"urgency": "WITHIN_24H", "airport": "KMMU", "miles": None, "tail": "N77EV", "aircraft": "King Air 350",
     "at": "2026-12-16T06:00:02Z"},
    {"urgency": "SCHEDULING_AHEAD", "airport": "KCDW", "miles": 0, "tail": "N9PX", "aircraft": "PC-12",
     "at": "2026-12-16T06:00:03Z"},
]
SHOWN = [
    (PRODUCT, "Aircraft grounded at KTEB · 13 mi", "N123AB — Citation CJ3"),
    (PRODUCT, "Work at KMMU", "N77EV — King Air 350"),
    (PRODUCT, "Work at KCDW · 0 mi", "N9PX — PC-12"),
]


class Service:
    """Answers GET /api/v1/me/alerts (three alerts, then none) and nothing else."""

    def __init__(self):
        self.requests = []
        service = self

        class Handler(BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def _cors(self):
                self.send_header("Access-Control-Allow-Origin", self.headers.get("Origin", "*"))
                self.send_header("Access-Control-Allow-Headers", self.headers.get("Access-Control-Request-Headers", ""))
                self.send_header("Access-Control-Allow-Methods", "GET, POST, PUT, PATCH, DELETE")

            def do_OPTIONS(self):
                self.send_response(204)
                self._cors()
                self.end_headers()

            def do_GET(self):
                url = urlparse(self.path)
                # The port is the local service's: other programs on this machine may ask too, and
                # only this test's program carries this token.
                mine = self.headers.get("Authorization") == f"Bearer {TOKEN}"
                if url.path != "/api/v1/me/alerts" or not mine:
                    return self._answer(503, {"error": {"code": "unavailable", "message": "Not here."}})
                service.requests.append((parse_qs(url.query), self.headers.get("Authorization")))
                first = len(service.requests) == 1
                return self._answer(200, {"data": {"now": "2026-12-16T06:00:09Z", "alerts": ALERTS if first else []}})

            def _answer(self, status, body):
                data = json.dumps(body).encode()
                self.send_response(status)
                self._cors()
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)

        self.server = ThreadingHTTPServer(("127.0.0.1", SERVICE_PORT), Handler)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


@unittest.skipUnless(TESTCLIENT, "needs the program with the built client")
class AlertsTest(unittest.TestCase):
    def test_a_poll_turns_alerts_into_notifications_in_order_and_moves_the_cursor(self):
        if not port_free(SERVICE_PORT):
            self.skipTest(f"port {SERVICE_PORT} is taken by a running dispatch service")
        service = Service()
        self.addCleanup(service.close)
        desktop = Session(notifications=True, tray=True, keyring=True)
        self.addCleanup(desktop.close)
        desktop.store_sign_in(TOKEN)

        host = desktop.launch(TESTCLIENT, page=None, poll_ms=3000)
        desktop.main_window(host.pid)
        wait_for(lambda: [n for n in desktop.notifications() if n in SHOWN] == SHOWN,
                   timeout=30, what=f"three notifications in list order; requests {service.requests}; shown {desktop.notifications()}")
        self.assertEqual(service.requests[0], ({}, f"Bearer {TOKEN}"))
        # The host's poll (30 seconds after start; 3 here) asks from the last alert's time on.
        wait_for(lambda: len(service.requests) >= 2, timeout=15, what="the host's poll")
        self.assertEqual(service.requests[1][0], {"since": [ALERTS[-1]["at"]]})
        self.assertEqual([n for n in desktop.notifications() if n in SHOWN], SHOWN)
        desktop.tray_click("Quit")
        self.assertEqual(host.wait(20), 0)


if __name__ == "__main__":
    unittest.main()
