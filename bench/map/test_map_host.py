"""The map in the real desktop program: an EN_ROUTE job of the real service shows a painted street
map (not the range circle) with the engine's settings the program ships, and the vehicle moves when
the service receives a new position."""

import os
import unittest
from datetime import datetime, timezone

from umbra_rig import Session
import map_host

# The street map's palette: the interstate and the town names.
MOTORWAY = (0x6B, 0x74, 0x88)
TOWN = (0xE6, 0xE9, 0xEF)


def colour_count(session, path, rgb, tolerance=8):
    """Pixels of a screenshot within `tolerance` of a colour on every channel (ImageMagick's histogram)."""
    out = session.run(["convert", path, "-format", "%c", "histogram:info:-"])
    total = 0
    for line in out.splitlines():
        count, _, rest = line.strip().partition(":")
        start = rest.find("(")
        if start < 0:
            continue
        values = [float(v) for v in rest[start + 1:rest.find(")")].split(",")[:3]]
        if all(abs(v - c) <= tolerance for v, c in zip(values, rgb)):
            total += int(count)
    return total


@unittest.skipUnless(map_host.MAP_HOST and map_host.DISPATCH, "the map host is not built")
class MapHostTest(unittest.TestCase):
    def setUp(self):
        self.session = Session(screen="1280x900x24")
        self.dispatch = map_host.Dispatch()

    def tearDown(self):
        self.dispatch.close()
        self.session.close()

    def test_an_en_route_job_shows_a_painted_map_that_follows_the_mechanic(self):
        operator = self.dispatch.sign_in("operator@demo.test")
        mechanic = self.dispatch.sign_in("mechanic@demo.test")
        job = self.dispatch.en_route_job(operator)
        self.assertIsNotNone(job["mechanicPosition"])
        host = map_host.start_map_host(self.session, self.dispatch, map_host.page_path(self.dispatch, operator, job["id"]))
        map_host.wait_line(host, "painted", timeout=60)
        first = map_host.wait_line(host, "marker")
        self.assertNotIn("fallback", map_host.page_lines(host))

        shot = os.path.join(self.session.dir, "map.png")
        self.session.screenshot(shot)
        self.assertGreater(colour_count(self.session, shot, MOTORWAY), 30, "no interstate on the map")
        self.assertGreater(colour_count(self.session, shot, TOWN, tolerance=14), 15, "no town names on the map")

        # The mechanic's device sends a position 10 miles closer; the page's next fetch moves the car.
        seen = len(map_host.page_lines(host))
        p = job["mechanicPosition"]
        self.dispatch.call("PUT", f"/jobs/{job['id']}/position", mechanic, {
            "latitude": p["latitude"] - 0.15, "longitude": p["longitude"] + 0.05, "accuracyM": 10,
            "at": datetime.now(timezone.utc).isoformat(timespec="milliseconds").replace("+00:00", "Z")})
        moved = map_host.wait_line(host, "marker", timeout=20, after=seen)
        self.assertNotEqual(moved, first)
        self.assertNotIn("fallback", map_host.page_lines(host))


if __name__ == "__main__":
    unittest.main()
