#!/usr/bin/python3
"""Makes the encrypted test workbooks that LibreOffice can write: the standard scheme for a
workbook package and RC4 for a legacy .xls, each with Excel's default password and with "secret".

usage: make_with_libreoffice.py PLAIN.xlsx OUTDIR
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "scripts"))
import uno  # noqa: E402
from com.sun.star.beans import NamedValue  # noqa: E402
from headless_office import HeadlessOffice, prop  # noqa: E402


def named(name, value):
    p = NamedValue()
    p.Name, p.Value = name, value
    return p


def main():
    src, outdir = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    with HeadlessOffice() as office:
        doc = office.desktop.loadComponentFromURL(uno.systemPathToFileUrl(src), "_blank", 0, (prop("Hidden", True),))
        url = lambda name: uno.systemPathToFileUrl(os.path.join(outdir, name))
        for name, password in (("rc4-default.xls", "VelvetSweatshop"), ("rc4-secret.xls", "secret")):
            doc.storeToURL(url(name), (prop("FilterName", "MS Excel 97"), prop("Password", password)))
        for name, password in (("standard-default.xlsx", "VelvetSweatshop"), ("standard-secret.xlsx", "secret")):
            data = uno.Any("[]com.sun.star.beans.NamedValue",
                           (named("OOXPassword", password), named("CryptoType", "Standard")))
            uno.invoke(doc, "storeToURL",
                       (url(name), (prop("FilterName", "Calc MS Excel 2007 XML"), prop("EncryptionData", data))))
        doc.close(True)


if __name__ == "__main__":
    main()
