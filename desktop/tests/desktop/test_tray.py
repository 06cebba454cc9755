"""Tray, close-to-tray and the poll: the window hides on close and comes back from the tray,
Quit ends the program with 0, the page is polled while hidden, and the real client's tray
notice is shown once, never again after a restart."""

import unittest

from umbra_rig import PRODUCT, TESTCLIENT, Session, wait_for


class TrayTest(unittest.TestCase):
    def setUp(self):
        self.desktop = Session(notifications=True, tray=True)
        self.addCleanup(self.desktop.close)

    def start(self, binary=None, page="/desktop.html"):
        host = self.desktop.launch(binary, page=page, poll_ms=1000)
        return host, self.desktop.main_window(host.pid)

    def viewable(self, window):
        return self.desktop.map_state(window) == "IsViewable"

    def test_close_hides_open_restores_quit_exits_zero(self):
        host, window = self.start()
        recorder = self.desktop.recorder
        recorder.wait_ready()
        self.assertIn(PRODUCT, self.desktop.tray_property("Title"))
        self.assertEqual(set(self.desktop.tray_menu()[2]), {f"Open {PRODUCT}", "Quit"})

        mark = recorder.mark()
        self.desktop.close_window(window)
        wait_for(lambda: not self.viewable(window), what="the window to hide")
        recorder.wait("closed-to-tray", after=mark)
        self.assertIsNone(host.poll(), "closing the window ended the program")
        # The poll timer wakes the page (every 30 seconds; every second here), also while hidden.
        recorder.wait("poll", lambda r: r["hidden"], after=mark, timeout=10)

        self.desktop.tray_click(f"Open {PRODUCT}")
        wait_for(lambda: self.viewable(window), what="the window to come back")
        self.desktop.run("xdotool", "windowminimize", "--sync", window)
        self.desktop.tray_click(f"Open {PRODUCT}")
        wait_for(lambda: self.viewable(window) and "HIDDEN" not in self.desktop.run("xprop", "-id", window,
                                                                                     "_NET_WM_STATE"),
                   what="the minimised window to be restored")
        wait_for(lambda: self.desktop.run("xdotool", "getactivewindow", check=False).strip() == str(int(window)),
                   what="the window to have focus")
        self.assertEqual(recorder.do("ping")["loads"], 1, "the page was reloaded")

        self.desktop.tray_click("Quit")
        self.assertEqual(host.wait(20), 0)
        host, window = self.start()
        self.assertTrue(self.viewable(window))

    def test_quit_stops_the_poll_cleanly(self):
        # A poll every 20 ms: the timer must be gone before the shell it calls into.
        for _ in range(3):
            host = self.desktop.launch(poll_ms=20)
            self.desktop.main_window(host.pid)
            mark = self.desktop.recorder.mark()
            self.desktop.recorder.wait("poll", after=mark, timeout=10)
            self.desktop.tray_click("Quit")
            self.assertEqual(host.wait(20), 0, self.desktop.log_of(host)[-2000:])

    def start_client(self):
        """The program with the real client, once the client has started its alerts: it asks the
        host at bootstrap whether notifications may be shown, which the host asks the
        notification service, and then takes the host's close-to-tray calls."""
        probes = self.desktop.service_probes()
        host, window = self.start(TESTCLIENT, page=None)
        wait_for(lambda: self.desktop.service_probes() > probes, timeout=30, what="the client to start its alerts")
        return host, window

    def close_and_open(self, window):
        self.desktop.close_window(window)
        wait_for(lambda: not self.viewable(window), what="the window to hide")
        self.desktop.tray_click(f"Open {PRODUCT}")
        wait_for(lambda: self.viewable(window), what="the window to come back")

    @unittest.skipUnless(TESTCLIENT, "needs the program with the built client")
    def test_the_tray_notice_is_shown_once_and_never_after_a_restart(self):
        notice = (PRODUCT, f"{PRODUCT} is still running",
                  "It stays in the tray so it can tell you about nearby work. Quit it from the tray icon.")
        host, window = self.start_client()
        self.close_and_open(window)
        wait_for(lambda: notice in self.desktop.notifications(), what="the tray notice")
        # The page keeps that it explained the tray; the next close finds it kept.
        self.desktop.wait_stored("umbra.tray.explained")
        self.close_and_open(window)
        self.desktop.tray_click("Quit")
        self.assertEqual(host.wait(20), 0)
        self.assertEqual(self.desktop.notifications().count(notice), 1)

        host, window = self.start_client()
        self.close_and_open(window)
        self.close_and_open(window)
        self.desktop.tray_click("Quit")
        self.assertEqual(host.wait(20), 0)
        self.assertEqual(self.desktop.notifications().count(notice), 1)


if __name__ == "__main__":
    unittest.main()
