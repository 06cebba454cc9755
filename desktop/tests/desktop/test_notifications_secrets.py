"""Session notifications and the credential store through the host bridge of the real program:
notifications reach the desktop's notification service in order under the program's name, the
page's own web notifications are granted, and the bearer token lives in the keyring (never in
the web view's files), or nowhere when there is no keyring."""

import unittest

from umbra_rig import PRODUCT, Session, wait_for

TOKEN = "umbra-bearer-7c1f2e9a4b6d8e0f"


def files_containing(folder, needle):
    found = []
    for path in folder.rglob("*"):
        if path.is_file() and needle.encode() in path.read_bytes():
            found.append(path)
    return found


class NotificationTest(unittest.TestCase):
    def setUp(self):
        self.desktop = Session(notifications=True, tray=True)
        self.addCleanup(self.desktop.close)
        self.host, _ = self.desktop.launch_ready()
        self.recorder = self.desktop.recorder

    def test_notifications_reach_the_desktop_in_order(self):
        alerts = [{"title": f"Aircraft grounded at KTEB · {n} mi", "body": f"N12{n}AB — Citation CJ3"}
                  for n in (3, 12, 40)]
        outcome = self.recorder.do("notify", {"list": alerts})
        self.assertTrue(all(r["ok"] for r in outcome["results"]), outcome)
        expected = [(PRODUCT, a["title"], a["body"]) for a in alerts]
        wait_for(lambda: self.desktop.notifications()[-3:] == expected, what="three notifications in order")

        granted = self.recorder.do("bridge", {"facility": "notification", "operation": "isPermissionGranted"})
        self.assertEqual(granted["value"], True)
        page = self.recorder.do("webNotification", {"title": "From the page", "body": "web notification"})
        self.assertEqual(page["permission"], "granted")
        wait_for(lambda: (PRODUCT, "From the page", "web notification") in self.desktop.notifications(),
                   what="the page's own notification")

    def active(self):
        return self.recorder.do("bridge", {"facility": "notification", "operation": "active"})["value"]

    def test_closed_notifications_are_released_and_a_click_brings_the_window_forward(self):
        outcome = self.recorder.do("notify", {"list": [{"title": f"Work at KCDW · {n} mi"} for n in range(3)]})
        self.assertEqual(len(self.active()), 3, outcome)
        self.desktop.run("dunstctl", "close-all")
        wait_for(lambda: self.active() == [], what="closed notifications to be released")

        window = self.desktop.main_window(self.host.pid)
        self.desktop.run("xdotool", "windowminimize", "--sync", window)
        wait_for(lambda: self.desktop.wm_state(window) == "Iconic", what="the window to be minimised")
        self.recorder.do("notify", {"list": [{"title": "Aircraft grounded at KTEB", "body": "N1AB — PC-12"}]})
        wait_for(lambda: self.desktop.run("dunstctl", "count", "displayed").strip() == "1",
                   what="the notification on screen")
        self.desktop.run("dunstctl", "action", "0")  # the user clicks it
        wait_for(lambda: self.desktop.wm_state(window) == "Normal", what="the window to come forward")
        wait_for(lambda: self.desktop.run("xdotool", "getactivewindow", check=False).strip() == str(int(window)),
                   what="the window to have focus")

    def test_a_malformed_notification_is_refused(self):
        outcome = self.recorder.do("notify", {"list": [{"title": ""}, {"body": "no title"}]})
        self.assertEqual([r["ok"] for r in outcome["results"]], [False, False])
        self.assertTrue(all(r["error"].startswith("notification.notify: ") for r in outcome["results"]))


class NoNotificationServiceTest(unittest.TestCase):
    def test_the_page_learns_that_notifications_cannot_be_shown(self):
        desktop = Session(tray=True)
        self.addCleanup(desktop.close)
        desktop.launch_ready()
        recorder = desktop.recorder
        ask = lambda operation: recorder.do("bridge", {"facility": "notification", "operation": operation})
        self.assertEqual(ask("isPermissionGranted")["value"], False)
        self.assertEqual(ask("requestPermission")["value"], "denied")
        outcome = recorder.do("notify", {"list": [{"title": "Work at KCDW"}]})
        self.assertFalse(outcome["results"][0]["ok"])
        self.assertTrue(outcome["results"][0]["error"].startswith("notification.notify: no notification service"))


class SecretsTest(unittest.TestCase):
    def secrets(self, operation, args=None):
        return self.desktop.recorder.do("bridge", {"facility": "secrets", "operation": operation, "args": args or {}},
                                        timeout=30)

    def start(self):
        host, _ = self.desktop.launch_ready()
        return host

    def quit(self, host):
        self.desktop.tray_click("Quit")
        self.assertEqual(host.wait(20), 0)

    def test_the_token_survives_a_restart_in_the_keyring_only(self):
        self.desktop = Session(notifications=True, tray=True, keyring=True)
        self.addCleanup(self.desktop.close)
        host = self.start()
        self.assertIsNone(self.secrets("get")["value"])
        self.assertTrue(self.secrets("set", {"value": TOKEN})["ok"])
        # The keyring itself holds it before the program quits.
        self.assertEqual(self.desktop.stored_sign_in(), TOKEN)
        self.quit(host)

        host = self.start()
        self.assertEqual(self.secrets("get")["value"], TOKEN)
        data = self.desktop.dir / "data" / "zer.azozududazezu.vud"
        self.assertTrue(data.exists(), "the web view keeps no data folder where it was expected")
        for folder in (data, self.desktop.dir / "cache", self.desktop.dir / "config"):
            self.assertEqual(files_containing(folder, TOKEN), [], f"the token is written in {folder}")
        self.quit(host)

        # The program reads the store as it starts; a write before the page's first read wins.
        host = self.start()
        self.assertTrue(self.secrets("delete")["ok"])
        self.assertIsNone(self.secrets("get")["value"])
        self.assertTrue(self.secrets("set", {"value": TOKEN + "-next"})["ok"])
        self.assertEqual(self.secrets("get")["value"], TOKEN + "-next")
        self.quit(host)

    def test_without_a_keyring_the_page_is_told_and_nothing_is_kept(self):
        self.desktop = Session(notifications=True, tray=True)
        self.addCleanup(self.desktop.close)
        host = self.start()
        for operation, args in (("set", {"value": TOKEN}), ("get", {}), ("delete", {})):
            outcome = self.secrets(operation, args)
            self.assertFalse(outcome["ok"])
            self.assertTrue(outcome["error"].startswith(f"secrets.{operation}: unavailable"), outcome)
        self.quit(host)
        host = self.start()
        self.assertFalse(self.secrets("get")["ok"])
        self.assertEqual(files_containing(self.desktop.dir, TOKEN), [])
        self.quit(host)


if __name__ == "__main__":
    unittest.main()
