#!/usr/bin/env python3
"""Writes conditional.xlsb, the binary twin of conditional.xlsx (make_rules.py): the same cells,
the same two differential formats and the same conditional formats, one range per family, as
records. LibreOffice cannot save binary workbooks, so the records are written here field by field.
Run from this folder: python3 make_xlsb_rules.py"""
import os
import struct
import sys
import zipfile

# Records are framed as the encrypted binary workbook's generator frames them.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '../../read_xlsb/data'))
from make_encrypted_xlsb import record  # noqa: E402


def u8(v): return struct.pack('<B', v)
def u16(v): return struct.pack('<H', v)
def u32(v): return struct.pack('<I', v)
def f64(v): return struct.pack('<d', v)
def wide(s): return u32(len(s)) + s.encode('utf-16-le')


def rgb(v): return bytes([2 << 1 | 1, 0]) + u16(0) + bytes([v >> 16 & 0xFF, v >> 8 & 0xFF, v & 0xFF, 0xFF])
def prop(ptype, data): return u16(ptype) + u16(len(data) + 4) + data


def dxf(*props): return record(507, u16(0) + u16(0) + u16(len(props)) + b''.join(props))


# The red style (dxf 0) and the green one (dxf 1) of conditional.xlsx.
STYLES = record(278) + record(505, u32(2)) \
    + dxf(prop(0x05, rgb(0x9C0006)), prop(0x19, u16(700)), prop(0x00, u8(1)), prop(0x02, rgb(0xFFC7CE)),
          prop(0x07, rgb(0x9C0006) + u16(1))) \
    + dxf(prop(0x05, rgb(0x006100)), prop(0x1C, u8(1)), prop(0x00, u8(1)), prop(0x02, rgb(0xC6EFCE))) \
    + record(506) + record(279)

NUMBERS = [[-5, 3, 'apple pie', 10], [7, -2, 'banana', 20], [0, 8, 'cherry', 30], [12, 1, 'apple tart', 40]]


def cells():
    out = b''
    for r, values in enumerate(NUMBERS):
        out += record(0, u32(r) + u32(0) + u16(300) + u8(0) + u8(0) + u8(0) + u32(0))
        for c, v in enumerate(values):
            if isinstance(v, str):
                out += record(6, u32(c) + u32(0) + wide(v))
            else:
                out += record(5, u32(c) + u32(0) + f64(v))
    return out


def formula(tokens): return u32(len(tokens)) + tokens + u32(0)
def integer(v): return b'\x1e' + u16(v)
def ref(row, col): return b'\x24' + u32(row) + u16(col | 0xC000)


def rule(ctype, template, dxf_id, priority, param, formulas=(), text=None, body=b''):
    fs = [formula(f) for f in formulas]
    data = u32(ctype) + u32(template) + u32(dxf_id) + u32(priority) + u32(param) + u32(0) + u32(0) + u16(0)
    data += b''.join(u32(len(fs[i]) if i < len(fs) else 0) for i in range(3))
    data += wide(text) if text is not None else u32(0xFFFFFFFF)
    return record(463, data + b''.join(fs)) + body + record(464)


def cfvo(kind, number=0.0): return record(471, u32(kind) + f64(number) + u32(0) + u32(1) + u32(0))


def fmt(col, *rules):
    return record(461, u32(len(rules)) + u32(0) + u32(1) + u32(0) + u32(3) + u32(col) + u32(col)) \
        + b''.join(rules) + record(462)


NONE = 0xFFFFFFFF
RULES = fmt(0, rule(1, 0, 0, 2, 6, [integer(0)]), rule(1, 0, 1, 1, 1, [integer(5), integer(10)])) \
    + fmt(1, rule(2, 1, 1, 3, 0, [ref(0, 1) + integer(2) + b'\x21' + u16(39) + integer(1) + b'\x0b'])) \
    + fmt(2, rule(2, 8, 0, 4, 2, text='apple')) \
    + fmt(3, rule(5, 5, 1, 5, 2)) \
    + fmt(4, rule(2, 0x1A, 0, 6, 0)) \
    + fmt(5, rule(2, 0x1B, 0, 7, 0)) \
    + fmt(6, rule(3, 2, NONE, 8, 0, body=record(469, bytes(12)) + cfvo(2) + cfvo(3)
                  + record(564, rgb(0xF8696B)) + record(564, rgb(0x63BE7B)) + record(470))) \
    + fmt(7, rule(4, 3, NONE, 9, 0, body=record(467, u8(10) + u8(90) + u8(1)) + cfvo(2) + cfvo(3)
                  + record(564, rgb(0x638EC6)) + record(468))) \
    + fmt(8, rule(6, 4, NONE, 10, 0, body=record(465, u32(0) + u16(0)) + cfvo(4, 0) + cfvo(4, 33) + cfvo(4, 67)
                  + record(466))) \
    + fmt(9, rule(2, 0x18, 1, 11, 8)) \
    + fmt(10, rule(2, 0x0B, 0, 12, 0))

KIND = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships/'
RELS = '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'


def main():
    sheet = record(129) + record(145) + cells() + record(146) + RULES + record(130)
    workbook = record(131) + record(143) + record(156, u32(0) + u32(1) + wide('rId1') + wide('Data')) \
        + record(144) + record(132)
    with zipfile.ZipFile('conditional.xlsb', 'w', zipfile.ZIP_DEFLATED) as z:
        z.writestr('[Content_Types].xml', '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                   '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
                   '<Default Extension="bin" ContentType="application/vnd.ms-excel.sheet.binary.macroEnabled.main"/>'
                   '<Override PartName="/xl/worksheets/sheet1.bin" ContentType="application/vnd.ms-excel.worksheet"/>'
                   '<Override PartName="/xl/styles.bin" ContentType="application/vnd.ms-excel.styles"/></Types>')
        z.writestr('_rels/.rels', RELS + f'<Relationship Id="rId1" Type="{KIND}officeDocument" Target="xl/workbook.bin"/></Relationships>')
        z.writestr('xl/_rels/workbook.bin.rels', RELS + f'<Relationship Id="rId1" Type="{KIND}worksheet" Target="worksheets/sheet1.bin"/>'
                   f'<Relationship Id="rId2" Type="{KIND}styles" Target="styles.bin"/></Relationships>')
        z.writestr('xl/workbook.bin', workbook)
        z.writestr('xl/styles.bin', STYLES)
        z.writestr('xl/worksheets/sheet1.bin', sheet)


if __name__ == '__main__':
    main()
