"""The main frame never leaves the local origin: script and refresh navigations to other origins
and schemes are refused with the client still shown, and a clicked link the guard did not see goes to the
system's handler only when it is a web, mail or telephone address."""

import unittest

from umbra_rig import Session, wait_for


class NavigationTest(unittest.TestCase):
    def setUp(self):
        self.desktop = Session(notifications=True, tray=True)
        self.addCleanup(self.desktop.close)
        self.host, self.window = self.desktop.launch_ready()
        self.recorder = self.desktop.recorder

    def refused(self):
        return [line for line in self.desktop.log_of(self.host).splitlines() if " refused: " in line]

    def test_navigations_away_from_the_local_origin_are_refused(self):
        cases = [
            ("script", "https://example.com/taken-over", "navigation refused: https://example.com"),
            ("refresh", "http://example.org/refreshed", "navigation refused: http://example.org"),
            ("script", "ftp://example.net/other-scheme", "navigation refused: ftp://example.net"),
        ]
        for how, url, line in cases:
            with self.subTest(how=how, url=url):
                self.recorder.do("navigate", {"how": how, "url": url})
                wait_for(lambda: line in self.refused(), what=f"'{line}'; host said {self.refused()}")
                still = self.recorder.do("ping")
                self.assertIn("/desktop.html?r=", still["href"])
                self.assertEqual(still["loads"], 1, "the client was replaced")
        self.assertEqual(self.desktop.opened_urls(), [], "a navigation without a click reached the system")

    def test_a_clicked_link_the_guard_missed_goes_to_the_system_only_for_web_mail_and_phone(self):
        # (The engine itself refuses file: addresses a page asks for; a file dropped on the window
        # is a navigation the window starts and meets the same rules as the ftp: case.)
        self.desktop.activate(self.window)
        for url, handed in (("ftp://example.com/clicked", False), ("https://example.com/clicked", True),
                            ("tel:+15551234567", True)):
            self.recorder.do("shadowLink", {"url": url})
            self.desktop.run("xdotool", "mousemove", "--window", self.window, "40", "20", "click", "1")
            if handed:
                wait_for(lambda: url in self.desktop.opened_urls(), what=f"the handler to get {url}")
            else:
                wait_for(lambda: "navigation refused: ftp://example.com" in self.refused(),
                           what="the ftp link to be refused")
            self.assertEqual(self.recorder.do("ping")["loads"], 1)
        self.assertEqual(self.desktop.opened_urls(), ["https://example.com/clicked", "tel:+15551234567"])


if __name__ == "__main__":
    unittest.main()
