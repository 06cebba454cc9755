"""The soak: a day in the tray, shortened. Prints figures, passes or fails nothing.

The real program (its own client, the test host's switches only for the driver script) under the
desktop rig, against the local dispatch service with its demo data and tiles, signed in as the demo
operator with the home open and alerts polling: the operator is who sees the approach map (the
assigned mechanic's own job page shows none). Every cycle (a minute) the driver opens the
en-route job's page with its map, reads it for 20 s and goes back; every few cycles it opens the
job's conversation too. The process tree's PSS (program, web process, network process) is taken
in every cycle with the map up and before the next one; printed are the memory before any map,
with the first map, after it closed, after ten cycles, and the growth from the fifth minute to the
end, also per hour.

  --minutes N / --hours N   how long (default 12 minutes; `make bench` runs the default)
  --trace FILE              every sample as a JSON line (time, cycle, PSS and USS by process)
  UMBRA_SOAK_CYCLE, UMBRA_SOAK_READ, UMBRA_SOAK_CHAT_EVERY
                            seconds per cycle (60), seconds on the job page (20), a conversation
                            every N cycles (5)
  UMBRA_SOAK_TAIL           the job opened (N906SR, the en-route job with its map; N55TW, the
                            matched job, is the same page without a map)
"""

import argparse
import json
import os
import statistics
import sys
import tempfile
import time

from umbra_rig import TESTCLIENT, Session, wait_for
import map_host
from bench_host import rollup_kib, tree

HERE = os.path.dirname(os.path.abspath(__file__))
CYCLE = int(os.environ.get("UMBRA_SOAK_CYCLE", "60"))
READ = int(os.environ.get("UMBRA_SOAK_READ", "20"))
CHAT_EVERY = int(os.environ.get("UMBRA_SOAK_CHAT_EVERY", "5"))
# The home settles (sign-in, the job list, first alerts poll) before the first map.
SETTLE = 30
TAIL = os.environ.get("UMBRA_SOAK_TAIL", "N906SR")  # the demo's EN_ROUTE job, its mechanic driving in
ACCOUNT = "operator@demo.test"


def soak_lines(process):
    return map_host.json_reports(process, "umbra-soak")


TRACE = None


