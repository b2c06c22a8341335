#!/usr/bin/python3
"""Encrypts a workbook package with the agile scheme (AES-256, SHA-512) into a compound file, as
Excel does for a password-protected workbook. Test input only.

usage: make_agile.py PLAIN.xlsx PASSWORD OUT.xlsx
"""
import base64
import hashlib
import hmac
import os
import struct
import sys

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

BLOCK_VERIFIER_INPUT = bytes.fromhex("fea7d2763b4b9e79")
BLOCK_VERIFIER_VALUE = bytes.fromhex("d7aa0f6d3061344e")
BLOCK_KEY_VALUE = bytes.fromhex("146e0be7abacd0d6")
BLOCK_HMAC_KEY = bytes.fromhex("5fb2ad010cb9e1f6")
BLOCK_HMAC_VALUE = bytes.fromhex("a0677f02b22c8433")
SPIN = 100000


def aes_cbc(key, iv, data):
    enc = Cipher(algorithms.AES(key), modes.CBC(iv)).encryptor()
    return enc.update(data) + enc.finalize()


def pad(data, block=16):
    return data + b"\0" * ((-len(data)) % block)


def fit(data, size, filler):
    return data[:size] if len(data) >= size else data + filler * (size - len(data))


def password_hash(password, salt):
    h = hashlib.sha512(salt + password.encode("utf-16-le")).digest()
    for i in range(SPIN):
        h = hashlib.sha512(struct.pack("<I", i) + h).digest()
    return h


