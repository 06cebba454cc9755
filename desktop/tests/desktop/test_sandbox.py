"""The page's process runs in the engine's sandbox (its own mount and process namespaces) and the
page still loads, reaches the rig and frames a page of another origin."""

import os
import unittest

from umbra_rig import Session, wait_for


def namespace(pid, kind):
    return os.readlink(f"/proc/{pid}/ns/{kind}")


class SandboxTest(unittest.TestCase):
    def test_the_page_runs_sandboxed_and_still_works(self):
        desktop = Session(notifications=True, tray=True)
        self.addCleanup(desktop.close)
        host, _ = desktop.launch_ready()
        recorder = desktop.recorder
        self.assertEqual(recorder.ready["bridge"], "object")
        pages = wait_for(lambda: desktop.web_processes(host.pid), what="the page's process")
        for pid in pages:
            self.assertNotEqual(namespace(pid, "mnt"), namespace(host.pid, "mnt"), "the page sees the host's files")
            self.assertNotEqual(namespace(pid, "pid"), namespace(host.pid, "pid"))
        # A framed page of another origin still loads inside the sandboxed page.
        recorder.do("frameAttachment", {"url": f"{recorder.origin}/attachment.csv"})
        wait_for(lambda: f"download refused: {recorder.origin}" in desktop.log_of(host), what="the framed response")


if __name__ == "__main__":
    unittest.main()
