#!/usr/bin/python3
"""Generates the benchmark workbooks deterministically (same bytes in every run).

usage: gen_workbooks.py OUTDIR
Writes .xlsx files with openpyxl; the .xls twins are made by bench/run with LibreOffice.
"""
import datetime
import os
import random
import sys

from openpyxl import Workbook
from openpyxl.cell import WriteOnlyCell
from openpyxl.styles import Alignment, Border, Font, PatternFill, Side

FIXED = datetime.datetime(2024, 1, 1, 12, 0, 0)


def new_book():
    wb = Workbook(write_only=True)
    wb.properties.created = FIXED
    wb.properties.modified = FIXED
    wb.properties.creator = "Calderwick bench"
    return wb


def save(wb, path):
    wb.save(path)
    os.utime(path, (FIXED.timestamp(), FIXED.timestamp()))


def numbers_sheet(ws, rows, cols, rng, start=0):
    for r in range(rows):
        row = []
        for c in range(cols):
            k = (r * cols + c + start) % 4
            if k == 0:
                row.append(rng.randint(-100000, 100000))
            elif k == 1:
                row.append(round(rng.uniform(-1e6, 1e6), 4))
            elif k == 2:
                row.append("t%d" % rng.randint(0, 999))
            else:
                row.append(rng.random() < 0.5)
        ws.append(row)


def grid(path, rows, cols, seed):
    rng = random.Random(seed)
    wb = new_book()
    ws = wb.create_sheet("Data")
    numbers_sheet(ws, rows, cols, rng)
    save(wb, path)


def many_sheets(path, sheets, rows, cols):
    rng = random.Random(20)
    wb = new_book()
    for s in range(sheets):
        ws = wb.create_sheet("Sheet %d" % (s + 1))
        numbers_sheet(ws, rows, cols, rng, start=s)
    save(wb, path)


def distinct_strings(path, count, cols):
    wb = new_book()
    ws = wb.create_sheet("Strings")
    rows = count // cols
    for r in range(rows):
        ws.append(["string %07d in row %d" % (r * cols + c, r) for c in range(cols)])
    save(wb, path)


def heavy_styles(path, rows, cols):
    rng = random.Random(30)
    wb = new_book()
    ws = wb.create_sheet("Styled")
    fonts = [Font(name=n, size=s, bold=b, italic=i, color=col)
             for n in ("Calibri", "Arial", "Liberation Serif")
             for s in (9, 11, 14) for b in (False, True) for i in (False, True)
             for col in ("FF000000", "FFC00000", "FF0070C0")]
    fills = [PatternFill("solid", fgColor=c) for c in ("FFFFFF00", "FFD9E1F2", "FFFCE4D6", "FFE2EFDA")] + [PatternFill()]
    sides = [Side(style=s, color="FF404040") for s in ("thin", "medium", "dashed", "double")]
    borders = [Border(left=a, right=a, top=b, bottom=b) for a in sides for b in sides] + [Border()]
    formats = ["General", "0.00", "#,##0", "0%", "0.00E+00", "yyyy-mm-dd", "h:mm:ss", '"$"#,##0.00_);[Red]("$"#,##0.00)', "# ?/?", "@"]
    aligns = [Alignment(horizontal=h, vertical=v, wrap_text=w) for h in ("left", "center", "right") for v in ("top", "center", "bottom") for w in (False, True)]
    for r in range(rows):
        row = []
        for c in range(cols):
            cell = WriteOnlyCell(ws, value=rng.uniform(0, 50000))
            cell.font = fonts[rng.randrange(len(fonts))]
            cell.fill = fills[rng.randrange(len(fills))]
            cell.border = borders[rng.randrange(len(borders))]
            cell.number_format = formats[rng.randrange(len(formats))]
            cell.alignment = aligns[rng.randrange(len(aligns))]
            row.append(cell)
        ws.append(row)
    save(wb, path)


def many_formulas(path, rows):
    rng = random.Random(40)
    wb = new_book()
    ws = wb.create_sheet("Formulas")
    ws.append(["a", "b", "sum", "product", "if", "vlookup", "text"])
    for r in range(2, rows + 2):
        ws.append([rng.randint(1, 1000), rng.uniform(0, 1),
                   "=A%d+B%d" % (r, r), "=A%d*B%d" % (r, r),
                   '=IF(A%d>500,"big","small")' % r,
                   "=VLOOKUP(A%d,$A$2:$B$%d,2,FALSE)" % (r, rows + 1),
                   '=CONCATENATE(C%d," / ",D%d)' % (r, r)])
    save(wb, path)


