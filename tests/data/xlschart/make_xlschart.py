#!/usr/bin/python3
"""Writes the small workbooks the .xls chart tests read: charts.xlsx (a sheet of data laid out as
the chart suite's own cells, with a column, a line, a pie and a scatter chart, and a chart
sheet) written with openpyxl, and charts.xls, LibreOffice's legacy copy of it (which holds the
chart sheet as a worksheet with an embedded chart).
Run from this folder: /usr/bin/python3 make_xlschart.py"""
import os
import shutil
import subprocess
import tempfile

from openpyxl import Workbook
from openpyxl.chart import BarChart, LineChart, PieChart, Reference, ScatterChart, Series
from openpyxl.chart.label import DataLabelList
from openpyxl.chart.text import RichText, Text
from openpyxl.chart.title import Title
from openpyxl.drawing.text import (CharacterProperties, Paragraph, ParagraphProperties, RegularTextRun,
                                   RichTextProperties)

book = Workbook()
data = book.active
data.title = "Sheet1"
data.append(["Month", "North", "South", "East"])
for row in (["Jan", 10, 5, 1], ["Feb", 20, 15, 2], ["Mar", 30, 10, 3], ["Apr", 40, 25, 4], ["May", 50, 20, 5]):
    data.append(row)
values = Reference(data, min_col=2, max_col=3, min_row=1, max_row=6)
months = Reference(data, min_col=1, min_row=2, max_row=6)

column = BarChart()
column.type = "col"
column.add_data(values, titles_from_data=True)
column.set_categories(months)
# Text with a look and a format of its own: a large bold title, value axis labels and data labels
# in formats other than their cells'.
title_font = CharacterProperties(sz=1800, b=True)
column.title = Title(tx=Text(rich=RichText(p=[Paragraph(pPr=ParagraphProperties(defRPr=title_font),
                                                       r=[RegularTextRun(rPr=title_font, t="Sales")])])))
column.y_axis.number_format = "0.0"
column.y_axis.numFmt.sourceLinked = False
column.dataLabels = DataLabelList(showVal=True, numFmt="0.00")
data.add_chart(column, "F2")

line = LineChart()
line.title = "Trend"
line.add_data(values, titles_from_data=True)
line.set_categories(months)
line.legend.position = "b"
# Axis titles turned up (Excel's usual value-axis title) and turned down, in 60,000ths of a degree
# clockwise.
def turned_title(text, rot):
    return Title(tx=Text(rich=RichText(bodyPr=RichTextProperties(rot=rot),
                                       p=[Paragraph(pPr=ParagraphProperties(defRPr=CharacterProperties()),
                                                    r=[RegularTextRun(t=text)])])))
line.y_axis.title = turned_title("Units", -5400000)
line.x_axis.title = turned_title("Months", 5400000)
data.add_chart(line, "F20")

pie = PieChart()
pie.add_data(Reference(data, min_col=2, min_row=1, max_row=6), titles_from_data=True)
pie.set_categories(months)
data.add_chart(pie, "F38")

scatter = ScatterChart()
scatter.title = "East by North"
scatter.series.append(Series(Reference(data, min_col=4, min_row=2, max_row=6),
                             Reference(data, min_col=2, min_row=2, max_row=6), title="East"))
data.add_chart(scatter, "F56")

sheet = book.create_chartsheet("Stacked")
stacked = BarChart()
stacked.type = "bar"
stacked.grouping = "stacked"
stacked.overlap = 100
stacked.add_data(values, titles_from_data=True)
stacked.set_categories(months)
sheet.add_chart(stacked)
book.save("charts.xlsx")

profile = tempfile.mkdtemp()
out = tempfile.mkdtemp()
try:
    subprocess.run(["soffice", "-env:UserInstallation=file://" + profile, "--headless", "--norestore",
                    "--convert-to", "xls:MS Excel 97", "--outdir", out, "charts.xlsx"], check=True,
                   stdout=subprocess.DEVNULL)
    shutil.copy(os.path.join(out, "charts.xls"), "charts.xls")
finally:
    shutil.rmtree(profile, ignore_errors=True)
    shutil.rmtree(out, ignore_errors=True)
