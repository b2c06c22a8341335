#!/usr/bin/python3
"""Encrypts a legacy .xls workbook with a password in the schemes LibreOffice does not write: RC4
with a CryptoAPI (SHA-1) key, and XOR obfuscation. Also writes a small BIFF5 (Excel 95) workbook
of our own, since LibreOffice no longer writes that format. Test input only.

usage: make_xls_encrypted.py biff5 OUT.xls
       make_xls_encrypted.py SCHEME PASSWORD PLAIN.xls OUT.xls
SCHEME: cryptoapi (128-bit key), cryptoapi40 (40-bit key), xor
"""
import datetime
import hashlib
import os
import struct
import sys

import olefile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_agile import compound  # noqa: E402

BOF, EOF, FILEPASS, BOUNDSHEET, INDEX, EXTSST = 0x0809, 0x000A, 0x002F, 0x0085, 0x020B, 0x00FF
# Records whose data stay plain: BOF, FILEPASS, INTERFACEHDR, RRDHEAD, USREXCL, FILELOCK, RRDINFO.
PLAIN = {0x0809, 0x002F, 0x00E1, 0x0138, 0x0194, 0x0195, 0x0196}


def record(rtype, data):
    return struct.pack("<HH", rtype, len(data)) + data


def records(stream, start=0):
    """(offset, type, data) of each record."""
    pos = start
    while pos + 4 <= len(stream):
        rtype, size = struct.unpack_from("<HH", stream, pos)
        yield pos, rtype, stream[pos + 4:pos + 4 + size]
        pos += 4 + size


# ---- RC4 ----

def rc4(key, data):
    s = list(range(256))
    j = 0
    for i in range(256):
        j = (j + s[i] + key[i % len(key)]) & 0xFF
        s[i], s[j] = s[j], s[i]
    out = bytearray()
    i = j = 0
    for b in data:
        i = (i + 1) & 0xFF
        j = (j + s[i]) & 0xFF
        s[i], s[j] = s[j], s[i]
        out.append(b ^ s[(s[i] + s[j]) & 0xFF])
    return bytes(out)


