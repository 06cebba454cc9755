"""Map open-and-close cycles in the map host; prints figures, passes or fails nothing.

The approach-view page starts with no view shown (as the home does); a driver script shows the view,
waits for the painted map, keeps it OPEN seconds and closes it, CYCLES times. The process tree's
memory is sampled every few seconds; printed are the figures before any map, with the first map,
FIRST_CLOSED seconds after it closed, and after the last cycle closed, with the web process's
private memory split by what maps it (anonymous, heap, the graphics libraries, the engine).

  --cycles N --open S --closed S --first-closed S   (11, 20, 40, 90)
  --env NAME=VALUE ...                              environment for the program (repeatable), e.g.
                                                    the engine's JSC_* options or GLIBC_TUNABLES
  --binary PATH                                     another build of the map host
  --extra '&name=value'                             more for the page's address
  --hide S                                          then closes the window (to the tray, or the task
                                                    bar without a tray host) and watches S seconds
  --gdb 'COMMAND'                                   then runs a gdb command in the web process, e.g.
                                                    'call (int)malloc_trim(0)' (a look inside, not
                                                    something the program does)
  --trace FILE                                      every sample as a JSON line
Run it through `bench/map/run.sh cycles [options]`.
"""

import argparse
import json
import os
import sys
import tempfile
import time

from umbra_rig import Session, wait_for
import map_host
from bench_host import rollup_kib, tree

HERE = os.path.dirname(os.path.abspath(__file__))


