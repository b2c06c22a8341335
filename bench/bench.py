#!/usr/bin/python3
"""Calderwick's speed and memory figures against LibreOffice and against the machine's limit.

Run through bench/run. Generates the workbooks (once, deterministically), converts each with
calderwick-convert (median of RUNS runs: wall time and peak memory), has LibreOffice convert the
same files in one headless process after a warm-up, and prints the ratios. The limit of a file is
the time to inflate its input parts plus the time to deflate our output's parts at our level.
"""
import glob
import os
import re
import shutil
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.environ.get("CW_BUILD", os.path.join(ROOT, "build"))
BIN = os.path.join(BUILD, "bin")
WORK = os.path.join(BUILD, "bench")
WB = os.path.join(WORK, "workbooks")
RUNS = int(os.environ.get("CW_BENCH_RUNS", "3"))
PY = "/usr/bin/python3"
# GNU time measures in hundredths of a second: a ratio against a limit below this says nothing.
MEANINGFUL_LIMIT = 0.005

MAIN_SET = ["tiny", "cells1k", "cells100k", "cells1m", "sheets20", "strings200k", "styles", "formulas"]


def compression_level():
    for path in glob.glob(os.path.join(ROOT, "convert", "ods", "*")):
        m = re.search(r"kCompressionLevel\s*=\s*(\d+)", open(path, errors="replace").read())
        if m:
            return int(m.group(1))
    return 1


def run_timed(cmd):
    """Wall seconds and peak resident kB of a command (GNU time)."""
    out = subprocess.run(["/usr/bin/time", "-f", "%e %M"] + cmd, capture_output=True, text=True)
    last = out.stderr.strip().splitlines()[-1].split()
    return float(last[0]), int(last[1]), out.returncode, out.stdout


def ensure_workbooks():
    subprocess.run([PY, os.path.join(ROOT, "bench", "gen_workbooks.py"), WB], check=True)
    xls_dir = os.path.join(WB, "xls")
    missing = [os.path.join(WB, n + ".xlsx") for n in MAIN_SET if not os.path.exists(os.path.join(xls_dir, n + ".xls"))]
    if missing:
        profile = os.path.join(WORK, "lo-profile-xls")
        subprocess.run(["timeout", "-s", "KILL", "900", "soffice", "-env:UserInstallation=file://" + profile,
                        "--headless", "--norestore", "--convert-to", "xls", "--outdir", xls_dir] + missing,
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def ours(files, outdir, jobs=None):
    times, peaks, text = [], [], ""
    for _ in range(RUNS):
        shutil.rmtree(outdir, ignore_errors=True)
        os.makedirs(outdir)
        cmd = [os.path.join(BIN, "calderwick-convert"), "-o", outdir] + (["-j", str(jobs)] if jobs else []) + files
        t, kb, rc, text = run_timed(cmd)
        if rc != 0:
            print("calderwick-convert failed:\n" + text, file=sys.stderr)
        times.append(t)
        peaks.append(kb)
    return statistics.median(times), max(peaks)


def limit(src, ods, level):
    out = subprocess.run([os.path.join(BIN, "zip_limit"), src, ods, str(level)], capture_output=True, text=True)
    if out.returncode != 0:
        return None
    a, b = out.stdout.split()
    return float(a) + float(b)


def main():
    ensure_workbooks()
    level = compression_level()
    singles = [os.path.join(WB, n + ".xlsx") for n in MAIN_SET] + [os.path.join(WB, "xls", n + ".xls") for n in MAIN_SET]
    small = sorted(glob.glob(os.path.join(WB, "small100", "*.xlsx")))

    lo_out = os.path.join(WORK, "lo-out")
    shutil.rmtree(lo_out, ignore_errors=True)
    print("LibreOffice converting %d files in one process..." % (len(singles) + len(small)), file=sys.stderr)
    lo = {}
    proc = subprocess.run([PY, os.path.join(ROOT, "bench", "lo_convert.py"), lo_out, os.path.join(WB, "tiny.xlsx")]
                          + singles + small, capture_output=True, text=True)
    for line in proc.stdout.splitlines():
        t, kb, path = line.split(" ", 2)
        lo[path] = (float(t), int(kb))

    rows = []
    for path in singles:
        out = os.path.join(WORK, "out", os.path.basename(path).replace(".", "_"))
        t, kb = ours([path], out)
        ods = glob.glob(os.path.join(out, "*.ods"))
        lim = limit(path, ods[0], level) if ods else None
        lt, lkb = lo.get(path, (None, None))
        rows.append((os.path.relpath(path, WB), t, kb, lt, lkb, lim))

    bt, bkb = ours(small, os.path.join(WORK, "out", "small100"))
    lo_small = [lo[p][0] for p in small if p in lo]
    # Drawings: 200 charts and 200 pictures over one sheet (no legacy twin: .xls drawings are not read).
    drawn = os.path.join(WB, "drawings.xlsx")
    dt, dkb = ours([drawn], os.path.join(WORK, "out", "drawings"))
    rows.append(("drawings.xlsx (200+200)", dt, dkb, None, None, None))

    rows.append(("100 x cells1k.xlsx (batch)", bt, bkb, sum(lo_small) if len(lo_small) == len(small) else None,
                 max((lo[p][1] for p in small if p in lo), default=None), None))

    print("deflate level %d, %d runs each (median time, max peak memory)" % (level, RUNS))
    head = "%-28s %9s %8s %9s %8s %8s %9s %8s" % ("workbook", "ours s", "ours MB", "LO s", "LO MB", "x LO", "limit s", "x limit")
    print(head)
    print("-" * len(head))
    for name, t, kb, lt, lkb, lim in rows:
        print("%-28s %9.3f %8.1f %9s %8s %8s %9s %8s" % (
            name, t, kb / 1024.0,
            "%.3f" % lt if lt else "-", "%.0f" % (lkb / 1024.0) if lkb else "-",
            "%.1f" % (lt / t) if lt and t > 0 else "-",
            "%.3f" % lim if lim else "-", "%.2f" % (t / lim) if lim and lim >= MEANINGFUL_LIMIT else "-"))

    # The window while a big workbook converts in it: the longest gap between 10 ms timer ticks.
    print()
    print("window responsiveness (Start Converting in the window, offscreen, pause 0):")
    probe_out = os.path.join(WORK, "out", "probe")
    for name in ("cells1m.xlsx", os.path.join("xls", "cells1m.xls"), "styles.xlsx"):
        shutil.rmtree(probe_out, ignore_errors=True)
        os.makedirs(probe_out)
        out = subprocess.run([os.path.join(BIN, "stall_probe"), probe_out, os.path.join(WB, name)],
                             capture_output=True, text=True, env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
        line = next((l for l in out.stdout.splitlines() if l.startswith("wall")), "no figures (the probe failed)")
        print("  %-26s %s" % (name, line))


if __name__ == "__main__":
    main()
