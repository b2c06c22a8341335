#!/usr/bin/python3
"""The Windows build under Wine against the Linux build: the engine command of each (Linux
calderwick-engine, the Windows build's calderwick-convert.exe) converting
the million-cell workbook and the batch of 100 small ones (median of RUNS runs, wall seconds).

    bench/windows.py LINUX_BUILD WINDOWS_BUILD

The workbooks are bench/run's (generated into LINUX_BUILD/bench/workbooks when missing). Wine's
server is started once and kept for the runs, so its start-up is paid once, as a Windows machine
pays none."""
import os
import shutil
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RUNS = int(os.environ.get("CW_BENCH_RUNS", "3"))


def wine():
    for candidate in ("wine64", "/usr/lib/wine/wine64", "wine"):
        if shutil.which(candidate):
            return shutil.which(candidate)
    sys.exit("wine64 is not installed")


def timed(cmd, outdir, env):
    times = []
    for _ in range(RUNS):
        shutil.rmtree(outdir, ignore_errors=True)
        os.makedirs(outdir)
        start = time.monotonic()
        done = subprocess.run(cmd + ["-o", outdir], capture_output=True, text=True, env=env)
        times.append(time.monotonic() - start)
        if done.returncode != 0:
            sys.exit("failed: " + " ".join(cmd[:2]) + "\n" + done.stdout + done.stderr)
    return statistics.median(times)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    linux_build, windows_build = (os.path.abspath(a) for a in sys.argv[1:])
    books = os.path.join(linux_build, "bench", "workbooks")
    subprocess.run(["/usr/bin/python3", os.path.join(ROOT, "bench", "gen_workbooks.py"), books], check=True)
    million = [os.path.join(books, "cells1m.xlsx")]
    batch = sorted(os.path.join(books, "small100", n) for n in os.listdir(os.path.join(books, "small100")))

    env = dict(os.environ, WINEDEBUG="-all", WINEPREFIX=os.path.join(windows_build, "wineprefix"),
               WINEDLLOVERRIDES="mscoree,mshtml=", DISPLAY="")
    server = shutil.which("wineserver") or "/usr/lib/wine/wineserver64"
    # Wine's server and the services it starts with the first program outlive it, holding whatever
    # output that program had: start them on no terminal or pipe of ours.
    quiet = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run([server, "-p"], env=env, check=False, **quiet)
    linux = [os.path.join(linux_build, "bin", "calderwick-engine")]
    windows = [wine(), os.path.join(windows_build, "bin", "calderwick-convert.exe")]
    subprocess.run(windows + ["--version"], env=env, **quiet)  # warms Wine up
    out = os.path.join(windows_build, "bench-out")
    print("| Workload | Linux | Windows under Wine | Ratio |")
    print("|---|---|---|---|")
    for label, files in (("cells1m.xlsx (1,000,000 cells)", million), ("100 x cells1k.xlsx (batch)", batch)):
        a = timed(linux + files, out, env)
        b = timed(windows + files, out, env)
        print(f"| {label} | {a:.2f} s | {b:.2f} s | {b / a:.2f} |")
    subprocess.run([server, "-k"], env=env, check=False)


if __name__ == "__main__":
    main()
