"""The page's local storage persists between runs in the per-user data folder."""

import os
import time
import unittest

from umbra_rig import IDENTIFIER, TESTHOST, Recorder, Session, testhost_env


class StorageTest(unittest.TestCase):
    def setUp(self):
        self.session = Session()
        self.addCleanup(self.session.close)
        self.recorder = Recorder()
        self.addCleanup(self.recorder.close)

    def run_once(self, value, count):
        host = self.session.start(TESTHOST, env=testhost_env(self.recorder, f"/storage.html?value={value}"))
        report = self.recorder.wait("storage", count=count)[-1]
        time.sleep(1.5)  # WebKit writes local storage to disk shortly after the change
        self.assertEqual(self.session.stop(host), 0)
        return report

    def test_local_storage_survives_a_quit(self):
        first = self.run_once("first", 1)
        self.assertIsNone(first["before"])
        self.assertEqual(first["origin"], "umbra://localhost")
        second = self.run_once("second", 2)
        self.assertEqual(second["before"], "first")
        self.assertTrue(os.path.isdir(os.path.join(self.session.env["XDG_DATA_HOME"], IDENTIFIER)))


if __name__ == "__main__":
    unittest.main()
