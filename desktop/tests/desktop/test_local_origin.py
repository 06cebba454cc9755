"""The local origin: unknown paths show the index page; pages carry the policy header, which
the engine enforces (inline scripts blocked)."""

import json
import os
import unittest

from umbra_rig import SOURCE_DIR, TESTHOST, Recorder, Session, testhost_env


def expected_directives(recorder_origin):
    with open(os.path.join(SOURCE_DIR, "config", "local.json")) as f:
        settings = json.load(f)
    service = settings["siteOrigin"]
    return {
        "default-src": "'self'",
        "style-src": "'self' 'unsafe-inline'",
        "img-src": f"'self' data: blob: http://{settings['photoStoreHost']}",
        "font-src": "'self'",
        "connect-src": f"'self' {service} {recorder_origin}",
        "worker-src": "'self' blob:",
        "child-src": "blob:",
        "frame-src": f"{service} {recorder_origin}",
        "object-src": "'none'",
        "base-uri": "'self'",
        "form-action": "'none'",
        "frame-ancestors": "'none'",
    }


class LocalOriginTest(unittest.TestCase):
    def setUp(self):
        self.session = Session()
        self.addCleanup(self.session.close)
        self.recorder = Recorder()
        self.addCleanup(self.recorder.close)

    def start(self, page):
        return self.session.start(TESTHOST, env=testhost_env(self.recorder, page))

    def test_unknown_path_shows_the_index_page(self):
        host = self.start("/download")
        loaded = self.recorder.wait("loaded")[0]
        self.assertEqual(loaded["page"], "index")
        self.assertEqual(loaded["path"], "/download")
        self.assertEqual(loaded["bridge"], "object")
        self.assertEqual(self.session.stop(host), 0)

    def test_page_policy_comes_from_the_response_and_blocks_inline_script(self):
        host = self.start("/policy.html")
        report = self.recorder.wait("policy")[0]
        self.assertFalse(report["inlineRan"])
        self.assertFalse(report["lateInlineRan"])
        policy = report["headerPolicy"]
        directives = dict(d.strip().split(" ", 1) for d in policy.split(";"))
        self.assertEqual(list(directives)[0:2], ["default-src", "script-src"])
        self.assertEqual(len(directives), 13)
        script_sources = directives.pop("script-src").split(" ")
        self.assertEqual(script_sources[0], "'self'")
        self.assertTrue(all(s.startswith("'sha256-") for s in script_sources[1:]))
        self.assertEqual(directives, expected_directives(self.recorder.origin))
        self.assertTrue(any(v["directive"].startswith("script-src") and v["policy"] == policy
                            for v in report["violations"]), report["violations"])
        self.assertEqual(self.session.stop(host), 0)


if __name__ == "__main__":
    unittest.main()
