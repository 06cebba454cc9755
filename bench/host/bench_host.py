"""Host benchmarks; prints figures, passes or fails nothing.

  start-up   process start -> first paint of the static shell, and -> app mount; median of
             repeated starts (fresh HOME each, so no web cache), host beside a bare WebKitGTK
             window serving the same map from the same scheme
  memory     PSS of the whole process tree (host, web process, network process) 30 s after start
  size       stripped host with and without the asset map; compressed size of every map entry
"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "desktop", "tests", "rig"))
from umbra_rig import Session, wait_for  # noqa: E402

BUILD = os.path.abspath(os.environ.get("BUILD_DIR", "build"))
BIN = os.path.join(BUILD, "bench", "bin")
RUNS = int(os.environ.get("UMBRA_BENCH_RUNS", "7"))
IDLE_SECONDS = int(os.environ.get("UMBRA_BENCH_IDLE", "30"))


def probe_times(process, started):
    """(paint ms, mount ms) after `started` from the probe's console lines, or None for each."""
    found = {}
    lines = []
    for log in (process.log_out, process.log_err):
        with open(log) as f:
            lines += f.readlines()
    for line in lines:
        if "umbra-bench " in line:
            _, _, rest = line.partition("umbra-bench ")
            what, value = rest.split()[:2]
            found.setdefault(what, int(value) - started * 1000)
    return found.get("paint"), found.get("mount")


def one_start(session, binary, env):
    home = tempfile.mkdtemp(prefix="umbra-bench-home-")
    env = dict(env, HOME=home, XDG_CONFIG_HOME=f"{home}/c", XDG_DATA_HOME=f"{home}/d", XDG_CACHE_HOME=f"{home}/k")
    started = time.time()
    # Line-buffered, so the probe's lines arrive while the program runs.
    process = session.start("stdbuf", args=["-oL", binary], env=env, name="bench")
    try:
        wait_for(lambda: all(t is not None for t in probe_times(process, started)), timeout=30,
                 what="paint and mount")
        return probe_times(process, started)
    finally:
        session.stop(process)
        shutil.rmtree(home, ignore_errors=True)


def startup(env, label):
    session = Session()
    try:
        host, bare = [], []
        for _ in range(RUNS):
            host.append(one_start(session, os.path.join(BIN, "umbra-bench-host"), env))
            bare.append(one_start(session, os.path.join(BIN, "umbra-bench-bare-webkit"), env))
    finally:
        session.close()
    hp, hm = statistics.median(t[0] for t in host), statistics.median(t[1] for t in host)
    bp, bm = statistics.median(t[0] for t in bare), statistics.median(t[1] for t in bare)
    print(f"start-up [{label}], median of {RUNS}:")
    print(f"  first paint  host {hp:7.0f} ms   bare WebKitGTK {bp:7.0f} ms   ratio {hp / bp:.2f}")
    print(f"  app mount    host {hm:7.0f} ms   bare WebKitGTK {bm:7.0f} ms   ratio {hm / bm:.2f}")


def tree(pid):
    pids, frontier = [pid], [pid]
    while frontier:
        parent = frontier.pop()
        try:
            with open(f"/proc/{parent}/task/{parent}/children") as f:
                children = [int(c) for c in f.read().split()]
        except OSError:
            children = []
        pids += children
        frontier += children
    return pids


def rollup_kib(pid):
    """(PSS, USS) of one process in KiB. PSS shares library pages among every process on the
    machine that maps them, so it drops when other WebKit programs run; USS (private pages) does
    not depend on them."""
    values = {}
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                key, _, rest = line.partition(":")
                if key in ("Pss", "Private_Clean", "Private_Dirty"):
                    values[key] = int(rest.split()[0])
    except OSError:
        pass
    return values.get("Pss", 0), values.get("Private_Clean", 0) + values.get("Private_Dirty", 0)