def drawings(path, charts, pictures):
    """A sheet of data with charts and pictures over it, written as a package by hand (openpyxl
    needs an imaging library for pictures)."""
    import struct
    import zipfile
    import zlib

    def png(rgb):
        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
        raw = b"".join(b"\0" + bytes(rgb) * 16 for _ in range(16))
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 16, 16, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))

    rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
    ns = ('xmlns:xdr="http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing" '
          'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" xmlns:r="%s" '
          'xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart"' % rel)

    def rels(items):
        return ('<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                + "".join('<Relationship Id="%s" Type="%s/%s" Target="%s"/>' % (i, rel, k, t) for i, k, t in items)
                + "</Relationships>")

    def anchor(n, body):
        col, row = (n % 10) * 8, (n // 10) * 16
        return ('<xdr:twoCellAnchor><xdr:from><xdr:col>%d</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>%d</xdr:row>'
                '<xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:to><xdr:col>%d</xdr:col><xdr:colOff>0</xdr:colOff>'
                '<xdr:row>%d</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:to>%s<xdr:clientData/></xdr:twoCellAnchor>'
                % (col, row, col + 7, row + 15, body))

    anchors, drels, parts = [], [], {}
    for i in range(charts):
        anchors.append(anchor(i, '<xdr:graphicFrame macro=""><xdr:nvGraphicFramePr><xdr:cNvPr id="%d" name="Chart %d"/>'
                               '<xdr:cNvGraphicFramePr/></xdr:nvGraphicFramePr><xdr:xfrm><a:off x="0" y="0"/><a:ext cx="0" cy="0"/>'
                               '</xdr:xfrm><a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/chart">'
                               '<c:chart r:id="rC%d"/></a:graphicData></a:graphic></xdr:graphicFrame>' % (i + 2, i + 1, i)))
        drels.append(("rC%d" % i, "chart", "../charts/chart%d.xml" % (i + 1)))
        r = 1 + (i % 50)
        parts["xl/charts/chart%d.xml" % (i + 1)] = (
            '<c:chartSpace %s><c:chart><c:plotArea><c:barChart><c:barDir val="col"/><c:grouping val="clustered"/>'
            '<c:ser><c:idx val="0"/><c:order val="0"/><c:cat><c:numRef><c:f>Data!$A$%d:$A$%d</c:f></c:numRef></c:cat>'
            '<c:val><c:numRef><c:f>Data!$B$%d:$B$%d</c:f></c:numRef></c:val></c:ser><c:axId val="1"/><c:axId val="2"/>'
            '</c:barChart><c:catAx><c:axId val="1"/><c:crossAx val="2"/></c:catAx><c:valAx><c:axId val="2"/>'
            '<c:crossAx val="1"/></c:valAx></c:plotArea></c:chart></c:chartSpace>' % (ns, r, r + 9, r, r + 9))
    for i in range(pictures):
        anchors.append(anchor(charts + i, '<xdr:pic><xdr:nvPicPr><xdr:cNvPr id="%d" name="Picture %d"/><xdr:cNvPicPr/>'
                                         '</xdr:nvPicPr><xdr:blipFill><a:blip r:embed="rP%d"/><a:stretch/></xdr:blipFill>'
                                         '<xdr:spPr><a:prstGeom prst="rect"/></xdr:spPr></xdr:pic>' % (charts + i + 2, i + 1, i)))
        drels.append(("rP%d" % i, "image", "../media/image%d.png" % (i + 1)))
        parts["xl/media/image%d.png" % (i + 1)] = png((i * 37 % 256, i * 11 % 256, i * 5 % 256))
    rows = "".join('<row r="%d"><c r="A%d"><v>%d</v></c><c r="B%d"><v>%d</v></c></row>' % (r, r, r, r, (r * 7) % 50)
                   for r in range(1, 61))
    parts.update({
        "[Content_Types].xml": '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
            '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
            '<Default Extension="xml" ContentType="application/xml"/><Default Extension="png" ContentType="image/png"/>'
            '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
            '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
            '<Override PartName="/xl/drawings/drawing1.xml" ContentType="application/vnd.openxmlformats-officedocument.drawing+xml"/>'
            + "".join('<Override PartName="/xl/charts/chart%d.xml" ContentType="application/vnd.openxmlformats-officedocument.drawingml.chart+xml"/>'
                      % (i + 1) for i in range(charts)) + "</Types>",
        "_rels/.rels": rels([("rId1", "officeDocument", "xl/workbook.xml")]),
        "xl/workbook.xml": '<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="%s">'
                           '<sheets><sheet name="Data" sheetId="1" r:id="rId1"/></sheets></workbook>' % rel,
        "xl/_rels/workbook.xml.rels": rels([("rId1", "worksheet", "worksheets/sheet1.xml")]),
        "xl/worksheets/sheet1.xml": '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
                                    'xmlns:r="%s"><sheetData>%s</sheetData><drawing r:id="rId1"/></worksheet>' % (rel, rows),
        "xl/worksheets/_rels/sheet1.xml.rels": rels([("rId1", "drawing", "../drawings/drawing1.xml")]),
        "xl/drawings/drawing1.xml": "<xdr:wsDr %s>%s</xdr:wsDr>" % (ns, "".join(anchors)),
        "xl/drawings/_rels/drawing1.xml.rels": rels(drels),
    })
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name in ["[Content_Types].xml"] + sorted(n for n in parts if n != "[Content_Types].xml"):
            z.writestr(name, parts[name])


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    os.makedirs(os.path.join(out, "small100"), exist_ok=True)
    jobs = {
        "tiny.xlsx": lambda p: grid(p, 2, 5, 1),
        "cells1k.xlsx": lambda p: grid(p, 100, 10, 2),
        "cells100k.xlsx": lambda p: grid(p, 10000, 10, 3),
        "cells1m.xlsx": lambda p: grid(p, 50000, 20, 4),  # fits the legacy format's 65,536 rows
        "sheets20.xlsx": lambda p: many_sheets(p, 20, 500, 10),
        "strings200k.xlsx": lambda p: distinct_strings(p, 200000, 10),
        "styles.xlsx": lambda p: heavy_styles(p, 5000, 20),
        "formulas.xlsx": lambda p: many_formulas(p, 20000),
        "drawings.xlsx": lambda p: drawings(p, 200, 200),
    }
    for name, make in jobs.items():
        path = os.path.join(out, name)
        if not os.path.exists(path):
            make(path)
            print("generated", name, file=sys.stderr)
    for i in range(100):
        path = os.path.join(out, "small100", "small%03d.xlsx" % i)
        if not os.path.exists(path):
            grid(path, 100, 10, 1000 + i)


if __name__ == "__main__":
    main()
