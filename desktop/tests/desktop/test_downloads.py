"""Generated files the page saves land in the user's Downloads folder with their exact bytes,
never over an existing file; a download the page did not make is refused."""

import unittest

from umbra_rig import Session, wait_for

CSV = "job,tail,amount\r\nJ-1,N123AB,\"1,250.00\"\r\nJ-2,N9PX,Überführung €\r\n"


class DownloadsTest(unittest.TestCase):
    def setUp(self):
        self.desktop = Session(notifications=True, tray=True)
        self.addCleanup(self.desktop.close)
        self.host, _ = self.desktop.launch_ready()
        self.recorder = self.desktop.recorder

    def saved(self, name):
        path = self.desktop.downloads / name
        wait_for(lambda: f"saved a file: {name}" in self.desktop.log_of(self.host), what=f"{name} to be saved")
        return path.read_bytes()

    def test_a_generated_file_is_saved_whole_and_never_over_another(self):
        self.desktop.downloads.mkdir(parents=True, exist_ok=True)
        (self.desktop.downloads / "desk.csv").write_bytes(b"the user's own file\n")
        for name, expected in (("ledger.csv", "ledger.csv"), ("ledger.csv", "ledger (1).csv"),
                               ("desk.csv", "desk (1).csv"), ("../../escape.csv", "escape.csv")):
            self.recorder.do("save", {"name": name, "text": CSV})
            self.assertEqual(self.saved(expected), CSV.encode())
        self.assertEqual((self.desktop.downloads / "desk.csv").read_bytes(), b"the user's own file\n")
        self.assertEqual(self.recorder.do("ping")["loads"], 1)

    def test_a_download_the_page_did_not_make_is_refused(self):
        self.recorder.do("frameAttachment", {"url": f"{self.recorder.origin}/attachment.csv"})
        wait_for(lambda: f"download refused: {self.recorder.origin}" in self.desktop.log_of(self.host),
                   what="the download to be refused")
        self.recorder.do("save", {"name": "after.csv", "text": CSV})
        self.saved("after.csv")
        self.assertEqual(sorted(p.name for p in self.desktop.downloads.iterdir()), ["after.csv"])


if __name__ == "__main__":
    unittest.main()