def private_dirty_kib(pid):
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith("Private_Dirty:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def tree_mb(pid, label=""):
    """(PSS MB, USS MB, {process name: PSS MB}, private dirty MB) of the program's process tree.
    PSS splits shared library pages among every process that maps them, so it drops while other
    WebKit programs run on the machine. USS moves with them too, less: a library page that only
    this tree maps counts as private (the web process has some 60 MB of them). The private dirty
    pages (heaps, script engine, graphics buffers) depend on nothing else on the machine."""
    parts, uss, uss_parts, dirty = {}, 0.0, {}, 0.0
    for p in tree(pid):
        try:
            with open(f"/proc/{p}/comm") as f:
                name = f.read().strip()
        except OSError:
            continue
        pss_kib, uss_kib = rollup_kib(p)
        parts[name] = parts.get(name, 0) + pss_kib / 1024
        uss_parts[name] = uss_parts.get(name, 0) + uss_kib / 1024
        uss += uss_kib / 1024
        dirty += private_dirty_kib(p) / 1024
    if TRACE:
        TRACE.write(json.dumps({"at": round(time.time(), 1), "sample": label, "pss": round(sum(parts.values()), 1),
                                "uss": round(uss, 1), "dirty": round(dirty, 1),
                                "pss_by": {k: round(v, 1) for k, v in parts.items()},
                                "uss_by": {k: round(v, 1) for k, v in uss_parts.items()}}) + "\n")
        TRACE.flush()
    return sum(parts.values()), uss, parts, dirty


def sleep_until(at):
    time.sleep(max(0.0, at - time.time()))


def detail(parts):
    return ", ".join(f"{name} {mb:.0f}" for name, mb in sorted(parts.items(), key=lambda kv: -kv[1]) if mb >= 1)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--minutes", type=float, default=12)
    parser.add_argument("--hours", type=float)
    parser.add_argument("--trace")
    args = parser.parse_args()
    minutes = args.hours * 60 if args.hours else args.minutes
    cycles = max(1, int(minutes * 60 // CYCLE))
    global TRACE
    TRACE = open(args.trace, "w") if args.trace else None

    script = open(os.path.join(HERE, "soak_drive.js")).read()
    for key, value in (("TAIL", TAIL), ("CYCLE_MS", CYCLE * 1000), ("READ_MS", READ * 1000),
                       ("CHAT_EVERY", CHAT_EVERY), ("SETTLE_MS", SETTLE * 1000)):
        script = script.replace(f"@{key}@", str(value))
    with tempfile.NamedTemporaryFile("w", suffix=".js", prefix="umbra-soak-", delete=False) as f:
        f.write(script)
        driver = f.name

    dispatch = map_host.Dispatch(port=map_host.LOCAL_SERVICE_PORT, wait=600)
    session = Session(screen="1280x1000x24", keyring=True)
    try:
        session.store_sign_in(dispatch.sign_in(ACCOUNT))
        host = session.start("stdbuf", args=["-oL", TESTCLIENT], name="soak",
                             env={"UMBRA_TESTHOST_SCRIPT": driver})
        session.main_window(timeout=60)
        ready = wait_for(lambda: next((l for l in soak_lines(host) if l["kind"] == "ready"), None), timeout=180,
                         interval=0.5, what="the home with the en-route job")
        start = ready["start"] / 1000
        print(f"soak: {cycles} cycles of {CYCLE} s (job {TAIL}, its page {READ} s, the conversation every {CHAT_EVERY}), "
              f"signed in as {ACCOUNT}; load average {os.getloadavg()[0]:.1f} at the start")
        sleep_until(start - 2)
        before, before_uss, parts, before_dirty = tree_mb(host.pid, "home")
        print(f"  home before any map        PSS {before:6.0f} MB, USS {before_uss:6.0f} MB, private dirty {before_dirty:6.0f} MB  ({detail(parts)})")
        with_map, after = [], []
        for n in range(1, cycles + 1):
            opened = start + (n - 1) * CYCLE
            sleep_until(opened + READ * 0.75)
            with_map.append(tree_mb(host.pid, f"map {n}"))
            sleep_until(opened + CYCLE - 3)
            after.append(tree_mb(host.pid, f"closed {n}"))
            if host.poll() is not None:
                print(f"  the program ended in cycle {n}")
                break
            if n == 1 or n % 5 == 0 or n == cycles:
                print(f"  minute {n:3d}: PSS with the map {with_map[-1][0]:6.0f} MB, after it closed {after[-1][0]:6.0f} MB; "
                      f"USS {with_map[-1][1]:6.0f} / {after[-1][1]:6.0f} MB; private dirty {with_map[-1][3]:6.0f} / {after[-1][3]:6.0f} MB "
                      f"({detail(after[-1][2])})", flush=True)
        lines = soak_lines(host)
        maps = [l for l in lines if l["kind"] == "map"]
        errors = [l for l in lines if l["kind"] == "error"]
        chats = [l for l in lines if l["kind"] == "chat"]
        session.stop(host)
    finally:
        session.close()
        dispatch.close()
        os.unlink(driver)

    done = len(after)
    print(f"  cycles {done}: maps painted {sum(1 for m in maps if m['map'] and not m['fallback'])}, "
          f"range circle instead {sum(1 for m in maps if m['fallback'])}, conversations {len(chats)}, "
          f"driver errors {len(errors)}")
    shown = [m["shownMs"] for m in maps if m.get("shownMs") is not None]
    if shown:
        print(f"  the map's first picture after the click on the job: median {statistics.median(shown):.0f} ms, "
              f"first {shown[0]} ms, slowest {max(shown)} ms")
    for e in errors[:3]:
        print(f"    cycle {e['cycle']}: {e['message'][:200]}")
    if not after:
        return
    for index, label, base in ((0, "PSS", before), (1, "USS", before_uss), (3, "private dirty", before_dirty)):
        first_cost = after[0][index] - base
        print(f"  {label}: the first map: with it {with_map[0][index]:.0f} MB (+{with_map[0][index] - base:.0f}), "
              f"after it closed {after[0][index]:.0f} MB (+{first_cost:.0f} over home)")
        if done >= 10:
            print(f"  {label}: after the tenth closed {after[9][index]:.0f} MB (+{after[9][index] - base:.0f} over home; "
                  f"the first cost +{first_cost:.0f})")
        if done > 5:
            m5 = after[4][index]
            end = after[-1][index]
            hours = (done - 5) * CYCLE / 3600
            growth = end - m5
            print(f"  {label}: growth from minute 5 to minute {done}: {growth:+.1f} MB ({100 * growth / m5:+.1f} %), "
                  f"{growth / hours:+.1f} MB per hour ({100 * growth / m5 / hours:+.1f} % per hour)")
            # Medians of five minutes each, less sensitive to one sample.
            if done >= 15:
                early = statistics.median(a[index] for a in after[4:9])
                late = statistics.median(a[index] for a in after[-5:])
                print(f"  {label}: medians of minutes 5-9 {early:.0f} MB and of the last five {late:.0f} MB "
                      f"({late - early:+.1f} MB)")


if __name__ == "__main__":
    sys.exit(main())
