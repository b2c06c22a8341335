#!/usr/bin/python3
"""Times LibreOffice converting workbooks to .ods, in one headless process after a warm-up.

usage: lo_convert.py OUTDIR WARMUP_FILE FILE...
Prints one line per file: "<seconds> <peak-rss-kB> <file>". The peak is the office process's
resident set high-water mark while converting that file (reset before each file).
"""
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

import uno
from com.sun.star.beans import PropertyValue


def prop(name, value):
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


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
    profile = tempfile.mkdtemp(prefix="lo-bench-profile-")
    port = free_port()
    proc = subprocess.Popen(["soffice", "-env:UserInstallation=file://" + profile, "--headless", "--invisible",
                             "--norestore", "--nologo", "--nolockcheck",
                             "--accept=socket,host=127.0.0.1,port=%d;urp;" % port],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
        ctx = None
        for _ in range(300):
            try:
                ctx = resolver.resolve("uno:socket,host=127.0.0.1,port=%d;urp;StarOffice.ComponentContext" % port)
                break
            except Exception:
                time.sleep(0.1)
        if ctx is None:
            sys.exit("LibreOffice did not start")
        desktop = ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
        pid = office_pid(proc.pid)

        def convert(path):
            url = uno.systemPathToFileUrl(os.path.abspath(path))
            target = os.path.join(outdir, os.path.splitext(os.path.basename(path))[0] + ".ods")
            doc = desktop.loadComponentFromURL(url, "_blank", 0, (prop("Hidden", True),))
            doc.storeToURL(uno.systemPathToFileUrl(os.path.abspath(target)), (prop("FilterName", "calc8"),))
            doc.close(True)

        convert(warmup)
        for path in files:
            reset_peak(pid)
            t0 = time.perf_counter()
            convert(path)
            elapsed = time.perf_counter() - t0
            print("%.4f %d %s" % (elapsed, peak_kb(pid), path), flush=True)
        try:
            desktop.terminate()
        except Exception:
            pass
    finally:
        try:
            proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, 9)
        shutil.rmtree(profile, ignore_errors=True)


if __name__ == "__main__":
    main()
