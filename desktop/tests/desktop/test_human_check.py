"""The human check inside the real program against the local dispatch service that asks for one:
sign-in shows the service's check page framed in the program's own origin, and completing it
by keyboard lets the sign-in through. The program's frame-src, the check page's
frame-ancestors and the proof message's target origin must all name the same two origins for
this to work; any one of them wrong stops the flow at a step the failure names."""

import unittest

from umbra_rig import DEMO_PASSWORD, TESTCLIENT, Session, wait_for
from real_client import launch_client, local_service, page_shown, wait_showing

LABEL = "Checking you're a person"


@unittest.skipUnless(TESTCLIENT, "needs the program with the built client")
class HumanCheckTest(unittest.TestCase):
    def setUp(self):
        self.service = local_service(["--require-human-check"])
        self.addCleanup(self.service.close)
        self.desktop = Session(notifications=True, tray=True, keyring=True)
        self.addCleanup(self.desktop.close)
        self.host = launch_client(self.desktop)
        self.desktop.activate(self.desktop.main_window(self.host.pid))

    def shown(self):
        """What the page showed last: its text and the focused control."""
        return page_shown(self.desktop, self.host)

    def state(self):
        return f"the page shows {self.shown()}; the service saw {self.service.requests()}"

    def see(self, predicate, what, timeout=30):
        wait_showing(lambda: predicate(self.shown()), timeout, what, self.state)

    def served(self, method, path, status=None, after=0):
        """Index of the first request of this kind at or after `after`, or None."""
        for index, (m, p, s) in enumerate(self.service.requests()):
            if index >= after and m == method and p == path and (status is None or s == status):
                return index
        return None

    def wait_served(self, method, path, status=None, after=0, what="", timeout=30):
        def hit():
            index = self.served(method, path, status, after)
            return None if index is None else [index]
        return wait_showing(hit, timeout, f"{what}: {method} {path} {status or ''}", self.state)[0]

    def type(self, text):
        self.desktop.run("xdotool", "type", "--clearmodifiers", "--delay", "40", text)

    def test_sign_in_passes_the_framed_check_and_goes_through(self):
        self.see(lambda page: page["focus"] == "input Email", "the sign-in form with the email field focused")
        self.type("operator@demo.test")
        self.desktop.keys("Tab")
        self.type(DEMO_PASSWORD)
        self.desktop.keys("Return")

        # The service refuses the first try and names the check; the client shows it framed.
        refused = self.wait_served("POST", "/api/v1/auth/session", what="the first sign-in try")
        self.assertNotEqual(self.service.requests()[refused][2], 200, "the service let sign-in through unchecked")
        self.see(lambda page: f"{LABEL}…" in page["text"] and page["focus"] == "button Cancel",
                 "the check dialog with Cancel focused")
        self.wait_served("GET", "/human-check", 200, after=refused, what="the check page asked for by the frame")
        # Its script loads only once the page was admitted into the frame (frame-src and frame-ancestors).
        self.wait_served("GET", "/web/human-check.js", 200, after=refused,
                         what="the framed check page to load inside the program")

        # Keyboard only: from Cancel back into the frame, onto its one button, and press it.
        self.desktop.keys("shift+Tab")
        self.see(lambda page: page["focus"] == f"iframe {LABEL}", "focus inside the check's frame")
        self.desktop.keys("space")
        proof = self.wait_served("POST", "/human-check/proof", 200, after=refused, what="the check page's proof")

        # The proof message reaches the dialog, and the client tries again with it.
        signed_in = self.wait_served("POST", "/api/v1/auth/session", 200, after=proof,
                                     what="sign-in again with the proof")
        self.assertEqual([r for r in self.service.requests()[refused + 1:signed_in]
                          if r[:2] == ("POST", "/api/v1/auth/session")], [], "more than one refused sign-in")
        self.see(lambda page: LABEL not in page["text"] and "Post an Umbra" in page["text"],
                 "the operator's home after sign-in")

        token = wait_for(self.desktop.stored_sign_in, 20, what="the token in the keyring")
        status, envelope = self.service.call("GET", "/me", token=token)
        self.assertEqual(status, 200, envelope)
        self.assertEqual(envelope["data"]["user"]["email"], "operator@demo.test")

    def test_cancelling_the_check_leaves_the_person_signed_out(self):
        self.see(lambda page: page["focus"] == "input Email", "the sign-in form with the email field focused")
        self.type("operator@demo.test")
        self.desktop.keys("Tab")
        self.type(DEMO_PASSWORD)
        self.desktop.keys("Return")
        self.see(lambda page: f"{LABEL}…" in page["text"] and page["focus"] == "button Cancel",
                 "the check dialog with Cancel focused")
        self.desktop.keys("Escape")
        self.see(lambda page: LABEL not in page["text"] and "Forgot your password?" in page["text"],
                 "the sign-in form again")
        self.assertIsNone(self.served("POST", "/api/v1/auth/session", 200))
        self.assertIsNone(self.served("POST", "/human-check/proof"))
        self.assertEqual(self.desktop.stored_sign_in(), "")


if __name__ == "__main__":
    unittest.main()
