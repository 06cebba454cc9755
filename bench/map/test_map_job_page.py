"""The map on the real job page of the desktop program: the program with its own client, signed in
as the operator of the demo's EN_ROUTE job, against the local dispatch service (and its tiles).
Opening the job shows a painted street map (the style's colours inside the map's frame, not the
range circle), and the vehicle moves once the service has a new position from the mechanic. The
map is drawn in a web process of its own, which ends when the job page closes."""

import os
import unittest
from datetime import datetime, timezone

from umbra_rig import Session, wait_for
import map_host
from bench_host import tree
from map_host import LOCAL_SERVICE_PORT

# The street map's palette (the style's own colours): land cover that only tiles can paint (no
# text or control on the page is green or this blue), roads, and the town names.
GROUND = [(0x12, 0x18, 0x22)]
LAND = [(0x16, 0x1D, 0x28), (0x14, 0x30, 0x1F), (0x12, 0x2A, 0x1C), (0x0D, 0x22, 0x38)]
ROADS = [(0x28, 0x31, 0x41), (0x32, 0x3C, 0x4E), (0x46, 0x50, 0x6A), (0x6B, 0x74, 0x88)]
TOWN = [(0xE6, 0xE9, 0xEF)]


def colour_counts(session, path, box, groups, tolerance=4):
    """For each group of colours, the pixels inside `box` (x, y, width, height) of a screenshot
    within `tolerance` of one of them on every channel (ImageMagick's histogram)."""
    x, y, w, h = box
    out = session.run(["convert", path, "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-format", "%c", "histogram:info:-"])
    totals = [0] * len(groups)
    for line in out.splitlines():
        count, _, rest = line.strip().partition(":")
        start = rest.find("(")
        if start < 0:
            continue
        values = [float(v) for v in rest[start + 1:rest.find(")")].split(",")[:3]]
        for i, colours in enumerate(groups):
            if any(all(abs(v - c) <= tolerance for v, c in zip(values, rgb)) for rgb in colours):
                totals[i] += int(count)
    return totals


def web_processes(pid):
    """The engine's web processes under the program (one for the page, one for each open map)."""
    found = []
    for child in tree(pid):
        try:
            with open(f"/proc/{child}/comm") as f:
                if f.read().strip() == "WebKitWebProces":
                    found.append(child)
        except OSError:
            pass
    return found


def centre(box):
    return (box[0] + box[2] // 2, box[1] + box[3] // 2)


@unittest.skipUnless(map_host.MAP_CLIENT and map_host.DISPATCH, "the program's test client is not built")
class MapOnTheJobPageTest(unittest.TestCase):
    def setUp(self):
        # The program's client talks only to the local settings' address; other tests on this
        # machine may hold it for a while.
        self.dispatch = map_host.Dispatch(port=LOCAL_SERVICE_PORT, wait=120)
        self.addCleanup(self.dispatch.close)
        self.session = Session(screen="1280x1000x24", keyring=True)
        self.addCleanup(self.session.close)

    def screenshot(self, name):
        path = os.path.join(self.session.dir, name)
        self.session.screenshot(path)
        return path

    def test_the_en_route_job_shows_a_painted_map_whose_car_follows_the_mechanic(self):
        operator = self.dispatch.sign_in("operator@demo.test")
        mechanic = self.dispatch.sign_in("mechanic@demo.test")
        job = self.dispatch.en_route_job(operator)
        self.assertIsNotNone(job["mechanicPosition"])
        self.session.store_sign_in(operator)

        host = self.session.start("stdbuf", args=["-oL", map_host.MAP_CLIENT], name="client",
                                  env={"UMBRA_TESTHOST_SCRIPT": map_host.CLIENT_PROBE})
        window = self.session.main_window(timeout=30)
        left, top, _, _ = self.session.geometry(window)

        # The operator's home lists the job; a click on its tail number opens the job page.
        def card_of(state):
            return next((box for text, box in state["cards"] if text == job["tail"]), None)
        state = map_host.wait_state(host, card_of, f"the card of {job['tail']} on the home", timeout=60)
        page_processes = web_processes(host.pid)
        self.assertEqual(len(page_processes), 1, "one web process before any map")
        x, y = centre(card_of(state))
        self.session.run(["xdotool", "mousemove", "--sync", str(left + x), str(top + y), "click", "1"], check=True)

        state = map_host.wait_state(host, lambda s: s["map"] and s["car"] and s["aircraft"],
                                    "the street map with both markers", timeout=60)
        self.assertFalse(state["fallback"], "the range circle stands in for the map")
        mx, my, mw, mh = state["map"]
        # The map's frame without its bottom strip, where the attribution and "Show both" sit.
        box = (left + mx, top + my, mw, mh - 40)

        # Painted: the tiles and the glyphs of the local tile service arrive, in the style's colours.
        def painted():
            ground, land, roads, town = colour_counts(self.session, self.screenshot("map.png"), box,
                                                      [GROUND, LAND, ROADS, TOWN])
            return ground > mw * mh // 10 and land > 500 and roads > 100 and town > 30
        wait_for(painted, timeout=90, interval=1, what="a painted street map (ground, land cover, roads, town names)")
        first = map_host.probe_states(host)[-1]
        self.assertFalse(first["fallback"])

        # The mechanic's device sends a position 10 miles closer; the page's next fetch moves the car.
        p = job["mechanicPosition"]
        self.dispatch.data("PUT", f"/jobs/{job['id']}/position", mechanic, {
            "latitude": p["latitude"] - 0.15, "longitude": p["longitude"] + 0.05, "accuracyM": 10,
            "at": datetime.now(timezone.utc).isoformat(timespec="milliseconds").replace("+00:00", "Z")})
        moved = map_host.wait_state(
            host, lambda s: s["car"] and s["distance"] != first["distance"] and centre(s["car"]) != centre(first["car"]),
            "the car to move to the new position", timeout=45)
        self.assertFalse(moved["fallback"])
        self.assertEqual(moved["map"], first["map"])
        wait_for(painted, timeout=30, interval=1, what="the street map painted after the reframe")

        # The map's web process is not the page's, and it ends when the job page closes.
        map_processes = [p for p in web_processes(host.pid) if p not in page_processes]
        self.assertEqual(len(map_processes), 1, "the map has a web process of its own")
        bx, by = centre(moved["back"])
        self.session.run(["xdotool", "mousemove", "--sync", str(left + bx), str(top + by), "click", "1"], check=True)
        map_host.wait_state(host, lambda s: s["map"] is None and s["cards"], "the home again", timeout=30)
        wait_for(lambda: web_processes(host.pid) == page_processes, timeout=30,
                 what="the map's web process to end, the page's to stay")


if __name__ == "__main__":
    unittest.main()
