"""Signed self-update in the real program: the page checks, downloads and installs through the
host bridge from a loopback feed with packages signed by the real minisign, and relaunches;
refused packages leave the installed program untouched."""

import base64
import json
import shutil
import subprocess
import threading
import unittest
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from umbra_rig import SOURCE_DIR, TESTHOST, Session

RELEASE = SOURCE_DIR / "tools" / "release" / "make-release.sh"
PROGRAM = "bin/umbra-vazovodo-testhost"


class Feed:
    """/feed answers with the manifest (or 204), /pkg/… with the package bytes."""

    def __init__(self):
        self.status, self.manifest, self.package = 204, b"", b""
        feed = self

        class Handler(BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                body = feed.manifest if self.path.startswith("/feed") else feed.package
                status = feed.status if self.path.startswith("/feed") else 200
                self.send_response(status)
                if status != 204:
                    self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                if status != 204:
                    self.wfile.write(body)

        self.server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.base = f"http://127.0.0.1:{self.server.server_address[1]}"

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class UpdateTest(unittest.TestCase):
    def setUp(self):
        self.desktop = Session(notifications=True, tray=True)
        self.addCleanup(self.desktop.close)
        self.feed = Feed()
        self.addCleanup(self.feed.close)
        tmp = self.desktop.dir
        self.keys = {name: self.make_key(tmp / f"key-{name}") for name in ("trusted", "other")}
        # The running version: a copy of the test host in a folder of its own.
        self.app = tmp / "app"
        (self.app / "bin").mkdir(parents=True)
        shutil.copy2(TESTHOST, self.app / PROGRAM)
        (self.app / ".umbra-self-update").touch()
        self.installed = (self.app / PROGRAM).read_bytes()
        # The next version: a program that tells the recorder which version it is.
        self.next = tmp / "next"
        (self.next / "bin").mkdir(parents=True)
        (self.next / PROGRAM).write_text(
            "#!/bin/sh\nexec curl -s -X POST --data '{\"kind\":\"relaunched\",\"version\":\"0.2.3\"}' "
            "\"$UMBRA_TESTHOST_ORIGIN/report\"\n")
        (self.next / PROGRAM).chmod(0o755)

    def make_key(self, folder):
        folder.mkdir()
        subprocess.run(["minisign", "-G", "-W", "-p", folder / "pub", "-s", folder / "sec"], check=True,
                       stdout=subprocess.DEVNULL)
        return folder

    def release(self, version, key="trusted"):
        out = self.desktop.dir / f"release-{version}-{key}"
        subprocess.run(["bash", RELEASE, "--install-dir", self.next, "--version", version, "--secret-key",
                        self.keys[key] / "sec", "--out", out, "--url-base", self.feed.base + "/pkg"],
                       check=True, stdout=subprocess.DEVNULL)
        self.feed.status = 200
        self.feed.manifest = (out / "manifest.json").read_bytes()
        self.feed.package = (out / f"umbra-vazovodo-{version}-linux-x86_64.tar.gz").read_bytes()

    def launch(self):
        public = base64.b64encode((self.keys["trusted"] / "pub").read_bytes()).decode()
        host, _ = self.desktop.launch_ready(
            str(self.app / PROGRAM),
            env={"UMBRA_TESTHOST_UPDATE_ENDPOINT":
                       self.feed.base + "/feed?version={{current_version}}&target={{target}}&arch={{arch}}",
                       "UMBRA_TESTHOST_UPDATE_KEY": public})
        return host

    def steps(self, *ops):
        """Runs the update calls in the page; their outcomes in order."""
        recorder = self.desktop.recorder
        mark = recorder.mark()
        recorder.do("updater", {"ops": [list(op) for op in ops]}, timeout=60)
        return [(r["op"], r["outcome"]) for r in recorder.since(mark, "step")]

    def staged(self):
        folder = self.desktop.dir / "cache" / "zer.azozududazezu.vud" / "updates"
        return sorted(p.name for p in folder.iterdir()) if folder.exists() else []

    def test_check_download_install_by_rid_then_relaunch(self):
        self.release("0.2.3")
        host = self.launch()
        recorder = self.desktop.recorder
        (_, offer), (_, downloaded) = self.steps(("check",), ("download", 0))
        self.assertEqual(offer["value"]["version"], "0.2.3")
        self.assertEqual(downloaded, {"ok": True, "value": None})
        self.assertEqual(len(self.staged()), 1, "the package waits in the staging folder")
        mark = recorder.mark()
        recorder.actions.append({"action": "updater", "args": {"ops": [["check"], ["download", 0], ["install", 0],
                                                                         ["relaunch"]]}})
        relaunched = recorder.wait("relaunched", timeout=60)
        self.assertEqual(relaunched["version"], "0.2.3")
        self.assertEqual(host.wait(20), 0)
        steps = recorder.since(mark, "step")
        self.assertEqual([s["op"] for s in steps][:3], ["check", "download", "install"])
        self.assertTrue(all(s["outcome"]["ok"] for s in steps), steps)
        self.assertEqual((self.app / PROGRAM).read_bytes(), (self.next / PROGRAM).read_bytes())
        self.assertEqual(self.staged(), [], "the installed package was not dropped")

    def test_spent_offers_and_packages_are_dropped(self):
        self.release("0.2.3")
        host = self.launch()
        # A newer check replaces the first offer and its downloaded package.
        steps = self.steps(("check",), ("download", 0), ("check",), ("install", 0))
        self.assertTrue(steps[1][1]["ok"], steps)
        self.assertEqual(steps[3][1], {"ok": False, "error": "updater.install: no update with that rid"})
        self.assertEqual(self.staged(), [])
        # A failed install drops its package: the same rid cannot be installed again.
        (self.next / PROGRAM).rename(self.next / "bin" / "renamed")  # a package without the program
        self.release("0.2.3")
        steps = self.steps(("check",), ("download", 0), ("install", 0), ("install", 0))
        self.assertFalse(steps[2][1]["ok"], steps)
        self.assertEqual(steps[3][1], {"ok": False, "error": "updater.install: no update with that rid"})
        self.assertEqual(self.staged(), [])
        self.desktop.tray_click("Quit")
        self.assertEqual(host.wait(20), 0)

    def test_a_relaunch_that_cannot_start_the_program_is_reported(self):
        (self.next / PROGRAM).chmod(0o644)  # installs, but may not run
        self.release("0.2.3")
        host = self.launch()
        steps = self.steps(("check",), ("download", 0), ("install", 0), ("relaunch",))
        self.assertTrue(steps[2][1]["ok"], steps)
        self.assertEqual(steps[3][1], {"ok": False,
                                       "error": "process.relaunch: cannot start again: the program's file may not be run"})
        self.assertIsNone(host.poll(), "the program ended although it could not come back")
        self.desktop.tray_click("Quit")
        self.assertEqual(host.wait(20), 0)

    def run_update(self):
        host = self.launch()
        return host, self.desktop.recorder.do("update", timeout=60)

    def test_a_valid_update_installs_and_the_relaunched_program_is_the_new_version(self):
        self.release("0.2.3")
        host, _ = self.run_update()
        relaunched = self.desktop.recorder.wait("relaunched", timeout=30)
        self.assertEqual(relaunched["version"], "0.2.3")
        self.assertEqual(host.wait(20), 0)
        self.assertEqual((self.app / PROGRAM).read_bytes(), (self.next / PROGRAM).read_bytes())
        self.assertEqual([p.name for p in self.desktop.dir.glob(".app.update-*")], [])

    def test_refusals_leave_the_installed_program_alone(self):
        def tampered():
            self.release("0.2.3")
            package = bytearray(self.feed.package)
            package[len(package) // 2] ^= 0x01
            self.feed.package = bytes(package)

        def other_key():
            self.release("0.2.3", key="other")

        def version_differs():
            self.release("0.2.3")
            manifest = json.loads(self.feed.manifest)
            manifest["version"] = "0.2.4"
            self.feed.manifest = json.dumps(manifest).encode()

        cases = [
            ("no update", lambda: None, None),
            ("same version", lambda: self.release("0.2.2"), None),
            ("tampered package", tampered, "does not verify"),
            ("other key", other_key, "not with the trusted key"),
            ("manifest version differs from the signed one", version_differs, "signed as version 0.2.3"),
        ]
        for name, prepare, refusal in cases:
            with self.subTest(name):
                self.feed.status = 204
                prepare()
                host, outcome = self.run_update()
                steps = dict((step, result) for step, result in outcome["steps"])
                if refusal is None:
                    self.assertEqual(steps["check"], {"ok": True, "value": None})
                else:
                    self.assertFalse(steps["downloadAndInstall"]["ok"])
                    self.assertIn(refusal, steps["downloadAndInstall"]["error"])
                self.assertEqual((self.app / PROGRAM).read_bytes(), self.installed)
                self.desktop.tray_click("Quit")
                self.assertEqual(host.wait(20), 0)


if __name__ == "__main__":
    unittest.main()
