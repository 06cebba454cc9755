"""The page's local storage persists between runs in the per-user data folder."""

import os
import unittest

from umbra_rig import IDENTIFIER, Session


class StorageTest(unittest.TestCase):
    def setUp(self):
        self.session = Session()
        self.addCleanup(self.session.close)
        self.recorder = self.session.recorder

    def run_once(self, value, count):
        host = self.session.launch(page=f"/storage.html?value={value}-value")
        report = self.recorder.wait("storage", count=count)
        self.session.wait_stored(f"{value}-value")
        self.assertEqual(self.session.stop(host), 0)
        return report

    def test_local_storage_survives_a_quit(self):
        first = self.run_once("first", 1)
        self.assertIsNone(first["before"])
        self.assertEqual(first["origin"], "umbra://localhost")
        second = self.run_once("second", 2)
        self.assertEqual(second["before"], "first-value")
        self.assertTrue(os.path.isdir(os.path.join(self.session.env["XDG_DATA_HOME"], IDENTIFIER)))


if __name__ == "__main__":
    unittest.main()
