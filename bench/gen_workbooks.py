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
