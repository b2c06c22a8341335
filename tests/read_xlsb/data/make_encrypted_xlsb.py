#!/usr/bin/python3
"""Writes a small binary workbook (.xlsb) record by record and encrypts it with the agile scheme,
once with Excel's default password and once with a password of a user's. Test input only.

usage: make_encrypted_xlsb.py OUTDIR
Needs Debian's python3-cryptography; uses the encryptor of tests/data/encrypted/make_agile.py.
"""
import io
import os
import struct
import sys
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../data/encrypted"))
import make_agile  # noqa: E402


def record(rtype, data=b""):
    out = bytes([rtype]) if rtype < 0x80 else bytes([(rtype & 0x7F) | 0x80, rtype >> 7])
    size = len(data)
    while True:
        b = size & 0x7F
        size >>= 7
        out += bytes([b | (0x80 if size else 0)])
        if not size:
            return out + data


def wide(text):
    return struct.pack("<I", len(text)) + text.encode("utf-16-le")


def cell(col, style=0):
    return struct.pack("<II", col, style)


def row(r):
    return record(0, struct.pack("<IIHBBBI", r, 0, 300, 0, 0, 0, 0))


def sheet(cells):
    return record(129) + record(145) + cells + record(146) + record(130)


def workbook_part():
    names = [("rId1", "Accounts"), ("rId2", "Notes")]
    body = record(131) + record(143)
    for i, (rid, name) in enumerate(names):
        body += record(156, struct.pack("<II", 0, i + 1) + wide(rid) + wide(name))
    return body + record(144) + record(132)


def package():
    strings = ["Item", "Amount", "Rent", "Keep the receipts"]
    sst = record(159, struct.pack("<II", len(strings), len(strings)))
    for s in strings:
        sst += record(19, b"\0" + wide(s))
    sst += record(160)
    # B3 = B2*2: a relative reference to B2, the number 2, a multiplication.
    tokens = b"\x24" + struct.pack("<IH", 1, 1 | 0xC000) + b"\x1e" + struct.pack("<H", 2) + b"\x05"
    accounts = sheet(row(0) + record(7, cell(0) + struct.pack("<I", 0)) + record(7, cell(1) + struct.pack("<I", 1))
                     + row(1) + record(7, cell(0) + struct.pack("<I", 2)) + record(5, cell(1) + struct.pack("<d", 1200.5))
                     + row(2) + record(9, cell(1) + struct.pack("<dH", 2401, 0) + struct.pack("<I", len(tokens))
                                       + tokens + struct.pack("<I", 0)))
    notes = sheet(row(0) + record(7, cell(0) + struct.pack("<I", 3)))
    rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    parts = {
        "[Content_Types].xml":
            '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
            '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
            '<Default Extension="bin" ContentType="application/vnd.ms-excel.worksheet"/>'
            '<Override PartName="/xl/workbook.bin" ContentType="application/vnd.ms-excel.sheet.binary.macroEnabled.main"/>'
            '<Override PartName="/xl/sharedStrings.bin" ContentType="application/vnd.ms-excel.sharedStrings"/></Types>',
        "_rels/.rels":
            '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            '<Relationship Id="rId1" Type="%sofficeDocument" Target="xl/workbook.bin"/></Relationships>' % rel,
        "xl/_rels/workbook.bin.rels":
            '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            '<Relationship Id="rId1" Type="%sworksheet" Target="worksheets/sheet1.bin"/>'
            '<Relationship Id="rId2" Type="%sworksheet" Target="worksheets/sheet2.bin"/>'
            '<Relationship Id="rId3" Type="%ssharedStrings" Target="sharedStrings.bin"/></Relationships>' % (rel, rel, rel),
        "xl/workbook.bin": workbook_part(),
        "xl/sharedStrings.bin": sst,
        "xl/worksheets/sheet1.bin": accounts,
        "xl/worksheets/sheet2.bin": notes,
    }
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in parts.items():
            info = zipfile.ZipInfo(name, date_time=(2024, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, data)
    return buffer.getvalue()


def main():
    out = sys.argv[1]
    plain = package()
    for name, password in (("agile-default.xlsb", "VelvetSweatshop"), ("agile-secret.xlsb", "secret")):
        info, encrypted = make_agile.encrypt(plain, password)
        with open(os.path.join(out, name), "wb") as f:
            f.write(make_agile.compound([("EncryptedPackage", encrypted), ("EncryptionInfo", info)]))


if __name__ == "__main__":
    main()
