"""Map benchmarks; prints figures, passes or fails nothing.

  sizes    the map chunks as the program carries them (Brotli quality 11): the approach view, the
           street map with the library, the worker text, the style sheets
  paint    opening the approach view of an EN_ROUTE job -> first painted map (median of runs): the
           first map ever drawn (every run in a fresh home, so the graphics library compiles the map's
           shaders) and a later one (the shader cache a first run left behind, as for every map after
           the first on a machine)
  reframe  frame times while the camera makes its 800 ms reframe on a new position
  memory   PSS of the process tree with the map shown, against the same page without a map
Each program figure is taken with the engine's acceleration policy the program ships (NEVER) and,
unless UMBRA_BENCH_GPU=0, with ALWAYS (UMBRA_GPU=1). Targets: paint 1.5 s, 95th-percentile frame
50 ms, 80 MB over idle.

  UMBRA_MAP_COMPARE="before=BIN,after=BIN"   two builds of the map host, runs interleaved; a
                                             "+&layout=job" after a binary adds to its page address
  UMBRA_BENCH_PROFILE=1                      prints when each resource loaded, for every paint
  UMBRA_BENCH_RUNS, UMBRA_BENCH_SETTLE       runs per figure (5), seconds before memory (15)
"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from umbra_rig import Session
import map_host
from bench_host import rollup_kib, tree

RUNS = int(os.environ.get("UMBRA_BENCH_RUNS", "5"))
SETTLE = int(os.environ.get("UMBRA_BENCH_SETTLE", "15"))
PAGE = os.environ.get("UMBRA_MAP_PAGE", "build/bench/map/page")
PROFILE = os.environ.get("UMBRA_BENCH_PROFILE") == "1"
# The view where the job page puts it, so the map has the size it has there (365 x 280 in the
# bench's 1280 px window, where the page's main column shares the row with the side column).
LAYOUT = "&layout=job"


def brotli_size(path):
    return len(subprocess.run(["brotli", "-q", "11", "-c", path], capture_output=True, check=True).stdout)


def sizes():
    assets = os.path.join(PAGE, "assets")
    print("map chunks (Brotli q11):")
    for prefix, what in (("ApproachView-", "approach view"), ("StreetMap-", "street map"),
                         ("maplibre-gl-", "map library"), ("maplibre-gl-worker-", "worker text")):
        for name in sorted(os.listdir(assets)):
            if name.startswith(prefix) and not (prefix == "maplibre-gl-" and name.startswith("maplibre-gl-worker-")):
                path = os.path.join(assets, name)
                print(f"  {what:22} {name:34} raw {os.path.getsize(path) / 1024:8.1f} KB  "
                      f"brotli {brotli_size(path) / 1024:7.1f} KB")


def memory_mb(pid):
    """(PSS, USS) of the process tree in MB. PSS shifts with other WebKit programs on the machine;
    USS (private pages) does not."""
    parts = [rollup_kib(p) for p in tree(pid)]
    return sum(p[0] for p in parts) / 1024, sum(p[1] for p in parts) / 1024


def comm_of(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return ""


def sharing_processes(ours):
    """Other processes on the machine that map the engine's or the graphics compiler's libraries
    (display servers aside). Pages they share are split among them in PSS, so the tree's PSS reads
    low while they run."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) in ours or comm_of(entry) == "Xvfb":
            continue
        try:
            with open(f"/proc/{entry}/maps") as f:
                if any("libwebkit2gtk" in line or "libLLVM" in line for line in f):
                    found.append(f"{entry}:{comm_of(entry)}")
        except OSError:
            pass
    return found


def new_session(tries=3):
    """A rig session; on a loaded machine its window manager now and then misses the rig's wait."""
    for attempt in range(tries):
        try:
            return Session(screen="1280x900x24")
        except TimeoutError:
            if attempt == tries - 1:
                raise


def one_run(env, extra="", wait_paint=True, binary=None, settle=None, shader_cache=None, keep_cache=None):
    """One program start. `shader_cache`: a graphics shader cache to start with (a warm start);
    `keep_cache`: where to copy the cache the run leaves behind."""
    session = new_session()
    dispatch = map_host.Dispatch()
    if shader_cache:
        shutil.copytree(shader_cache, session.dir / "cache" / "mesa_shader_cache", dirs_exist_ok=True)
    try:
        token = dispatch.sign_in("operator@demo.test")
        job = dispatch.en_route_job(token)
        host = map_host.start_map_host(session, dispatch, map_host.page_path(dispatch, token, job["id"], extra), env,
                                       binary=binary)
        result = {}
        if wait_paint:
            line = map_host.wait_line(host, "painted", timeout=60)
            result["paint"] = int(line.split()[1])
            if PROFILE:
                print("    " + "\n    ".join(l for l in map_host.page_lines(host) if l.startswith("resource")))
            if "&frames=1" in extra:
                frames = map_host.wait_line(host, "frames", timeout=20).split()
                result["median"], result["p95"] = float(frames[3]), float(frames[5])
        else:
            session.main_window()
        time.sleep(SETTLE if settle is None else settle)
        result["pss"], result["uss"] = memory_mb(host.pid)
        result["sharing"] = sharing_processes(set(tree(host.pid)))
        result["fallback"] = "fallback" in map_host.page_lines(host)
        if keep_cache:
            shutil.copytree(session.dir / "cache" / "mesa_shader_cache", keep_cache, dirs_exist_ok=True)
        return result
    finally:
        dispatch.close()
        session.close()