def cryptoapi_key(password, salt, key_bits):
    base = hashlib.sha1(salt + password.encode("utf-16-le")).digest()

    def block_key(block):
        key = hashlib.sha1(base + struct.pack("<I", block)).digest()[:key_bits // 8]
        return key + b"\0" * 11 if key_bits == 40 else key
    return block_key


def cryptoapi_filepass(password, key_bits, block_key, salt):
    verifier = hashlib.sha1(b"verifier" + salt).digest()[:16]
    encrypted = rc4(block_key(0), verifier + hashlib.sha1(verifier).digest())
    provider = ("Microsoft Enhanced Cryptographic Provider v1.0" if key_bits > 40
                else "Microsoft Base Cryptographic Provider v1.0")
    csp = (provider + "\0").encode("utf-16-le")
    header = struct.pack("<IIIIIIII", 0x04, 0, 0x6801, 0x8004, key_bits, 1, 0, 0) + csp
    return (struct.pack("<HHH", 1, 4, 2) + struct.pack("<II", 0x04, len(header)) + header
            + struct.pack("<I", 16) + salt + encrypted[:16] + struct.pack("<I", 20) + encrypted[16:])


# ---- XOR obfuscation ----

INITIAL_CODE = [0xE1F0, 0x1D0F, 0xCC9C, 0x84C0, 0x110C, 0x0E10, 0xF1CE, 0x313E, 0x1872, 0xE139, 0xD40F, 0x84F9,
                0x280C, 0xA96A, 0x4EC3]
XOR_MATRIX = [
    0xAEFC, 0x4DD9, 0x9BB2, 0x2745, 0x4E8A, 0x9D14, 0x2A09, 0x7B61, 0xF6C2, 0xFDA5, 0xEB6B, 0xC6F7, 0x9DCF, 0x2BBF,
    0x4563, 0x8AC6, 0x05AD, 0x0B5A, 0x16B4, 0x2D68, 0x5AD0, 0x0375, 0x06EA, 0x0DD4, 0x1BA8, 0x3750, 0x6EA0, 0xDD40,
    0xD849, 0xA0B3, 0x5147, 0xA28E, 0x553D, 0xAA7A, 0x44D5, 0x6F45, 0xDE8A, 0xAD35, 0x4A4B, 0x9496, 0x390D, 0x721A,
    0xEB23, 0xC667, 0x9CEF, 0x29FF, 0x53FE, 0xA7FC, 0x5FD9, 0x47D3, 0x8FA6, 0x0F6D, 0x1EDA, 0x3DB4, 0x7B68, 0xF6D0,
    0xB861, 0x60E3, 0xC1C6, 0x93AD, 0x377B, 0x6EF6, 0xDDEC, 0x45A0, 0x8B40, 0x06A1, 0x0D42, 0x1A84, 0x3508, 0x6A10,
    0xAA51, 0x4483, 0x8906, 0x022D, 0x045A, 0x08B4, 0x1168, 0x76B4, 0xED68, 0xCAF1, 0x85C3, 0x1BA7, 0x374E, 0x6E9C,
    0x3730, 0x6E60, 0xDCC0, 0xA9A1, 0x4363, 0x86C6, 0x1DAD, 0x3331, 0x6662, 0xCCC4, 0x89A9, 0x0373, 0x06E6, 0x0DCC,
    0x1021, 0x2042, 0x4084, 0x8108, 0x1231, 0x2462, 0x48C4]
PAD = [0xBB, 0xFF, 0xFF, 0xBA, 0xFF, 0xFF, 0xB9, 0x80, 0x00, 0xBE, 0x0F, 0x00, 0xBF, 0x0F, 0x00, 0x00]


def rol(v, n):
    return ((v << n) | (v >> (8 - n))) & 0xFF


def xor_obfuscation(password):
    """(key, verifier, 16-byte array) of a password."""
    pw = [c & 0xFF or c >> 8 for c in (ord(ch) for ch in password[:15])]
    key = INITIAL_CODE[len(pw) - 1]
    element = len(XOR_MATRIX) - 1
    for c in reversed(pw):
        for _ in range(7):
            if c & 0x40:
                key ^= XOR_MATRIX[element]
            c = (c << 1) & 0xFF
            element -= 1
    verifier = 0
    for c in reversed([len(pw)] + pw):
        verifier = ((1 if verifier & 0x4000 else 0) | ((verifier << 1) & 0x7FFF)) ^ c
    verifier ^= 0xCE4B
    padded = pw + PAD[:16 - len(pw)]
    array = [rol(c ^ (key >> 8 if i & 1 else key & 0xFF), 2) for i, c in enumerate(padded)]
    return key, verifier, array


assert xor_obfuscation("abc")[:2] == (20810, 52250)


# ---- encrypting a stream ----

def insert_filepass(stream, filepass, biff):
    """The stream with FILEPASS after its first BOF, and the stream offsets it holds moved on."""
    bof_end = 4 + struct.unpack_from("<H", stream, 2)[0]
    added = record(FILEPASS, filepass)
    out = bytearray(stream[:bof_end] + added + stream[bof_end:])
    delta = len(added)

    def shift(at):
        old = struct.unpack_from("<I", out, at)[0]
        if old >= bof_end:
            struct.pack_into("<I", out, at, old + delta)
    for pos, rtype, data in list(records(bytes(out))):
        if rtype == BOUNDSHEET:
            shift(pos + 4)
        elif rtype == INDEX:
            first = 16 if biff == 8 else 12
            if biff == 8:
                shift(pos + 4 + 12)
            for at in range(first, len(data) - 3, 4):
                shift(pos + 4 + at)
        elif rtype == EXTSST:
            for at in range(2, len(data) - 7, 8):
                shift(pos + 4 + at)
    return bytes(out), bof_end + delta


def encrypt_records(stream, start, transform):
    """transform(offset, byte, record length) for every byte that is stored encrypted."""
    out = bytearray(stream)
    for pos, rtype, data in records(stream, start):
        if rtype in PLAIN:
            continue
        first = 4 if rtype == BOUNDSHEET else 0
        for i in range(first, len(data)):
            out[pos + 4 + i] = transform(pos + 4 + i, data[i], len(data))
    return bytes(out)


def encrypt(stream, scheme, password):
    biff = 8 if struct.unpack_from("<H", stream, 4)[0] >= 0x0600 else 5
    salt = hashlib.sha1(("salt " + scheme + password).encode()).digest()[:16]
    if scheme.startswith("cryptoapi"):
        if biff != 8:
            sys.exit("RC4 needs a BIFF8 workbook")
        key_bits = 40 if scheme == "cryptoapi40" else 128
        block_key = cryptoapi_key(password, salt, key_bits)
        stream, start = insert_filepass(stream, cryptoapi_filepass(password, key_bits, block_key, salt), biff)
        keystream = b"".join(rc4(block_key(b), b"\0" * 1024) for b in range((len(stream) + 1023) // 1024))
        return encrypt_records(stream, start, lambda at, byte, _: byte ^ keystream[at])
    if scheme == "xor":
        key, verifier, array = xor_obfuscation(password)
        filepass = struct.pack("<HH", key, verifier)
        if biff == 8:
            filepass = struct.pack("<H", 0) + filepass
        stream, start = insert_filepass(stream, filepass, biff)
        return encrypt_records(stream, start, lambda at, byte, size: rol(byte ^ array[(at + size) & 15], 5))
    sys.exit("unknown scheme " + scheme)


# ---- a BIFF5 workbook of our own with the cells of plain.xlsx ----

def biff5_workbook():
    def text(s):
        b = s.encode("cp1252")
        return struct.pack("<B", len(b)) + b

    def serial(y, m, d):
        return float((datetime.date(y, m, d) - datetime.date(1899, 12, 30)).days)

    def label(row, col, s):
        b = s.encode("cp1252")
        return record(0x0204, struct.pack("<HHHH", row, col, 15, len(b)) + b)

    def number(row, col, value, xf=15):
        return record(0x0203, struct.pack("<HHHd", row, col, xf, value))

    def sheet(cells, rows, cols):
        return (record(BOF, struct.pack("<HHHH", 0x0500, 0x0010, 0x0DBB, 0x07CC))
                + record(0x0200, struct.pack("<HHHHH", 0, rows, 0, cols, 0)) + b"".join(cells) + record(EOF, b""))

    # SUM(B2:B3): an area with relative rows and columns, then SUM with one argument.
    sum_tokens = struct.pack("<BHHBB", 0x25, 0xC001, 0xC002, 1, 1) + struct.pack("<BBH", 0x42, 1, 4)
    accounts = sheet([
        label(0, 0, "Item"), label(0, 1, "Amount"), label(0, 2, "Date"),
        label(1, 0, "Rent"), number(1, 1, 1200.5), number(1, 2, serial(2024, 3, 1), 16),
        label(2, 0, "Power"), number(2, 1, 88), number(2, 2, serial(2024, 3, 15), 16),
        record(0x0006, struct.pack("<HHHdHIH", 3, 1, 15, 1288.5, 0, 0, len(sum_tokens)) + sum_tokens),
    ], 4, 3)
    notes = sheet([label(0, 0, "opened with the default password")], 1, 1)

    font = record(0x0031, struct.pack("<HHHHHBBBB", 200, 0, 0x7FFF, 400, 0, 0, 0, 0, 0) + text("Arial"))
    colors = struct.pack("<II", 0x40 | 0x41 << 7, 0)
    style_xf = record(0x00E0, struct.pack("<HHHH", 0, 0, 0xFFF5, 0x0020) + colors)
    cell_xf = lambda fmt: record(0x00E0, struct.pack("<HHHH", 0, fmt, 0x0001, 0x0020 | 0x3F << 10) + colors)

    def globals_(offsets):
        return (record(BOF, struct.pack("<HHHH", 0x0500, 0x0005, 0x0DBB, 0x07CC))
                + record(0x0042, struct.pack("<H", 1252))
                + record(0x003D, struct.pack("<HHHHHHHHH", 0, 0, 0x4000, 0x2000, 0x38, 0, 0, 1, 0x258))
                + record(0x0022, struct.pack("<H", 0))
                + font * 5 + style_xf * 15 + cell_xf(0) + cell_xf(14)
                + record(0x0293, struct.pack("<HBB", 0x8000, 0, 0xFF))
                + record(BOUNDSHEET, struct.pack("<IBB", offsets[0], 0, 0) + text("Accounts"))
                + record(BOUNDSHEET, struct.pack("<IBB", offsets[1], 0, 0) + text("Notes"))
                + record(EOF, b""))
    start = len(globals_((0, 0)))
    return globals_((start, start + len(accounts))) + accounts + notes


def main():
    if sys.argv[1] == "biff5":
        with open(sys.argv[2], "wb") as f:
            f.write(compound([("Book", biff5_workbook())]))
        return
    scheme, password, plain, out = sys.argv[1:5]
    ole = olefile.OleFileIO(plain)
    name = "Workbook" if ole.exists("Workbook") else "Book"
    stream = encrypt(ole.openstream(name).read(), scheme, password)
    with open(out, "wb") as f:
        f.write(compound([(name, stream)]))


if __name__ == "__main__":
    main()
