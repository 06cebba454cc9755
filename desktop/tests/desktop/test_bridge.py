"""The host bridge from a page: the permission set refuses window changes and exit, admits
relaunch; a framed page of another origin cannot reach the bridge."""

import unittest

from umbra_rig import Session


class BridgeTest(unittest.TestCase):
    def setUp(self):
        self.session = Session()
        self.addCleanup(self.session.close)
        self.recorder = self.session.recorder

    def start(self, page):
        host = self.session.launch(page=page)
        self.session.main_window()
        return host

    def test_refused_and_admitted_calls(self):
        host = self.start("/bridge.html")
        results = {r["call"] + ("" if i < 16 else f"#{i}"): r
                   for i, r in enumerate(self.recorder.wait("bridge")["results"])}

        self.assertEqual(results["app.name"]["value"], "Umbra Vazovodo")
        self.assertEqual(results["app.version"]["value"], "0.2.2")
        self.assertEqual(results["app.identifier"]["value"], "zer.azozududazezu.vud")
        self.assertEqual(results["window.title"]["value"], "Umbra Vazovodo")
        self.assertEqual(results["window.isVisible"]["value"], True)
        self.assertEqual(set(results["window.innerSize"]["value"]), {"width", "height"})
        refused = {
            "window.close": "window.close is not allowed",
            "window.hide": "window.hide is not allowed",
            "window.setPosition": "window.setPosition is not allowed",
            "window.setSize": "window.setSize is not allowed",
            "window.minimize": "window.minimize is not allowed",
            "process.exit": "process.exit is not allowed",
            "windowState.save": "windowState.save is not allowed",
            "windowState.restore": "windowState.restore is not allowed",
            "opener.openUrl": "opener.openUrl is not allowed for this URL",
            "nosuch.thing#17": "nosuch.thing: unknown facility",
            "window.nosuch#18": "window.nosuch: unknown operation",
        }
        for call, message in refused.items():
            with self.subTest(call=call):
                self.assertFalse(results[call]["ok"])
                self.assertTrue(results[call]["isError"])
                self.assertEqual(results[call]["error"], message)
        self.assertFalse(results["app.name#19"]["ok"])
        self.assertIn("app.name", results["app.name#19"]["error"])

        # The window is where it was: nothing was closed, hidden, moved or resized.
        window = self.session.main_window()
        self.assertEqual(self.session.map_state(window), "IsViewable")
        # Relaunch is admitted: the program starts again in the same process slot and loads anew.
        self.recorder.commands["waiting"] = {"relaunch": True}
        second = self.recorder.wait("bridge", count=2, timeout=30)
        self.assertEqual(second["results"][0]["value"], "Umbra Vazovodo")
        self.assertIsNone(host.poll())
        self.assertEqual(self.session.stop(host), 0)

    def test_framed_page_of_another_origin_cannot_reach_the_bridge(self):
        host = self.start("/frame.html")
        evil = self.recorder.wait("evil")
        done = self.recorder.wait("frame-done")
        self.assertEqual(evil["ownHost"], "undefined")
        self.assertEqual(evil["ownHandler"], "undefined")
        self.assertIn(evil["parentHost"], ("blocked", "undefined"))
        self.assertIn(evil["parentHandler"], ("blocked", "undefined"))
        self.assertEqual(done["spoofed"], [])
        self.assertEqual(done["own"], "Umbra Vazovodo")
        window = self.session.main_window()
        self.assertNotIn("MAXIMIZED", self.session.net_wm_state(window))
        self.assertEqual(len(self.recorder.of("frame-done")), 1, "the forged relaunch must not run")
        self.assertEqual(self.session.stop(host), 0)


if __name__ == "__main__":
    unittest.main()
