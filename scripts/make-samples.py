#!/usr/bin/python3
"""Makes the sample workbooks installed in the Samples folder beside the program (app/samples/):

  Quarterly Sales.xlsx     several formatted sheets with formulas, also across sheets
  Project Schedule.xlsx    dates, times and durations, merged cells
  Inventory.xls            the legacy format: stock, prices and formulas

openpyxl builds the workbooks; LibreOffice (headless, with a private profile) then opens each one
and saves it again, so that every formula carries its calculated result as Excel would store it,
and writes the .xls. Needs python3-openpyxl and libreoffice-calc-nogui. The results are committed;
run this again only to change the samples.
"""

import datetime
import os
import shutil
import subprocess
import sys
import tempfile

from openpyxl import Workbook
from openpyxl.styles import Alignment, Border, Font, PatternFill, Side

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app", "samples")

HEADER_FONT = Font(name="Arial", bold=True, color="FFFFFF")
HEADER_FILL = PatternFill("solid", fgColor="21734A")
TOTAL_FONT = Font(name="Arial", bold=True)
THIN = Side(style="thin", color="808080")
BOX = Border(left=THIN, right=THIN, top=THIN, bottom=THIN)


def header(ws, row, titles):
    for col, title in enumerate(titles, start=1):
        cell = ws.cell(row=row, column=col, value=title)
        cell.font = HEADER_FONT
        cell.fill = HEADER_FILL
        cell.alignment = Alignment(horizontal="center")
        cell.border = BOX


def workbook(first_sheet):
    """A new workbook and its first sheet, given the title."""
    wb = Workbook()
    wb.active.title = first_sheet
    return wb, wb.active


def table(ws, first_row, rows, formats):
    """Writes the rows from first_row down, a value a column from A; formats holds each column's
    number format (None: General). A formula names its own row as {row}."""
    for i, values in enumerate(rows):
        row = first_row + i
        for col, (value, fmt) in enumerate(zip(values, formats), start=1):
            if isinstance(value, str) and value.startswith("="):
                value = value.format(row=row)
            cell = ws.cell(row=row, column=col, value=value)
            if fmt:
                cell.number_format = fmt