def encrypt(plain, password, rnd=os.urandom):
    key_salt, pw_salt = rnd(16), rnd(16)
    secret, verifier, hmac_key = rnd(32), rnd(16), rnd(64)
    h = password_hash(password, pw_salt)
    derive = lambda block: fit(hashlib.sha512(h + block).digest(), 32, b"\x36")
    enc_vi = aes_cbc(derive(BLOCK_VERIFIER_INPUT), pw_salt, verifier)
    enc_vh = aes_cbc(derive(BLOCK_VERIFIER_VALUE), pw_salt, hashlib.sha512(verifier).digest())
    enc_kv = aes_cbc(derive(BLOCK_KEY_VALUE), pw_salt, secret)

    package = struct.pack("<Q", len(plain))
    for i in range(0, len(plain), 4096):
        iv = hashlib.sha512(key_salt + struct.pack("<I", i // 4096)).digest()[:16]
        package += aes_cbc(secret, iv, pad(plain[i:i + 4096]))

    iv_key = hashlib.sha512(key_salt + BLOCK_HMAC_KEY).digest()[:16]
    iv_value = hashlib.sha512(key_salt + BLOCK_HMAC_VALUE).digest()[:16]
    enc_hmac_key = aes_cbc(secret, iv_key, hmac_key)
    enc_hmac_value = aes_cbc(secret, iv_value, hmac.new(hmac_key, package, hashlib.sha512).digest())

    b64 = lambda b: base64.b64encode(b).decode()
    xml = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n'
           '<encryption xmlns="http://schemas.microsoft.com/office/2006/encryption" '
           'xmlns:p="http://schemas.microsoft.com/office/2006/keyEncryptor/password">'
           '<keyData saltSize="16" blockSize="16" keyBits="256" hashSize="64" cipherAlgorithm="AES" '
           'cipherChaining="ChainingModeCBC" hashAlgorithm="SHA512" saltValue="%s"/>'
           '<dataIntegrity encryptedHmacKey="%s" encryptedHmacValue="%s"/>'
           '<keyEncryptors><keyEncryptor uri="http://schemas.microsoft.com/office/2006/keyEncryptor/password">'
           '<p:encryptedKey spinCount="%d" saltSize="16" blockSize="16" keyBits="256" hashSize="64" '
           'cipherAlgorithm="AES" cipherChaining="ChainingModeCBC" hashAlgorithm="SHA512" saltValue="%s" '
           'encryptedVerifierHashInput="%s" encryptedVerifierHashValue="%s" encryptedKeyValue="%s"/>'
           '</keyEncryptor></keyEncryptors></encryption>') % (
        b64(key_salt), b64(enc_hmac_key), b64(enc_hmac_value), SPIN, b64(pw_salt), b64(enc_vi), b64(enc_vh), b64(enc_kv))
    info = struct.pack("<HHI", 4, 4, 0x40) + xml.encode()
    return info, package


# ---- a minimal compound file (version 3, 512-byte sectors) with two streams ----
ENDOFCHAIN, FREESECT, FATSECT = 0xFFFFFFFE, 0xFFFFFFFF, 0xFFFFFFFD


def compound(streams):
    """streams: list of (name, data); names must sort as the directory tree below assumes."""
    sector = 512
    big = [(n, d) for n, d in streams if len(d) >= 4096]
    small = [(n, d) for n, d in streams if len(d) < 4096]
    mini = b""
    mini_start = {}
    for n, d in small:
        mini_start[n] = len(mini) // 64
        mini += d + b"\0" * ((-len(d)) % 64)
    minifat = []
    for n, d in small:
        count = (len(d) + 63) // 64
        start = mini_start[n]
        minifat += [start + i + 1 for i in range(count - 1)] + [ENDOFCHAIN]

    # Sector plan: FAT sectors first (count found by iteration), then directory, minifat, ministream, big streams.
    def sectors(n):
        return (n + sector - 1) // sector
    dir_sectors = 1
    minifat_sectors = sectors(len(minifat) * 4)
    ministream_sectors = sectors(len(mini))
    big_sectors = [sectors(len(d)) for _, d in big]
    fat_sectors = 1
    while True:
        total = fat_sectors + dir_sectors + minifat_sectors + ministream_sectors + sum(big_sectors)
        if fat_sectors * (sector // 4) >= total:
            break
        fat_sectors += 1
    fat = [FATSECT] * fat_sectors
    pos = fat_sectors

    def chain(count):
        nonlocal pos
        start = pos
        for i in range(count):
            fat.append(pos + 1 if i < count - 1 else ENDOFCHAIN)
            pos += 1
        return start if count else ENDOFCHAIN
    dir_start = chain(dir_sectors)
    minifat_start = chain(minifat_sectors)
    ministream_start = chain(ministream_sectors)
    big_start = {n: chain(c) for (n, _), c in zip(big, big_sectors)}
    fat += [FREESECT] * (fat_sectors * (sector // 4) - len(fat))

    def entry(name, kind, start, size, child=FREESECT, left=FREESECT, right=FREESECT):
        encoded = (name + "\0").encode("utf-16-le")
        return (encoded + b"\0" * (64 - len(encoded)) + struct.pack("<HBB", len(encoded), kind, 1)
                + struct.pack("<III", left, right, child) + b"\0" * 16 + struct.pack("<I", 0) + b"\0" * 16
                + struct.pack("<IQ", start, size))
    # Entries: 0 root, 1.. streams in the given order; the first stream is the tree's root, the
    # second its left sibling (shorter names sort first).
    entries = [entry("Root Entry", 5, ministream_start if mini else ENDOFCHAIN, len(mini), child=1)]
    for i, (n, d) in enumerate(streams):
        start = big_start[n] if len(d) >= 4096 else mini_start[n]
        entries.append(entry(n, 2, start, len(d), left=2 if i == 0 and len(streams) > 1 else FREESECT))
    directory = b"".join(entries)
    directory += (entry("", 0, 0, 0)) * ((sector - len(directory) % sector) % sector // 128)

    header = (bytes.fromhex("d0cf11e0a1b11ae1") + b"\0" * 16 + struct.pack("<HHHHH", 0x3E, 3, 0xFFFE, 9, 6)
              + b"\0" * 6 + struct.pack("<IIIIIIIII", 0, fat_sectors, dir_start, 0, 4096, minifat_start if minifat else ENDOFCHAIN,
                                        minifat_sectors, ENDOFCHAIN, 0))
    difat = list(range(fat_sectors)) + [FREESECT] * (109 - fat_sectors)
    header += struct.pack("<109I", *difat)
    body = struct.pack("<%dI" % len(fat), *fat) + directory
    body += struct.pack("<%dI" % len(minifat), *minifat) + b"\xff\xff\xff\xff" * ((-len(minifat)) % (sector // 4))
    body += mini + b"\0" * ((-len(mini)) % sector)
    for _, d in big:
        body += d + b"\0" * ((-len(d)) % sector)
    return header + body


def main():
    plain = open(sys.argv[1], "rb").read()
    info, package = encrypt(plain, sys.argv[2])
    with open(sys.argv[3], "wb") as f:
        f.write(compound([("EncryptedPackage", package), ("EncryptionInfo", info)]))


if __name__ == "__main__":
    main()
