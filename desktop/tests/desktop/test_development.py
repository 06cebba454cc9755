"""Development mode: --dev and UMBRA_DEV=1 load the client from the development server on port
5173, and the host bridge serves that origin too."""

import errno
import json
import threading
import unittest
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from umbra_rig import Session, wait_for

PAGE = b"""<!doctype html><html><body><script>
fetch('/report', { method: 'POST', body: JSON.stringify({ bridge: typeof window.__umbraHost }) })
  .then(() => window.__umbraHost.invoke('app', 'name'))
  .then((name) => fetch('/report', { method: 'POST', body: JSON.stringify({ name }) }));
</script></body></html>"""


class DevServer:
    def __init__(self):
        self.reports = []
        server = self

        class Handler(BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.end_headers()
                self.wfile.write(PAGE)

            def do_POST(self):
                body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
                server.reports.append(json.loads(body))
                self.send_response(204)
                self.end_headers()

        self.httpd = ThreadingHTTPServer(("127.0.0.1", 5173), Handler)
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class DevelopmentModeTest(unittest.TestCase):
    def setUp(self):
        try:
            self.server = DevServer()
        except OSError as error:
            if error.errno == errno.EADDRINUSE:
                self.skipTest("port 5173 is taken (a development server is running)")
            raise
        self.addCleanup(self.server.close)
        self.session = Session()
        self.addCleanup(self.session.close)

    def check(self, args=(), env=None):
        host = self.session.start(args=args, env=env)
        wait_for(lambda: len(self.server.reports) >= 2, timeout=20, what="the development page")
        self.assertEqual(self.server.reports[:2], [{"bridge": "object"}, {"name": "Umbra Vazovodo"}])
        self.assertEqual(self.session.stop(host), 0)

    def test_flag(self):
        self.check(args=["--dev"])

    def test_environment(self):
        self.check(env={"UMBRA_DEV": "1"})


if __name__ == "__main__":
    unittest.main()
