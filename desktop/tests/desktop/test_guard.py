"""The guard script and link routing in the real program: blocked keys, no context menu, copy
and paste intact, external links to the system's handlers, same-origin links kept."""

import unittest

from umbra_rig import Session, wait_for


class GuardTest(unittest.TestCase):
    def setUp(self):
        self.desktop = Session(notifications=True, tray=True)
        self.addCleanup(self.desktop.close)
        self.host, self.window = self.desktop.launch_ready()
        self.recorder = self.desktop.recorder

    def test_blocked_keys_do_nothing_while_copy_and_paste_work(self):
        self.desktop.activate(self.window)
        self.recorder.do("select", {"id": "source"})
        blocked = ["F5", "ctrl+r", "ctrl+shift+r", "F12", "ctrl+shift+i", "ctrl+shift+j", "ctrl+shift+c", "ctrl+u"]
        mark = self.recorder.mark()
        self.desktop.keys(*blocked)
        self.desktop.keys("ctrl+c")
        self.recorder.do("select", {"id": "target"})
        self.desktop.keys("ctrl+v")
        pasted = self.recorder.wait("input", lambda r: r.get("id") == "target", after=mark)
        self.assertEqual(pasted["value"], "copied text")

        keys = [r for r in self.recorder.since(mark, "key") if r["key"] not in ("Control", "Shift")]
        outcome = {(r["key"].lower(), r["ctrl"], r["shift"]): r["prevented"] for r in keys}
        for key, ctrl, shift in [("f5", False, False), ("r", True, False), ("r", True, True), ("f12", False, False),
                                 ("i", True, True), ("j", True, True), ("c", True, True), ("u", True, False)]:
            self.assertTrue(outcome.get((key, ctrl, shift)), f"{key} ctrl={ctrl} shift={shift}: {outcome}")
        self.assertFalse(outcome[("c", True, False)])
        self.assertFalse(outcome[("v", True, False)])
        # The page answers after every key it was sent; a reload would have started it anew.
        self.assertEqual(self.recorder.do("ping")["loads"], 1, "the page was reloaded")

    def test_right_click_shows_no_menu(self):
        self.desktop.activate(self.window)
        mark = self.recorder.mark()
        for target in ("window", "field"):
            if target == "field":
                self.recorder.do("select", {"id": "source"})
            self.desktop.run("xdotool", "mousemove", "--window", self.window, "60", "30" if target == "field" else "300",
                             "click", "3")
        wait_for(lambda: len(self.recorder.since(mark, "contextmenu")) == 2, what="two context-menu events")
        menus = self.recorder.since(mark, "contextmenu")
        self.assertTrue(all(m["prevented"] for m in menus), menus)

    def test_links_route_by_origin_and_scheme(self):
        cases = [
            ("web", "https://example.com/from-the-window"),
            ("plain", "http://example.com/plain"),
            ("mail", "mailto:ops@example.com?subject=AOG"),
            ("phone", "tel:+15551234567"),
            ("icon-inner", "https://example.com/icon"),  # a click inside the link walks up to it
            ("blank", "https://example.com/blank"),
        ]
        for number, (element, url) in enumerate(cases, start=1):
            outcome = self.recorder.do("click", {"id": element})
            self.assertTrue(outcome["href"].endswith("/desktop.html?r=" + self.recorder.origin), outcome)
            wait_for(lambda: len(self.desktop.opened_urls()) >= number, what=f"the handler to get {url}")
            self.assertEqual(self.desktop.opened_urls()[-1], url)

        before = len(self.desktop.opened_urls())
        same = self.recorder.do("click", {"id": "same"})
        self.assertTrue(same["href"].endswith("#same"), same)
        for element in ("script", "file"):
            outcome = self.recorder.do("click", {"id": element})
            self.assertNotEqual(outcome["title"], "ran")
            self.assertIn("/desktop.html", outcome["href"])
        # One more external link, after them: once the handler has it, the links before it have
        # been routed. Guarded three times per document (at its start and at both load
        # notifications), each link still opened exactly once; nothing reached the handler for
        # the other links.
        self.recorder.do("click", {"id": "web"})
        wait_for(lambda: len(self.desktop.opened_urls()) > before, what="the handler to get the last link")
        self.assertEqual(self.desktop.opened_urls(), [url for _, url in cases] + [cases[0][1]])
        self.assertEqual(self.recorder.do("ping")["loads"], 1)


if __name__ == "__main__":
    unittest.main()
