#!/usr/bin/python3
"""Makes page.xlsx, the workbook the page setup tests read: one sheet per kind of page setup.
Its .xls copy is made by LibreOffice (see README.md).

usage: make_page.py OUTDIR
"""
import os
import sys

import openpyxl
from openpyxl.styles import Protection
from openpyxl.workbook.protection import WorkbookProtection
from openpyxl.worksheet.pagebreak import Break


def main():
    out = sys.argv[1]
    wb = openpyxl.Workbook()

    ws = wb.active
    ws.title = "Report"
    for r in range(1, 41):
        ws.cell(row=r, column=1, value="row %d" % r)
        ws.cell(row=r, column=2, value=r * 10)
    ws.page_setup.paperSize = ws.PAPERSIZE_A4
    ws.page_setup.orientation = "landscape"
    ws.page_setup.scale = 80
    ws.page_margins.left = 0.5
    ws.page_margins.right = 0.6
    ws.page_margins.top = 1.2
    ws.page_margins.bottom = 1.1
    ws.page_margins.header = 0.4
    ws.page_margins.footer = 0.35
    ws.print_options.horizontalCentered = True
    ws.print_options.gridLines = True
    ws.print_options.headings = True
    ws.oddHeader.left.text = "Quarterly"
    ws.oddHeader.center.text = "&[Tab]"
    ws.oddHeader.right.text = "&[Date]"
    ws.oddHeader.left.font = "Arial,Bold"
    ws.oddHeader.left.size = 14
    ws.oddHeader.left.color = "FF0000"
    ws.oddFooter.center.text = "Page &[Page] of &[Pages]"
    ws.oddFooter.right.text = "&[File]"
    ws.print_area = "A1:B30"
    ws.print_title_rows = "1:2"
    ws.print_title_cols = "A:A"
    ws.row_breaks.append(Break(id=20))
    ws.col_breaks.append(Break(id=1))

    fit = wb.create_sheet("Fit")
    fit["A1"] = "fit"
    fit.page_setup.paperSize = ws.PAPERSIZE_LEGAL
    fit.page_setup.orientation = "portrait"
    fit.sheet_properties.pageSetUpPr.fitToPage = True
    fit.page_setup.fitToWidth = 1
    fit.page_setup.fitToHeight = 2
    fit.page_setup.firstPageNumber = 5
    fit.page_setup.useFirstPageNumber = True
    fit.print_options.verticalCentered = True
    fit.oddFooter.left.text = "Sheet &[Tab]"

    plain = wb.create_sheet("Plain")
    plain["A1"] = "nothing set"

    # Rows 2-9 grouped, rows 3-4 a group inside it, folded (the summary row 5 says so); columns
    # C-D grouped and folded (the summary column E says so).
    outline = wb.create_sheet("Outline")
    for r in range(1, 12):
        outline.cell(row=r, column=1, value="r%d" % r)
    for r in range(2, 10):
        outline.row_dimensions[r].outline_level = 1
    for r in (3, 4):
        outline.row_dimensions[r].outline_level = 2
        outline.row_dimensions[r].hidden = True
    outline.row_dimensions[5].collapsed = True
    outline.column_dimensions.group("C", "D", outline_level=1, hidden=True)
    outline.column_dimensions["E"].collapsed = True
    outline.sheet_properties.outlinePr.summaryBelow = True

    # Protected with the password "secret", inserting rows and formatting cells allowed; B1
    # unlocked, B2 locked with its formula hidden.
    locked = wb.create_sheet("Locked")
    locked["A1"] = "input"
    locked["B1"] = 5
    locked["B1"].protection = Protection(locked=False)
    locked["B2"] = "=B1*2"
    locked["B2"].protection = Protection(locked=True, hidden=True)
    locked.protection.sheet = True
    locked.protection.password = "secret"
    locked.protection.insertRows = False
    locked.protection.formatCells = False
    wb.security = WorkbookProtection(workbookPassword="secret", lockStructure=True)

    wb.save(os.path.join(out, "page.xlsx"))


main()
