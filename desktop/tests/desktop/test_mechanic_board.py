"""The mechanic's board in the real program against the local dispatch service: a verified
mechanic on duty, signed in through the keyring, sees that alerts are on; a job an operator posts
near them through the service's API reaches the desktop as a notification at the next poll."""

import unittest
import uuid

from umbra_rig import PRODUCT, TESTCLIENT, Session, wait_for
from real_client import launch_client, local_service, page_shown, wait_showing

TAIL = "N4471K"
JOB = {
    "tailNumber": TAIL,
    "airportCode": "KAPA",
    "aircraftMakeModel": "Piper PA-28",
    "issueDescription": "Alternator light on after start.",
    "urgency": "GROUNDED_NOW",
    "certifications": ["AIRFRAME"],
    "requiresIA": False,
    "matchMode": "FIRST",
    "budget": "300",
    "contactName": "Dana Whitfield",
    "contactPhone": "+1 303 555 0142",
    "contactEmail": "operator@demo.test",
    "operatorName": "",
    "textUpdates": False,
}


@unittest.skipUnless(TESTCLIENT, "needs the program with the built client")
class MechanicBoardTest(unittest.TestCase):
    def setUp(self):
        self.service = local_service()
        self.addCleanup(self.service.close)
        self.desktop = Session(notifications=True, tray=True, keyring=True)
        self.addCleanup(self.desktop.close)

    def shown(self):
        return page_shown(self.desktop, self.host)

    def state(self):
        return (f"the page shows {self.shown()}; the service saw {self.service.requests()}; "
                f"notifications {self.desktop.notifications()}")

    def see(self, predicate, what, timeout=30):
        wait_showing(lambda: predicate(self.shown()["text"]), timeout, what, self.state)

    def alert_polls(self):
        return [r for r in self.service.requests() if r[:2] == ("GET", "/api/v1/me/alerts")]

    def test_the_board_says_alerts_are_on_and_a_posted_job_nearby_becomes_a_notification(self):
        self.desktop.store_sign_in(self.service.sign_in("mechanic@demo.test"))
        self.host = launch_client(self.desktop, poll_ms=1500)

        self.see(lambda text: "Open jobs" in text and "On duty" in text, "the mechanic's board, on duty")
        self.see(lambda text: "Alerts on" in text, "the alert status line saying alerts are on")
        self.assertTrue(all(status == 200 for _, _, status in self.alert_polls()), self.alert_polls())
        before = self.desktop.notifications()
        self.assertNotIn(TAIL, self.shown()["text"])

        operator = self.service.sign_in("operator@demo.test")
        status, envelope = self.service.call("POST", "/jobs", token=operator, body=JOB,
                                             headers={"Idempotency-Key": str(uuid.uuid4())})
        self.assertIn(status, (200, 201), envelope)

        expected = (PRODUCT, "Aircraft grounded at KAPA · 0 mi", f"{TAIL} — Piper PA-28")
        wait_showing(lambda: expected in self.desktop.notifications()[len(before):], 30, "the job's notification",
                     self.state)
        self.assertEqual(self.desktop.notifications()[len(before):].count(expected), 1)
        self.see(lambda text: "Alerts on" in text, "the status line still saying alerts are on")

        # Later polls do not show the same job again.
        polls = len(self.alert_polls())
        wait_for(lambda: len(self.alert_polls()) >= polls + 2, 20, what="two more polls")
        self.assertEqual(self.desktop.notifications()[len(before):].count(expected), 1)
        self.desktop.tray_click("Quit")
        self.assertEqual(self.host.wait(20), 0)


if __name__ == "__main__":
    unittest.main()
