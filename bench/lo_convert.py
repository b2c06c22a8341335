#!/usr/bin/python3
"""Times LibreOffice converting workbooks to .ods, in one headless process after a warm-up.

usage: lo_convert.py OUTDIR WARMUP_FILE FILE...
Prints one line per file: "<seconds> <peak-rss-kB> <file>". The peak is the office process's
resident set high-water mark while converting that file (reset before each file).
"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts"))
import uno  # noqa: E402
from headless_office import HeadlessOffice, prop  # noqa: E402


def office_pid(parent):
    # soffice is a launcher; the office itself is soffice.bin below it.
    for _ in range(100):
        out = subprocess.run(["pgrep", "-P", str(parent)], capture_output=True, text=True).stdout.split()
        for pid in out:
            try:
                if open("/proc/%s/comm" % pid).read().strip().startswith("soffice.bin"):
                    return int(pid)
            except OSError:
                pass
        if open("/proc/%d/comm" % parent).read().strip().startswith("soffice.bin"):
            return parent
        time.sleep(0.1)
    return parent


def peak_kb(pid):
    for line in open("/proc/%d/status" % pid):
        if line.startswith("VmHWM:"):
            return int(line.split()[1])
    return 0


def reset_peak(pid):
    try:
        with open("/proc/%d/clear_refs" % pid, "w") as f:
            f.write("5")
    except OSError:
        pass


def main():
    outdir, warmup, files = sys.argv[1], sys.argv[2], sys.argv[3:]
    os.makedirs(outdir, exist_ok=True)
    with HeadlessOffice("lo-bench-profile-") as office:
        pid = office_pid(office.proc.pid)

        def convert(path):
            url = uno.systemPathToFileUrl(os.path.abspath(path))
            target = os.path.join(outdir, os.path.splitext(os.path.basename(path))[0] + ".ods")
            doc = office.desktop.loadComponentFromURL(url, "_blank", 0, (prop("Hidden", True),))
            doc.storeToURL(uno.systemPathToFileUrl(os.path.abspath(target)), (prop("FilterName", "calc8"),))
            doc.close(True)

        convert(warmup)
        for path in files:
            reset_peak(pid)
            t0 = time.perf_counter()
            convert(path)
            elapsed = time.perf_counter() - t0
            print("%.4f %d %s" % (elapsed, peak_kb(pid), path), flush=True)


if __name__ == "__main__":
    main()
