#!/usr/bin/python3
"""Makes view.xlsx, the workbook the view and name tests read. Its .xls copy is made by
LibreOffice (see README.md).

Sheets: "Frozen" (two columns and three rows frozen, zoom 150%, E10 selected, no gridlines),
"Split" (split, not frozen, 120pt across and 90pt down, shown from D6 in the lower right pane,
zoom 75%, no headings) and "Names" (the active sheet, B2 selected, cells that use the names).
Names: "Rates" (a range), "Tax" (a constant), "Corner" (a cell of another sheet), "Gone"
(#REF!), "Doubled" (an expression over a range), "Local" (scoped to "Names") and the print area
of "Names".

usage: make_view.py OUTDIR
"""
import os
import sys

import openpyxl
from openpyxl.workbook.defined_name import DefinedName
from openpyxl.worksheet.views import Pane, Selection


def main():
    out = sys.argv[1]
    wb = openpyxl.Workbook()

    frozen = wb.active
    frozen.title = "Frozen"
    for r in range(1, 21):
        for c in range(1, 6):
            frozen.cell(row=r, column=c, value=r * c)
    frozen.freeze_panes = "C4"
    frozen.sheet_view.zoomScale = 150
    frozen.sheet_view.showGridLines = False
    frozen.sheet_view.selection = [Selection(pane="bottomRight", activeCell="E10", sqref="E10")]

    split = wb.create_sheet("Split")
    for r in range(1, 41):
        split.cell(row=r, column=1, value="row %d" % r)
    split.sheet_view.zoomScale = 75
    split.sheet_view.showRowColHeaders = False
    split.sheet_view.pane = Pane(xSplit=2400, ySplit=1800, topLeftCell="D6", activePane="bottomRight", state="split")
    split.sheet_view.selection = [Selection(pane="bottomRight", activeCell="F8", sqref="F8")]

    names = wb.create_sheet("Names")
    for r, v in enumerate([1, 2, 3], start=1):
        names.cell(row=r, column=1, value=v)
    names["B1"] = 5
    names["C1"] = "=SUM(Rates)*Tax"
    names["C2"] = "=Local+Corner"
    names.sheet_view.selection = [Selection(activeCell="B2", sqref="B2")]
    names.print_area = "A1:C3"
    wb.active = 2
    frozen.sheet_view.tabSelected = False

    wb.defined_names.append(DefinedName("Rates", attr_text="Names!$A$1:$A$3"))
    wb.defined_names.append(DefinedName("Tax", attr_text="2"))
    wb.defined_names.append(DefinedName("Corner", attr_text="Frozen!$A$1"))
    wb.defined_names.append(DefinedName("Gone", attr_text="#REF!"))
    wb.defined_names.append(DefinedName("Doubled", attr_text="Names!$A$1:$A$3*2"))
    wb.defined_names.append(DefinedName("Local", attr_text="Names!$B$1", localSheetId=2))
    # Defined through a name the workbook lacks.
    wb.defined_names.append(DefinedName("Later", attr_text="Missing*2"))

    wb.save(os.path.join(out, "view.xlsx"))


main()
