"""Single instance: a second launch hands over and ends; the first window comes forward."""

import unittest

from umbra_rig import Session, wait_for


class SingleInstanceTest(unittest.TestCase):
    def setUp(self):
        self.session = Session()
        self.addCleanup(self.session.close)

    def second_launch_brings_forward(self, window):
        second = self.session.start(name="second")
        self.assertEqual(second.wait(timeout=20), 0)
        wait_for(lambda: self.session.map_state(window) == "IsViewable", what="the window shown")
        wait_for(lambda: self.session.active_window() == window, what="the window focused")
        self.assertNotIn("_NET_WM_STATE_HIDDEN", self.session.net_wm_state(window))

    def test_second_launch_leaves_one_process_and_raises_the_minimised_window(self):
        first = self.session.start()
        window = self.session.main_window()
        self.session.run(["xdotool", "windowminimize", window])
        wait_for(lambda: self.session.map_state(window) != "IsViewable", what="the window minimised")

        self.second_launch_brings_forward(window)
        self.assertIsNone(first.poll(), "the first instance must keep running")
        self.assertEqual(self.session.stop(first), 0)

    def test_second_launch_shows_the_window_closed_to_the_tray(self):
        first = self.session.start()
        window = self.session.main_window()
        self.session.run(["wmctrl", "-i", "-c", window])
        wait_for(lambda: self.session.map_state(window) != "IsViewable", what="the window hidden")
        self.assertIsNone(first.poll(), "closing the window must not end the program")

        self.second_launch_brings_forward(window)
        self.assertEqual(self.session.stop(first), 0)

    def test_second_launch_raises_a_window_behind_another(self):
        first = self.session.start()
        window = self.session.main_window()
        other = self.session._spawn(["xmessage", "-geometry", "1500x900+0+0", "in front"])
        # The other window is in front once the window manager has given it the focus.
        other_window = wait_for(lambda: self.session.run("xdotool", "search", "--onlyvisible", "--classname", "xmessage",
                                                         check=False).split(), what="the other window")[0]
        wait_for(lambda: self.session.active_window() == other_window, what="the other window in front")
        self.second_launch_brings_forward(window)
        self.assertIsNone(first.poll())
        other.terminate()
        self.assertEqual(self.session.stop(first), 0)


if __name__ == "__main__":
    unittest.main()
