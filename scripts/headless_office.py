"""A headless LibreOffice with a private profile, driven over UNO: the benchmark's conversions and
the test fixtures LibreOffice writes use it.

    with HeadlessOffice() as office:
        doc = office.desktop.loadComponentFromURL(url, "_blank", 0, (prop("Hidden", True),))

Needs Debian's /usr/bin/python3 with python3-uno.
"""
import os
import shutil
import socket
import subprocess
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


class HeadlessOffice:
    """Starts soffice in its own session with a fresh profile and connects to it (for up to 30 s);
    on leaving, asks it to end, kills it after 20 s, and removes the profile. `proc` is the
    launcher's process, `desktop` the office's desktop."""

    def __init__(self, profile_prefix="lo-profile-"):
        self.profile = tempfile.mkdtemp(prefix=profile_prefix)
        self.port = free_port()
        self.proc = None
        self.desktop = None

    def __enter__(self):
        self.proc = subprocess.Popen(["soffice", "-env:UserInstallation=file://" + self.profile, "--headless",
                                      "--invisible", "--norestore", "--nologo", "--nolockcheck",
                                      "--accept=socket,host=127.0.0.1,port=%d;urp;" % self.port],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        try:
            local = uno.getComponentContext()
            resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
            ctx = None
            for _ in range(300):
                try:
                    ctx = resolver.resolve("uno:socket,host=127.0.0.1,port=%d;urp;StarOffice.ComponentContext"
                                           % self.port)
                    break
                except Exception:
                    time.sleep(0.1)
            if ctx is None:
                raise RuntimeError("LibreOffice did not start")
            self.desktop = ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        if self.desktop is not None:
            try:
                self.desktop.terminate()
            except Exception:
                pass
        try:
            self.proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            os.killpg(self.proc.pid, 9)
        shutil.rmtree(self.profile, ignore_errors=True)
        return False
