"""The page's position watch: the local origin may watch, a fix from the position source reaches
it, and without a location service the watch fails (the page words that itself)."""

import unittest

from umbra_rig import Session

TETERBORO = "40.8501,-74.0608,25"


class PositionTest(unittest.TestCase):
    def watch(self, position=None):
        desktop = Session(notifications=True, tray=True)
        self.addCleanup(desktop.close)
        desktop.launch_ready(env={"UMBRA_TESTHOST_POSITION": position} if position else None)
        return desktop.recorder.do("watchPosition", timeout=30)

    def test_a_watch_receives_a_fix(self):
        outcome = self.watch(TETERBORO)
        self.assertEqual(outcome.get("fix"), {"latitude": 40.8501, "longitude": -74.0608, "accuracy": 25}, outcome)

    def test_without_a_location_service_the_watch_fails(self):
        for source in ("none", None):  # the fixed source's refusal, and this machine's system (no GeoClue)
            with self.subTest(source=source):
                outcome = self.watch(source)
                # Permission was granted: the failure is the position's, not a refusal.
                self.assertEqual(outcome.get("error", {}).get("code"), 2, outcome)


if __name__ == "__main__":
    unittest.main()
