"""Close-to-tray only while a tray host is there to show the icon: without one the close button
minimises the window and sends no tray notice; the host may come and go while the program runs."""

import unittest

from umbra_rig import PRODUCT, Session, wait_for


class NoTrayTest(unittest.TestCase):
    def setUp(self):
        self.desktop = Session(notifications=True)
        self.addCleanup(self.desktop.close)
        self.host, self.window = self.desktop.launch_ready()
        self.recorder = self.desktop.recorder

    def close_and_expect(self, state):
        mark = self.recorder.mark()
        self.desktop.close_window(self.window)
        wait_for(lambda: self.desktop.wm_state(self.window) == state, what=f"the window to be {state}")
        self.recorder.do("ping")  # the page answers after any notice it was asked to send
        return self.recorder.since(mark, "closed-to-tray")

    def test_close_minimises_while_no_tray_host_is_there(self):
        self.assertEqual(self.close_and_expect("Iconic"), [], "the tray notice was sent without a tray")
        self.assertIsNone(self.host.poll())

        self.desktop.start_tray()
        self.desktop.tray_item()  # the icon registers with the host that just came
        self.desktop.tray_click(f"Open {PRODUCT}")
        wait_for(lambda: self.desktop.wm_state(self.window) == "Normal", what="the window to come back")
        self.assertEqual(len(self.close_and_expect("Withdrawn")), 1)

        self.desktop.tray_click(f"Open {PRODUCT}")
        wait_for(lambda: self.desktop.wm_state(self.window) == "Normal", what="the window to come back")
        self.desktop.stop_tray()
        self.assertEqual(self.close_and_expect("Iconic"), [])
        self.assertEqual(self.recorder.do("ping")["loads"], 1)


if __name__ == "__main__":
    unittest.main()