def quarterly_sales(path):
    wb, sales = workbook("Sales")
    sales["A1"] = "Quarterly sales by region"
    sales["A1"].font = Font(name="Arial", size=14, bold=True)
    header(sales, 3, ["Region", "Q1", "Q2", "Q3", "Q4", "Year", "Share"])
    regions = [("North", 18250.5, 20110, 19875.25, 24500),
               ("East", 15400, 14980.75, 16220, 17105.5),
               ("South", 22010.25, 23500, 21980, 26340.75),
               ("West", 9875, 11230.5, 12045, 13990)]
    for i, (name, *quarters) in enumerate(regions):
        row = 4 + i
        sales.cell(row=row, column=1, value=name).border = BOX
        for q, amount in enumerate(quarters):
            cell = sales.cell(row=row, column=2 + q, value=amount)
            cell.number_format = '#,##0.00 "€"'
            cell.border = BOX
        year = sales.cell(row=row, column=6, value="=SUM(B%d:E%d)" % (row, row))
        year.number_format = '#,##0.00 "€"'
        year.border = BOX
        share = sales.cell(row=row, column=7, value="=F%d/$F$8" % row)
        share.number_format = "0.0%"
        share.border = BOX
    sales["A8"] = "Total"
    sales["A8"].font = TOTAL_FONT
    for col in "BCDEF":
        cell = sales["%s8" % col]
        cell.value = "=SUM(%s4:%s7)" % (col, col)
        cell.font = TOTAL_FONT
        cell.number_format = '#,##0.00 "€"'
        cell.border = BOX
    sales["G8"] = "=SUM(G4:G7)"
    sales["G8"].number_format = "0.0%"
    sales["A10"] = "Best quarter"
    sales["B10"] = '=INDEX(B3:E3,MATCH(MAX(B8:E8),B8:E8,0))'
    sales.column_dimensions["A"].width = 16
    for col in "BCDEF":
        sales.column_dimensions[col].width = 14
    sales.freeze_panes = "B4"

    summary = wb.create_sheet("Summary")
    summary["A1"] = "Summary"
    summary["A1"].font = Font(name="Arial", size=14, bold=True)
    rows = [("Total sales", "=Sales!F8", '#,##0.00 "€"'),
            ("Average per region", "=AVERAGE(Sales!F4:F7)", '#,##0.00 "€"'),
            ("Largest region", "=INDEX(Sales!A4:A7,MATCH(MAX(Sales!F4:F7),Sales!F4:F7,0))", "General"),
            ("Growth Q1 to Q4", "=Sales!E8/Sales!B8-1", "0.00%"),
            ("Regions above 70000", '=COUNTIF(Sales!F4:F7,">70000")', "0"),
            ("Target met", "=B3>=250000", "General")]
    for i, (label, formula, fmt) in enumerate(rows):
        summary.cell(row=3 + i, column=1, value=label).font = TOTAL_FONT
        cell = summary.cell(row=3 + i, column=2, value=formula)
        cell.number_format = fmt
    summary.column_dimensions["A"].width = 24
    summary.column_dimensions["B"].width = 18

    rates = wb.create_sheet("Rates")
    header(rates, 1, ["Currency", "Rate", "Inverse", "Note"])
    currencies = [("USD", 1.0842, "US dollar"), ("GBP", 0.8561, "Pound sterling"), ("CHF", 0.9712, "Swiss franc"),
                  ("JPY", 163.25, "Yen")]
    table(rates, 2, [(code, rate, "=ROUND(1/B{row},6)", note) for code, rate, note in currencies],
          [None, "0.0000", "0.000000", None])
    for row in range(2, 2 + len(currencies)):
        rates.cell(row=row, column=4).font = Font(name="Arial", italic=True)
    rates["A7"] = "Rates are examples, not market data."
    rates["A7"].font = Font(name="Arial", size=8, color="808080")
    rates.column_dimensions["D"].width = 18
    wb.save(path)


def project_schedule(path):
    wb, ws = workbook("Schedule")
    ws.merge_cells("A1:F1")
    ws["A1"] = "Office move: project schedule"
    ws["A1"].font = Font(name="Arial", size=14, bold=True)
    ws["A1"].alignment = Alignment(horizontal="center")
    header(ws, 3, ["Task", "Start", "End", "Days", "Owner", "Done"])
    tasks = [("Plan the move", datetime.date(2024, 1, 8), datetime.date(2024, 1, 19), "Ana", True),
             ("Order furniture", datetime.date(2024, 1, 15), datetime.date(2024, 2, 9), "Ben", True),
             ("Network and phones", datetime.date(2024, 2, 5), datetime.date(2024, 2, 23), "Chloé", False),
             ("Pack and label", datetime.date(2024, 2, 26), datetime.date(2024, 3, 1), "Ana", False),
             ("Moving day", datetime.date(2024, 2, 29), datetime.date(2024, 2, 29), "Everyone", False)]
    table(ws, 4, [(task, start, end, "=C{row}-B{row}+1", owner, done) for task, start, end, owner, done in tasks],
          [None, "yyyy-mm-dd", "d mmm yyyy", "0", None, None])
    ws["A10"] = "Project length (days)"
    ws["D10"] = "=MAX(C4:C8)-MIN(B4:B8)+1"
    ws.merge_cells("A10:C10")
    ws["A11"] = "Finished tasks"
    ws["D11"] = "=COUNTIF(F4:F8,TRUE)"
    ws.merge_cells("A11:C11")
    ws.merge_cells("E10:F11")
    ws["E10"] = "Notes: the move happens on a leap day."
    ws["E10"].alignment = Alignment(wrap_text=True, vertical="top")
    ws.column_dimensions["A"].width = 22
    ws.column_dimensions["B"].width = 12
    ws.column_dimensions["C"].width = 13
    ws.column_dimensions["E"].width = 14

    times = wb.create_sheet("Meetings")
    header(times, 1, ["Meeting", "When", "Starts", "Length", "Ends"])
    meetings = [("Kick-off", datetime.datetime(2024, 1, 8, 9, 30), datetime.time(9, 30), datetime.time(1, 0)),
                ("Supplier call", datetime.datetime(2024, 1, 22, 14, 0), datetime.time(14, 0), datetime.time(0, 45)),
                ("Review", datetime.datetime(2024, 2, 16, 16, 15), datetime.time(16, 15), datetime.time(1, 30))]
    table(times, 2, [meeting + ("=C{row}+D{row}",) for meeting in meetings],
          [None, "dd/mm/yyyy hh:mm", "hh:mm", "[h]:mm", "hh:mm"])
    times["A6"] = "Total time"
    times["D6"] = "=SUM(D2:D4)"
    times["D6"].number_format = "[h]:mm"
    times.column_dimensions["B"].width = 17
    wb.save(path)


