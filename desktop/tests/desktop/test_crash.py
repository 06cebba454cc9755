"""A page process that ends is replaced: the client is loaded again and the poll reaches the new
page; the third end within a minute shows the failure page, whose Reload and Quit work."""

import os
import signal
import unittest

from umbra_rig import Session, wait_for


class CrashTest(unittest.TestCase):
    def setUp(self):
        self.desktop = Session(notifications=True, tray=True)
        self.addCleanup(self.desktop.close)
        self.host = self.desktop.launch(poll_ms=1000)
        self.window = self.desktop.main_window(self.host.pid)
        self.recorder = self.desktop.recorder

    def host_said(self, text):
        return self.desktop.log_of(self.host).count(text)

    def crash(self):
        """Kills the page's process; returns once the host has seen it end."""
        ended = self.host_said("the page's process ended")
        for pid in wait_for(lambda: self.desktop.web_processes(self.host.pid), what="the page's process"):
            os.kill(pid, signal.SIGKILL)
        wait_for(lambda: self.host_said("the page's process ended") > ended, what="the host to see the crash")

    def new_page(self, before):
        return self.recorder.wait_ready(changed_from=before)

    def test_the_page_comes_back_and_the_third_crash_in_a_minute_shows_reload_and_quit(self):
        first = self.recorder.wait_ready()["started"]
        self.crash()
        second = self.new_page(first)["started"]
        mark = self.recorder.mark()
        self.recorder.wait("poll", lambda r: r["started"] == second, after=mark, timeout=10)

        self.crash()
        third = self.new_page(second)["started"]
        self.crash()
        wait_for(lambda: self.host_said("showing the failure page") == 1, what="the failure page")
        self.assertEqual(self.host_said("reloading the page"), 2)

        # Reload has the keyboard focus; Return reloads and the count starts again.
        self.desktop.activate(self.window)
        self.desktop.keys("Return")
        fourth = self.new_page(third)["started"]
        for _ in range(3):
            self.crash()
            if self.host_said("showing the failure page") < 2:
                fourth = self.new_page(fourth)["started"]
        wait_for(lambda: self.host_said("showing the failure page") == 2, what="the failure page again")
        self.desktop.activate(self.window)
        self.desktop.keys("Tab", "Return")  # Quit
        self.assertEqual(self.host.wait(20), 0)


if __name__ == "__main__":
    unittest.main()
