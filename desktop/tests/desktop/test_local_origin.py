"""The local origin: unknown paths show the index page; pages carry the policy header, which
the engine enforces (inline scripts blocked)."""

import json
import os
import unittest
from urllib.parse import urlsplit

from umbra_rig import SOURCE_DIR, Session


def origin(url):
    parts = urlsplit(url)
    return f"{parts.scheme}://{parts.netloc}"


def sources(*values):
    return " ".join(dict.fromkeys(values))


def expected_directives(recorder_origin):
    """The policy's directives (script-src aside) for the settings file the build used."""
    path = os.environ.get("UMBRA_CONFIG_FILE") or os.path.join(SOURCE_DIR, "config", "local.json")
    with open(path) as f:
        settings = json.load(f)
    host = settings["photoStoreHost"]
    photos = f"http://{host}" if ":" in host else f"https://*.{host}"
    site, api, tiles = settings["siteOrigin"], origin(settings["apiBaseUrl"]), origin(settings["tileBaseUrl"])
    return {
        "default-src": "'self'",
        "style-src": "'self' 'unsafe-inline'",
        "img-src": sources("'self'", "data:", "blob:", photos),
        "font-src": "'self'",
        "connect-src": sources("'self'", site, api, photos, tiles, recorder_origin),
        "worker-src": "'self' blob:",
        "child-src": "blob:",
        "frame-src": sources(site, api, recorder_origin),
        "object-src": "'none'",
        "base-uri": "'self'",
        "form-action": "'none'",
        "frame-ancestors": "'none'",
    }


class LocalOriginTest(unittest.TestCase):
    def setUp(self):
        self.session = Session()
        self.addCleanup(self.session.close)
        self.recorder = self.session.recorder

    def start(self, page):
        return self.session.launch(page=page)

    def test_unknown_path_shows_the_index_page(self):
        host = self.start("/download")
        loaded = self.recorder.wait("loaded")
        self.assertEqual(loaded["page"], "index")
        self.assertEqual(loaded["path"], "/download")
        self.assertEqual(loaded["bridge"], "object")
        self.assertEqual(self.session.stop(host), 0)

    def test_page_policy_comes_from_the_response_and_blocks_inline_script(self):
        host = self.start("/policy.html")
        report = self.recorder.wait("policy")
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