def memory(env, label, binary=None):
    session = Session()
    home = tempfile.mkdtemp(prefix="umbra-bench-home-")
    try:
        process = session.start(binary or os.path.join(BIN, "umbra-bench-host"),
                                env=dict(env, HOME=home, XDG_CACHE_HOME=f"{home}/k", XDG_DATA_HOME=f"{home}/d",
                                         XDG_CONFIG_HOME=f"{home}/c"), name="memory")
        session.main_window()
        time.sleep(IDLE_SECONDS)
        parts = []
        for p in tree(process.pid):
            try:
                with open(f"/proc/{p}/comm") as f:
                    parts.append((f.read().strip(), *rollup_kib(p)))
            except OSError:
                pass
        pss = sum(part[1] for part in parts) / 1024
        uss = sum(part[2] for part in parts) / 1024
        detail = ", ".join(f"{name} {p / 1024:.0f}/{u / 1024:.0f}" for name, p, u in parts)
        print(f"idle memory of the process tree [{label}] after {IDLE_SECONDS} s: "
              f"PSS {pss:.0f} MB, USS {uss:.0f} MB ({detail})")
        session.stop(process)
    finally:
        session.close()
        shutil.rmtree(home, ignore_errors=True)


def stripped_size(path):
    with tempfile.NamedTemporaryFile() as copy:
        subprocess.run(["strip", "-o", copy.name, path], check=True)
        return os.path.getsize(copy.name)


def sizes():
    with_map = stripped_size(os.path.join(BUILD, "bin", "umbra-vazovodo"))
    without = stripped_size(os.path.join(BIN, "umbra-bench-host-without-assets"))
    print(f"stripped host: {with_map / 1024:.0f} KiB with the asset map, {without / 1024:.0f} KiB without")
    manifest = os.path.join(BUILD, "desktop", "generated", "client_assets.cpp.sizes.tsv")
    total_raw = total_compressed = 0
    print("asset map entries (compressed / original bytes):")
    with open(manifest) as f:
        for line in f:
            path, raw, compressed = line.rstrip("\n").split("\t")
            total_raw += int(raw)
            total_compressed += int(compressed)
            print(f"  {int(compressed):9d} / {int(raw):9d}  {path}")
    print(f"  {total_compressed:9d} / {total_raw:9d}  total")


def main():
    which = sys.argv[1:] or ["sizes", "startup", "memory"]
    if "sizes" in which:
        sizes()
    # Variants: UMBRA_BENCH_GPU_TOO=1 (hardware acceleration ALWAYS), UMBRA_BENCH_DMABUF_OFF_TOO=1
    # (WEBKIT_DISABLE_DMABUF_RENDERER=1); the host as shipped uses NEVER and WebKit's default renderer.
    variants = [({}, "as shipped: hardware acceleration NEVER")]
    # UMBRA_BENCH_MEMORY_LIMITS=0,256: the same host with the page process's memory-pressure limit
    # set to each value in MB (0: the engine's default), beside the program as shipped.
    for limit in filter(None, os.environ.get("UMBRA_BENCH_MEMORY_LIMITS", "").split(",")):
        variants.append(({"UMBRA_BENCH_MEMORY_LIMIT_MB": limit}, f"memory-pressure limit {limit} MB"))
    if os.environ.get("UMBRA_BENCH_GPU_TOO") == "1":
        variants.append(({"UMBRA_GPU": "1"}, "hardware acceleration ALWAYS"))
    if os.environ.get("UMBRA_BENCH_DMABUF_OFF_TOO") == "1":
        variants.append(({"WEBKIT_DISABLE_DMABUF_RENDERER": "1"}, "NEVER, WEBKIT_DISABLE_DMABUF_RENDERER=1"))
    if "startup" in which:
        for env, label in variants:
            startup(env, label)
    if "memory" in which:
        for env, label in variants:
            memory(env, label)
            memory(env, f"bare WebKitGTK window, {label}", os.path.join(BIN, "umbra-bench-bare-webkit"))


if __name__ == "__main__":
    main()
