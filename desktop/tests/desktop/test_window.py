"""Window `main`: first-start size, minimum size, state kept across a quit, corrupt state file."""

import json
import os
import signal
import unittest

from umbra_rig import Session


class WindowTest(unittest.TestCase):
    def setUp(self):
        self.session = Session()
        self.addCleanup(self.session.close)

    def start(self):
        host = self.session.start()
        return host, self.session.main_window()

    def test_first_start_opens_1200_by_820_placed_by_the_window_manager(self):
        host, window = self.start()
        x, y, _, _ = self.session.wait_geometry(window, lambda g: g[2:] == (1200, 820), "1200x820")
        centred = ((1600 - 1200) // 2, (1000 - 820) // 2)
        self.assertNotEqual((x, y), centred)
        self.assertEqual(self.session.stop(host), 0)

    def test_window_cannot_shrink_below_940_by_600(self):
        host, window = self.start()
        self.session.wait_geometry(window, lambda g: g[2:] == (1200, 820), "1200x820")
        self.session.run(["xdotool", "windowsize", window, "500", "300"])
        geometry = self.session.wait_geometry(window, lambda g: g[2:] != (1200, 820), "the resize")
        self.assertEqual(geometry[2:], (940, 600))
        self.assertEqual(self.session.stop(host), 0)

    def test_size_and_position_survive_a_quit(self):
        host, window = self.start()
        placed = self.session.wait_geometry(window, lambda g: g[2:] == (1200, 820), "1200x820")
        self.session.run(["xdotool", "windowsize", window, "1000", "700"])
        self.session.run(["xdotool", "windowmove", window, "230", "140"])
        # The window manager applies the resize and the move separately; wait for both.
        before = self.session.wait_geometry(window, lambda g: g[2:] == (1000, 700) and g[:2] != placed[:2],
                                            "the move and resize")
        self.assertEqual(self.session.stop(host, signal.SIGTERM), 0)
        with open(self.session.state_file()) as f:
            self.assertEqual(json.load(f)["main"]["width"], 1000)

        host, window = self.start()
        after = self.session.wait_geometry(window, lambda g: g[2:] == (1000, 700), "the remembered size")
        self.assertEqual(after, before)
        self.assertEqual(self.session.stop(host, signal.SIGINT), 0)

    def test_corrupt_state_file_gives_first_start_defaults(self):
        path = self.session.state_file()
        os.makedirs(os.path.dirname(path))
        with open(path, "w") as f:
            f.write('{"main": {"x": 10, "y": 20, "width": 3')
        host, window = self.start()
        self.session.wait_geometry(window, lambda g: g[2:] == (1200, 820), "1200x820")
        self.assertEqual(self.session.stop(host), 0)
        with open(host.log_err) as f:
            self.assertIn("window state ignored", f.read())
        with open(path) as f:
            self.assertEqual(json.load(f)["main"]["width"], 1200)


if __name__ == "__main__":
    unittest.main()
