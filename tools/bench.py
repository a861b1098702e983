#!/usr/bin/env python3
"""The benchmark: mirvak-run --bench over our own cartridges and the shared workloads.

Each cartridge runs five times pinned to one core; the table shows the median frames per
second, the ratio to the cartridge's own rate (60 NTSC, 50 PAL), host instructions per emulated
frame (the kernel's counter when the runner reports one, else callgrind over a shorter run) and
the runner's peak resident memory. Picture and sound are on, sound mixed at 32 kHz.

  python3 tools/bench.py [--build DIR] [--runs N] [--frames N] [--cpu N] [--check]

--build must hold a Release build (cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release).
--check exits with status 1 when a figure misses its target (frames per second, and host
instructions per frame where a cartridge has a limit).
"""
import argparse
import glob
import json
import os
import re
import shutil
import statistics
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
STRESS_FPS = 1000       # frames per second the stress cartridge must reach
FADE_FPS = 1000         # and the brightness cartridge
WORKLOAD_FPS = 2000     # and each shared workload
PEAK_RSS_MB = 64        # the runner's peak resident memory on every cartridge
# Host instructions per emulated frame some cartridges must stay within (dizworld: mode 7).
INSTRUCTION_TARGETS = {"dizworld.sfc": 2.6e6}


def cartridges(build):
    carts = []
    # gsuplot: the SuperFX paints a whole screen every frame (the plotting workload); fade: the
    # master brightness written all the time, some hundred times a line.
    for name, kind in (("demo.sfc", "own"), ("stress.sfc", "stress"), ("gsuplot.sfc", "own"),
                       ("fade.sfc", "fade")):
        path = os.path.join(build, "bin", name)
        if os.path.isfile(path):
            carts.append((path, kind))
        else:
            print(f"bench: {path} not built (cc65 missing?), left out", file=sys.stderr)
    workloads = os.path.join(ROOT, "..", "shared", "testdata", "workloads")
    found = sorted(glob.glob(os.path.join(workloads, "*", "*.sfc")))
    if not found:
        print(f"bench: no workloads in {os.path.normpath(workloads)}, left out", file=sys.stderr)
    carts += [(p, "workload") for p in found]
    return carts


def measure(runner, cart, frames, cpu):
    """One run: the runner's JSON, its peak RSS in KB and the --info line."""
    cmd = [runner, "--bench", "--info", "--frames", str(frames), cart]
    taskset = shutil.which("taskset")
    pin = None
    if taskset:
        cmd = [taskset, "-c", str(cpu)] + cmd  # it execs the runner: its usage is the runner's
    else:
        pin = lambda: os.sched_setaffinity(0, {cpu})
    proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                            preexec_fn=pin)
    out = proc.stdout.read().decode(errors="replace")
    proc.stdout.close()
    _, status, usage = os.wait4(proc.pid, 0)
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        sys.exit(f"bench: mirvak-run exited with {proc.returncode} on {cart}")
    lines = out.strip().splitlines()
    return json.loads(lines[-1]), usage.ru_maxrss, lines[0] if len(lines) > 1 else ""


def callgrind_instructions(runner, cart, frames):
    """Host instructions inside the frame loop per emulated frame, counted by callgrind."""
    valgrind = shutil.which("valgrind")
    if not valgrind:
        return None
    cmd = [valgrind, "--tool=callgrind", "--callgrind-out-file=/dev/null",
           "--toggle-collect=*RunFrames*", runner, "--frames", str(frames), cart]
    proc = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    m = re.search(r"Collected\s*:\s*(\d+)", proc.stderr.decode(errors="replace"))
    return int(m.group(1)) / frames if m and proc.returncode == 0 else None


def target_for(kind):
    return {"stress": STRESS_FPS, "fade": FADE_FPS, "workload": WORKLOAD_FPS}.get(kind)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", default=os.path.join(ROOT, "build"), help="Release build folder")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--frames", type=int, default=600, help="frames per timed run")
    ap.add_argument("--callgrind-frames", type=int, default=300,
                    help="frames of the callgrind run (when the kernel counts no instructions)")
    ap.add_argument("--cpu", type=int, default=None, help="core to pin to (default: the last)")
    ap.add_argument("--check", action="store_true", help="exit 1 when a target is missed")
    args = ap.parse_args()

    runner = os.path.join(args.build, "bin", "mirvak-run")
    if not os.access(runner, os.X_OK):
        sys.exit(f"bench: {runner} missing; build it first:\n"
                 f"  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build build")
    cache = os.path.join(args.build, "CMakeCache.txt")
    if os.path.isfile(cache):
        with open(cache) as f:
            m = re.search(r"^CMAKE_BUILD_TYPE:\w+=(\w*)", f.read(), re.M)
        if m and m.group(1) != "Release":
            print(f"bench: {args.build} is a {m.group(1) or 'plain'} build; the targets are for "
                  "Release", file=sys.stderr)
    cpu = args.cpu if args.cpu is not None else max(os.sched_getaffinity(0))

    rows, missed = [], []
    for cart, kind in cartridges(args.build):
        results = [measure(runner, cart, args.frames, cpu) for _ in range(args.runs)]
        fps = statistics.median(r[0]["fps"] for r in results)
        rss_mb = max(r[1] for r in results) / 1024.0
        info = results[0][2]
        rate = 50 if "TV: PAL" in info else 60
        crcs = {r[0]["frame_crc32"] for r in results}
        counted = [r[0].get("host_instructions") for r in results]
        if all(isinstance(c, int) for c in counted):
            per_frame, source = statistics.median(counted) / args.frames, "counter"
        else:
            per_frame = callgrind_instructions(runner, cart, args.callgrind_frames)
            source = "callgrind" if per_frame is not None else "-"
        target = target_for(kind)
        instr_target = INSTRUCTION_TARGETS.get(os.path.basename(cart))
        ok = (target is None or fps >= target) and rss_mb < PEAK_RSS_MB and len(crcs) == 1
        if instr_target is not None and (per_frame is None or per_frame > instr_target):
            ok = False
        if not ok:
            missed.append(os.path.basename(cart))
        targets = [f">= {target}"] if target else []
        if instr_target is not None:
            targets.append(f"<= {instr_target / 1e6:.2f}M")
        rows.append((os.path.basename(cart), "PAL" if rate == 50 else "NTSC", fps, fps / rate,
                     per_frame, source, rss_mb, ", ".join(targets), len(crcs) == 1, ok))

    head = ("cartridge", "tv", "fps", "x real", "instr/frame", "from", "peak MB", "target",
            "same", "ok")
    table = [head]
    for name, tv, fps, ratio, ipf, src, mb, target, same, ok in rows:
        table.append((name, tv, f"{fps:.0f}", f"{ratio:.1f}",
                      f"{ipf / 1e6:.2f}M" if ipf else "-", src, f"{mb:.1f}",
                      target or "-", "yes" if same else "NO",
                      "yes" if ok else "NO"))
    widths = [max(len(str(r[i])) for r in table) for i in range(len(head))]
    print(f"mirvak-run --bench, {args.runs} runs of {args.frames} frames on core {cpu}, "
          f"median fps; peak resident memory must stay under {PEAK_RSS_MB} MB")
    for i, r in enumerate(table):
        print("  ".join(str(c).ljust(w) if j == 0 else str(c).rjust(w)
                        for j, (c, w) in enumerate(zip(r, widths))))
        if i == 0:
            print("  ".join("-" * w for w in widths))
    if missed:
        print("targets missed: " + ", ".join(missed))
    return 1 if args.check and missed else 0


if __name__ == "__main__":
    sys.exit(main())