def program(label, env):
    cache = tempfile.mkdtemp(prefix="umbra-map-shaders-")
    try:
        try:
            cold = [one_run(env, "&frames=1" + LAYOUT, keep_cache=cache if i == 0 else None) for i in range(RUNS)]
            warm = [one_run(env, "&frames=1" + LAYOUT, shader_cache=cache) for _ in range(RUNS)]
        except TimeoutError as error:
            print(f"[{label}] the map did not paint: {error}")
            return
        idle = one_run(env, "&nomap=1" + LAYOUT, wait_paint=False)
        shown = one_run(env, LAYOUT)
        shown_warm = one_run(env, LAYOUT, shader_cache=cache)
    finally:
        shutil.rmtree(cache, ignore_errors=True)
    runs = cold + warm
    med = lambda rs, key: statistics.median(r[key] for r in rs)
    fell_back = any(r["fallback"] for r in runs)
    print(f"[{label}] median of {RUNS}, load average now {os.getloadavg()[0]:.1f}{'  (range circle shown!)' if fell_back else ''}:")
    print(f"  open -> first painted map     first map {med(cold, 'paint'):5.0f} ms, later maps {med(warm, 'paint'):5.0f} ms"
          f"   (target 1500)")
    print(f"  reframe frame time            median {med(runs, 'median'):5.1f} ms, "
          f"95th percentile {med(runs, 'p95'):5.1f} ms   (target 50)")
    for what, run in (("first map", shown), ("later maps", shown_warm)):
        print(f"  {what + ':':11} PSS idle page {idle['pss']:4.0f} MB, with the map {run['pss']:4.0f} MB, "
              f"over idle {run['pss'] - idle['pss']:4.0f} MB (target 80); USS over idle {run['uss'] - idle['uss']:4.0f} MB")
    sharing = sorted(set(idle["sharing"] + shown["sharing"] + shown_warm["sharing"]))
    if sharing:
        print(f"  (other processes shared the engine's libraries meanwhile, so PSS reads low: {' '.join(sharing)})")


def compare(builds):
    """Builds of the map host side by side, their runs interleaved so that they share the machine's
    load: `builds` is {label: binary}. Each run takes paint and reframe figures, then memory with
    the map shown; an idle page run per build gives the baseline."""
    figures = {label: [] for label in builds}
    idle = {}
    for label, build in builds.items():
        binary, _, extra = build.partition("+")
        idle[label] = one_run({}, "&nomap=1" + extra, wait_paint=False, binary=binary)
    for i in range(RUNS):
        for label, build in builds.items():
            binary, _, extra = build.partition("+")
            r = one_run({}, "&frames=1" + extra, binary=binary)
            figures[label].append(r)
            print(f"  run {i + 1} {label:10} paint {r['paint']:5d} ms  reframe median {r['median']:5.1f} "
                  f"p95 {r['p95']:5.1f} ms  PSS over idle {r['pss'] - idle[label]['pss']:5.0f} MB  "
                  f"load {os.getloadavg()[0]:.1f}{'  (range circle!)' if r['fallback'] else ''}", flush=True)
    print(f"medians of {RUNS} interleaved runs:")
    for label, runs in figures.items():
        med = lambda key: statistics.median(r[key] for r in runs)
        print(f"  {label:10} paint {med('paint'):6.0f} ms  reframe median {med('median'):5.1f} ms, "
              f"p95 {med('p95'):5.1f} ms  PSS over idle {med('pss') - idle[label]['pss']:5.0f} MB "
              f"(idle {idle[label]['pss']:.0f})  USS over idle {med('uss') - idle[label]['uss']:5.0f} MB")


def main():
    # Figures on a shared machine mean little without its load beside them.
    print("load average at start: %.1f %.1f %.1f on %d cores" % (*os.getloadavg(), os.cpu_count() or 0))
    # UMBRA_MAP_COMPARE="before=/path/to/umbra-map-host,after=/other/path": two builds side by side.
    if os.environ.get("UMBRA_MAP_COMPARE"):
        compare(dict(item.split("=", 1) for item in os.environ["UMBRA_MAP_COMPARE"].split(",")))
        return 0
    sizes()
    if not (map_host.MAP_HOST and map_host.DISPATCH):
        print("map host not built; program figures skipped")
        return 0
    program("policy NEVER, as shipped", {})
    if os.environ.get("UMBRA_BENCH_GPU", "1") == "1":
        program("policy ALWAYS (UMBRA_GPU=1)", {"UMBRA_GPU": "1"})
    return 0


if __name__ == "__main__":
    sys.exit(main())
