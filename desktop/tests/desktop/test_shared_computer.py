"""Two mechanics on one computer, in the real program with the real client against the real local
dispatch service: mechanic A shares their position, A's session is revoked from the service, and
mechanic B signs in on the same HOME and opens their own en-route job. No position of B reaches
the service: the wish to share belonged to A's session and ended with it."""

import time
import unittest

from umbra_rig import TESTCLIENT, DISPATCH, DispatchService, Session, port_free, wait_for
from test_chat_kill import API_PORT, DEVICE, DRIVER, RIG_PATH, Proxy

PASSWORD = "demo-password-1!"
NEAR_DENVER = "39.6,-104.9,20"


@unittest.skipUnless(TESTCLIENT and DISPATCH, "needs the program with the built client and the local service")
class SharedComputerTest(unittest.TestCase):
    def setUp(self):
        self.service = DispatchService(headers=DEVICE, timeout=10)
        self.addCleanup(self.service.close)
        self.session = Session(keyring=True)
        self.addCleanup(self.session.close)
        recorder = self.session.recorder.server.server_address[:2]
        try:
            self.proxy = wait_for(lambda: port_free(API_PORT) and self.bind_proxy(recorder), timeout=15,
                                  what=f"port {API_PORT} to be free")
        except TimeoutError:
            self.skipTest(f"port {API_PORT} is taken by another program")
        self.addCleanup(self.proxy.close)
        self.driver = self.session.dir / "drive-client.js"
        self.driver.write_text(DRIVER.read_text().replace("@RECORDER@", f"http://127.0.0.1:{API_PORT}{RIG_PATH}"))

        # Mechanic B has an en-route job of their own.
        operator = self.service.sign_in("operator@demo.test")
        self.operator = operator
        jobs = self.service.data("GET", "/me/jobs", operator)
        jobs = jobs.get("jobs", jobs) if isinstance(jobs, dict) else jobs
        self.a_job = next(j for j in jobs if j["status"] == "EN_ROUTE")
        self.b_job = next(j for j in jobs if j["tail"] == "N412CJ")
        b = self.service.sign_in("mechanic2@demo.test")
        self.service.data("POST", f"/jobs/{self.b_job['id']}/acceptance", b)
        self.service.data("POST", f"/jobs/{self.b_job['id']}/progress", b, body={"status": "EN_ROUTE"})

    def bind_proxy(self, recorder):
        try:
            return Proxy(self.service.address, recorder)
        except OSError:
            return None

    def do(self, action, args=None, timeout=60):
        outcome = self.session.recorder.do(action, args, timeout=timeout)
        self.assertNotIn("error", outcome, outcome)
        return outcome

    def b_positions(self):
        path = f"/api/v1/jobs/{self.b_job['id']}/position"
        return [r for r in self.service.requests() if r[0] == "PUT" and r[1] == path]

    def test_a_revoked_sharer_leaves_no_sharing_to_the_next_mechanic(self):
        recorder = self.session.recorder
        recorder.ready = None
        host = self.session.launch(TESTCLIENT, page=None, env={"UMBRA_TESTHOST_SCRIPT": str(self.driver),
                                                               "UMBRA_TESTHOST_POSITION": NEAR_DENVER})
        recorder.wait_ready(timeout=60)
        self.do("signIn", {"email": "mechanic@demo.test", "password": PASSWORD})
        self.do("openJob", {"tail": self.a_job["tail"]})
        self.do("share")
        self.assertEqual(self.do("state")["wish"], "on")

        # A's session is ended from the service's side; the board, opened again, meets the 401.
        self.service.call("DELETE", "/auth/session", token=self.session.stored_sign_in())
        before = recorder.ready.get("started")
        self.do("reload")
        recorder.wait_ready(timeout=60, changed_from=before)
        wait_for(lambda: self.do("state")["signInShown"], 30, what="the sign-in screen after the 401")
        self.assertIsNone(self.do("state")["wish"])

        self.do("signIn", {"email": "mechanic2@demo.test", "password": PASSWORD})
        self.do("openJob", {"tail": self.b_job["tail"]})
        time.sleep(8)
        state = self.do("state")
        self.assertFalse(state["sharing"], state)
        self.assertEqual(self.b_positions(), [])
        job = self.service.data("GET", f"/jobs/{self.b_job['id']}", self.operator)
        self.assertIsNone(job.get("mechanicPosition"), job)
        self.assertEqual(self.session.stop(host), 0)


if __name__ == "__main__":
    unittest.main()