def inventory(path):
    wb, ws = workbook("Stock")
    header(ws, 1, ["Item", "Code", "In stock", "Unit price", "Value", "Reorder"])
    items = [("Desk lamp", "L-100", 42, 18.9), ("Office chair", "C-220", 7, 149.0),
             ("Whiteboard", "W-015", 3, 89.5), ("Stapler", "S-003", 120, 4.25),
             ("Monitor arm", "M-310", 0, 64.0), ("Cable tray", "T-045", 15, 22.75)]
    table(ws, 2, [item + ("=C{row}*D{row}", '=IF(C{row}<10,"Order","")') for item in items],
          [None, None, None, "#,##0.00", "#,##0.00", None])
    ws["A9"] = "Total value"
    ws["A9"].font = TOTAL_FONT
    ws["E9"] = "=SUM(E2:E7)"
    ws["E9"].font = TOTAL_FONT
    ws["E9"].number_format = "#,##0.00"
    ws["A10"] = "Items to order"
    ws["E10"] = '=COUNTIF(F2:F7,"Order")'
    ws.column_dimensions["A"].width = 16
    ws.column_dimensions["E"].width = 12

    suppliers = wb.create_sheet("Suppliers")
    header(suppliers, 1, ["Supplier", "Country", "Since", "Rating"])
    table(suppliers, 2, [("Brightline", "Denmark", datetime.date(2015, 3, 1), 4.5),
                         ("Seatwell", "Italy", datetime.date(2019, 9, 16), 3.8),
                         ("Inkpot & Co", "Ireland", datetime.date(2021, 6, 30), 4.9)],
          [None, None, "dd.mm.yyyy", "0.0"])
    suppliers.column_dimensions["A"].width = 14
    suppliers.column_dimensions["C"].width = 12
    wb.save(path)


def libreoffice(work, sources, filter_name, extension):
    """Opens each source in LibreOffice and saves it with the filter into work/out."""
    profile = tempfile.mkdtemp(prefix="lo-profile-")
    try:
        subprocess.run(["soffice", "-env:UserInstallation=file://" + profile, "--headless", "--norestore",
                        "--convert-to", "%s:%s" % (extension, filter_name), "--outdir", os.path.join(work, "out")]
                       + sources, check=True, timeout=300, stdout=subprocess.DEVNULL)
    finally:
        shutil.rmtree(profile, ignore_errors=True)


def main():
    os.makedirs(OUT, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        sales = os.path.join(work, "Quarterly Sales.xlsx")
        schedule = os.path.join(work, "Project Schedule.xlsx")
        stock = os.path.join(work, "Inventory.xlsx")
        quarterly_sales(sales)
        project_schedule(schedule)
        inventory(stock)
        libreoffice(work, [sales, schedule], "Calc MS Excel 2007 XML", "xlsx")
        libreoffice(work, [stock], "MS Excel 97", "xls")
        for name in ("Quarterly Sales.xlsx", "Project Schedule.xlsx", "Inventory.xls"):
            shutil.copyfile(os.path.join(work, "out", name), os.path.join(OUT, name))
            print("wrote", os.path.relpath(os.path.join(OUT, name)))


if __name__ == "__main__":
    sys.exit(main())
