#!/usr/bin/python3
"""Makes the encrypted test workbooks that LibreOffice can write: the standard scheme for a
workbook package and RC4 for a legacy .xls, each with Excel's default password and with "secret".

usage: make_with_libreoffice.py PLAIN.xlsx OUTDIR
"""
import os
import socket
import subprocess
import sys
import tempfile
import time

import uno
from com.sun.star.beans import NamedValue, PropertyValue


def prop(name, value):
    p = PropertyValue()
    p.Name, p.Value = name, value
    return p


def named(name, value):
    p = NamedValue()
    p.Name, p.Value = name, value
    return p


def main():
    src, outdir = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    profile = tempfile.mkdtemp()
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        port = s.getsockname()[1]
    proc = subprocess.Popen(["soffice", "-env:UserInstallation=file://" + profile, "--headless", "--norestore",
                             "--accept=socket,host=127.0.0.1,port=%d;urp;" % port],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
    for _ in range(300):
        try:
            ctx = resolver.resolve("uno:socket,host=127.0.0.1,port=%d;urp;StarOffice.ComponentContext" % port)
            break
        except Exception:
            time.sleep(0.1)
    desktop = ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
    doc = desktop.loadComponentFromURL(uno.systemPathToFileUrl(src), "_blank", 0, (prop("Hidden", True),))
    url = lambda name: uno.systemPathToFileUrl(os.path.join(outdir, name))
    for name, password in (("rc4-default.xls", "VelvetSweatshop"), ("rc4-secret.xls", "secret")):
        doc.storeToURL(url(name), (prop("FilterName", "MS Excel 97"), prop("Password", password)))
    for name, password in (("standard-default.xlsx", "VelvetSweatshop"), ("standard-secret.xlsx", "secret")):
        data = uno.Any("[]com.sun.star.beans.NamedValue", (named("OOXPassword", password), named("CryptoType", "Standard")))
        uno.invoke(doc, "storeToURL", (url(name), (prop("FilterName", "Calc MS Excel 2007 XML"), prop("EncryptionData", data))))
    doc.close(True)
    try:
        desktop.terminate()
    except Exception:
        pass
    proc.wait(timeout=30)


if __name__ == "__main__":
    main()