def comm(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return "?"


def private_by_mapping(pid):
    """The process's private memory (KiB) by what is mapped: graphics libraries, engine, heap, anonymous."""
    groups = {}
    current = None
    try:
        with open(f"/proc/{pid}/smaps") as f:
            for line in f:
                first = line.split(None, 1)[0]
                if "-" in first and not first.endswith(":"):
                    parts = line.split()
                    name = parts[5] if len(parts) > 5 else "[anon]"
                    base = os.path.basename(name)
                    if name == "[heap]":
                        current = "heap"
                    elif name.startswith("["):
                        current = name
                    elif "LLVM" in base or "gallium" in base or "dri" in name or "swrast" in base or "libGL" in base or "libEGL" in base or "libgbm" in base:
                        current = "graphics libs"
                    elif "webkit" in base or "javascriptcore" in base:
                        current = "engine libs"
                    elif name.startswith("/memfd:") or name.startswith("/dev/shm") or "memfd" in name:
                        current = "shared memory"
                    else:
                        current = "other files"
                elif first in ("Private_Clean:", "Private_Dirty:"):
                    groups[current] = groups.get(current, 0) + int(line.split()[1])
        with open(f"/proc/{pid}/statm") as f:
            groups["rss"] = int(f.read().split()[1]) * 4
    except OSError:
        pass
    return groups


def sample(root):
    per = {}
    for p in tree(root):
        pss, uss = rollup_kib(p)
        name = comm(p)
        a = per.setdefault(name, [0, 0, None])
        a[0] += pss / 1024
        a[1] += uss / 1024
        if name.startswith("WebKitWebProc"):
            a[2] = p
    total = (sum(v[0] for v in per.values()), sum(v[1] for v in per.values()))
    return total, per


def lines(process):
    return map_host.json_reports(process, "umbra-cycles")


def web_split(g):
    return ", ".join(f"{k} {v / 1024:.0f}" for k, v in sorted(g.items(), key=lambda kv: -kv[1]) if v >= 1024 and k != "rss")


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--cycles", type=int, default=11)
    ap.add_argument("--open", type=float, default=20)
    ap.add_argument("--closed", type=float, default=40)
    ap.add_argument("--first-closed", type=float, default=90)
    ap.add_argument("--settle", type=float, default=20)
    ap.add_argument("--env", action="append", default=[])
    ap.add_argument("--binary")
    ap.add_argument("--extra", default="")
    ap.add_argument("--gdb", action="append", default=[],
                    help="after the last cycle, a gdb command run in the web process (e.g. 'call (int)malloc_trim(0)'), "
                         "with the figures before and after; a test build's tool, not the program's")
    ap.add_argument("--hide", type=float, default=0,
                    help="after the last cycle, close the window to the tray and watch this many seconds")
    ap.add_argument("--trace", help="file for every sample (JSON lines)")
    args = ap.parse_args()
    env = dict(e.split("=", 1) for e in args.env)

    script = open(os.path.join(HERE, "cycles_drive.js")).read()
    for key, value in (("OPEN_MS", args.open * 1000), ("CLOSED_MS", args.closed * 1000),
                       ("FIRST_CLOSED_MS", args.first_closed * 1000), ("SETTLE_MS", args.settle * 1000),
                       ("CYCLES", args.cycles)):
        script = script.replace(f"@{key}@", str(int(value)))
    with tempfile.NamedTemporaryFile("w", suffix=".js", prefix="umbra-cycles-", delete=False) as f:
        f.write(script)
        driver = f.name
    env["UMBRA_TESTHOST_SCRIPT"] = driver

    session = Session(screen="1280x900x24")
    dispatch = map_host.Dispatch()
    trace = open(args.trace, "w") if args.trace else None
    try:
        token = dispatch.sign_in("operator@demo.test")
        job = dispatch.en_route_job(token)
        path = map_host.page_path(dispatch, token, job["id"], "&closed=1&layout=job" + args.extra)
        host = map_host.start_map_host(session, dispatch, path, env, binary=args.binary)
        print(f"map cycles: {args.cycles} x ({args.open:.0f} s shown, {args.closed:.0f} s closed; the first close "
              f"{args.first_closed:.0f} s); env {' '.join(args.env) or '-'}; load {os.getloadavg()[0]:.1f}", flush=True)
        samples = []
        seen = 0
        marks = {}
        while True:
            t = time.time()
            total, per = sample(host.pid)
            web = next((v[2] for v in per.values() if v[2]), None)
            samples.append((t, total, per, private_by_mapping(web) if web else {}))
            if trace:
                trace.write(json.dumps({"t": t, "pss": total[0], "uss": total[1],
                                        "per": {k: v[:2] for k, v in per.items()}}) + "\n")
            events = lines(host)
            for e in events[seen:]:
                marks.setdefault((e["kind"], e.get("cycle")), e)
            seen = len(events)
            if ("done", None) in marks or host.poll() is not None:
                break
            # Figures at fixed points: just before the first open, with each map, before each reopen.
            time.sleep(2)
        # Pick samples: the latest one before a moment.
        def at(ms):
            before = [s for s in samples if s[0] <= ms / 1000]
            return before[-1] if before else samples[0]

        def show(label, s, split=False):
            (pss, uss), per = s[1], s[2]
            parts = ", ".join(f"{k} {v[1]:.0f}" for k, v in sorted(per.items(), key=lambda kv: -kv[1][1]) if v[1] >= 1)
            print(f"  {label:34} PSS {pss:6.1f}  USS {uss:6.1f} MB  (USS: {parts})")
            if split:
                print(f"  {'':34} web process: {web_split(s[3])}; resident {s[3].get('rss', 0) / 1024:.0f}")
            return uss

        home = show("home, before any map", at(marks[("open", 1)]["at"]), True)
        painted_ok = sum(1 for (k, _), e in marks.items() if k == "painted" and e.get("ok"))
        first_map = show("with the first map (shown end)", at(marks[("closed", 1)]["at"] - 500))
        after1 = show(f"{args.first_closed:.0f} s after the first closed",
                      at(marks.get(("open", 2), marks[("done", None)])["at"] - 500), True)
        rows = []
        for n in range(2, args.cycles + 1):
            nxt = marks.get(("open", n + 1), marks[("done", None)])
            rows.append((n, at(marks[("closed", n)]["at"] - 500), at(nxt["at"] - 500)))
        last = None
        for n, shown, closed in rows:
            if n in (2, 3, 6) or n == args.cycles:
                show(f"cycle {n}: with the map", shown)
                last = show(f"cycle {n}: {args.closed:.0f} s after it closed", closed)
        print(f"  {'after the last close':34} web process: {web_split(samples[-1][3])}")
        print(f"  maps painted {painted_ok} of {args.cycles}")
        web = next((v[2] for v in samples[-1][2].values() if v[2]), None)
        if args.hide:
            session.close_window(session.main_window())
            hidden_at = time.time()
            while time.time() - hidden_at < args.hide:
                time.sleep(5)
            total, per = sample(host.pid)
            show(f"{args.hide:.0f} s in the tray", (time.time(), total, per, private_by_mapping(web) if web else {}), True)
        if args.gdb and web:
            import subprocess
            cmd = ["gdb", "-p", str(web), "-batch", "-nx"]
            for c in args.gdb:
                cmd += ["-ex", c]
            out = subprocess.run(cmd, capture_output=True, text=True, timeout=300)
            print("  gdb: " + " | ".join(l for l in out.stdout.splitlines() if l.startswith("$")))
            time.sleep(3)
            total, per = sample(host.pid)
            show("after the gdb commands", (time.time(), total, per, private_by_mapping(web)), True)
        print(f"  USS: the first map keeps {after1 - home:+.1f} MB; with it {first_map - home:+.1f}")
        if last is not None and args.cycles > 1:
            print(f"  USS: {args.cycles - 1} more cycles add {last - after1:+.1f} MB "
                  f"({(last - after1) / (args.cycles - 1):+.2f} per cycle); all {args.cycles} cost {last - home:+.1f} MB")
    finally:
        if trace:
            trace.close()
        dispatch.close()
        session.close()
        os.unlink(driver)


if __name__ == "__main__":
    sys.exit(main())
