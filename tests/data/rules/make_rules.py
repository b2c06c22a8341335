#!/usr/bin/env python3
"""Writes the small workbooks the rules tests read: one per family of rules that act on cells
(conditional formats, data validation, autofilters with a table) and one with damaged rules; then
LibreOffice (soffice on the path) saves the .xls twins of those a legacy workbook can hold.
Run from this folder: python3 make_rules.py"""
import os
import subprocess
import tempfile
import zipfile

NS = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" ' \
     'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'

STYLES = f'''<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<styleSheet {NS}><fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts>
<fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills>
<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>
<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>
<cellXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/></cellXfs>
<dxfs count="2">
<dxf><font><b/><color rgb="FF9C0006"/></font><fill><patternFill><bgColor rgb="FFFFC7CE"/></patternFill></fill><border><bottom style="thin"><color rgb="FF9C0006"/></bottom></border></dxf>
<dxf><font><i/><color rgb="FF006100"/></font><numFmt numFmtId="164" formatCode="0.0%"/><fill><patternFill><bgColor rgb="FFC6EFCE"/></patternFill></fill></dxf>
</dxfs></styleSheet>'''


def cells(rows):
    out = []
    for r, values in enumerate(rows, start=1):
        cs = []
        for c, v in enumerate(values):
            ref = chr(ord('A') + c) + str(r)
            if v is None:
                continue
            if isinstance(v, str):
                cs.append(f'<c r="{ref}" t="inlineStr"><is><t>{v}</t></is></c>')
            else:
                cs.append(f'<c r="{ref}"><v>{v}</v></c>')
        out.append(f'<row r="{r}">' + ''.join(cs) + '</row>')
    return '<sheetData>' + ''.join(out) + '</sheetData>'


def workbook(path, sheet_xml, table_xml=None, names=''):
    rels = '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>' \
           '<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>'
    types = '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>' \
            '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>' \
            '<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>'
    if table_xml:
        types += '<Override PartName="/xl/tables/table1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.table+xml"/>'
    with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:
        z.writestr('[Content_Types].xml', '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                   '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
                   '<Default Extension="xml" ContentType="application/xml"/>' + types + '</Types>')
        z.writestr('_rels/.rels', '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                   '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>')
        z.writestr('xl/workbook.xml', f'<?xml version="1.0" encoding="UTF-8"?><workbook {NS}><sheets><sheet name="Data" sheetId="1" r:id="rId1"/></sheets>'
                   + (f'<definedNames>{names}</definedNames>' if names else '') + '</workbook>')
        z.writestr('xl/_rels/workbook.xml.rels', '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' + rels + '</Relationships>')
        z.writestr('xl/styles.xml', STYLES)
        z.writestr('xl/worksheets/sheet1.xml', f'<?xml version="1.0" encoding="UTF-8"?><worksheet {NS}>' + sheet_xml + '</worksheet>')
        if table_xml:
            z.writestr('xl/worksheets/_rels/sheet1.xml.rels', '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                       '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/table" Target="../tables/table1.xml"/></Relationships>')
            z.writestr('xl/tables/table1.xml', table_xml)


NUMBERS = [[-5, 3, 'apple pie', 10], [7, -2, 'banana', 20], [0, 8, 'cherry', 30], [12, 1, 'apple tart', 40]]

# Conditional formats: one range per family, the red style (dxf 0) or the green one (dxf 1).
workbook('conditional.xlsx', cells(NUMBERS) + '''
<conditionalFormatting sqref="A1:A4"><cfRule type="cellIs" dxfId="0" priority="2" operator="lessThan"><formula>0</formula></cfRule>
<cfRule type="cellIs" dxfId="1" priority="1" operator="between"><formula>5</formula><formula>10</formula></cfRule></conditionalFormatting>
<conditionalFormatting sqref="B1:B4"><cfRule type="expression" dxfId="1" priority="3"><formula>MOD(B1,2)=1</formula></cfRule></conditionalFormatting>
<conditionalFormatting sqref="C1:C4"><cfRule type="beginsWith" dxfId="0" priority="4" operator="beginsWith" text="apple"><formula>LEFT(C1,5)="apple"</formula></cfRule></conditionalFormatting>
<conditionalFormatting sqref="D1:D4"><cfRule type="top10" dxfId="1" priority="5" rank="2"/></conditionalFormatting>
<conditionalFormatting sqref="E1:E4"><cfRule type="aboveAverage" dxfId="0" priority="6" aboveAverage="0"/></conditionalFormatting>
<conditionalFormatting sqref="F1:F4"><cfRule type="duplicateValues" dxfId="0" priority="7"/></conditionalFormatting>
<conditionalFormatting sqref="G1:G4"><cfRule type="colorScale" priority="8"><colorScale><cfvo type="min"/><cfvo type="max"/><color rgb="FFF8696B"/><color rgb="FF63BE7B"/></colorScale></cfRule></conditionalFormatting>
<conditionalFormatting sqref="H1:H4"><cfRule type="dataBar" priority="9"><dataBar><cfvo type="min"/><cfvo type="max"/><color rgb="FF638EC6"/></dataBar></cfRule></conditionalFormatting>
<conditionalFormatting sqref="I1:I4"><cfRule type="iconSet" priority="10"><iconSet iconSet="3Arrows"><cfvo type="percent" val="0"/><cfvo type="percent" val="33"/><cfvo type="percent" val="67"/></iconSet></cfRule></conditionalFormatting>
<conditionalFormatting sqref="J1:J4"><cfRule type="timePeriod" dxfId="1" priority="11" timePeriod="thisMonth"><formula>AND(MONTH(J1)=MONTH(TODAY()),YEAR(J1)=YEAR(TODAY()))</formula></cfRule></conditionalFormatting>
<conditionalFormatting sqref="K1:K4"><cfRule type="containsErrors" dxfId="0" priority="12"><formula>ISERROR(K1)</formula></cfRule></conditionalFormatting>''')

# Data validation: every kind, with messages and alert styles.
workbook('validation.xlsx', cells([['Fruit', 'Count', 'Price', 'When', 'At', 'Code', 'Even'], ['apple', 3, 1.5]]) + '''
<dataValidations count="8">
<dataValidation type="list" allowBlank="1" showInputMessage="1" showErrorMessage="1" promptTitle="Fruit" prompt="Pick one" errorTitle="No" error="Not a fruit" sqref="A2:A10"><formula1>"apple,banana,cherry"</formula1></dataValidation>
<dataValidation type="list" showDropDown="1" sqref="A12"><formula1>$A$1:$C$1</formula1></dataValidation>
<dataValidation type="whole" operator="between" showErrorMessage="1" errorStyle="warning" sqref="B2:B10"><formula1>1</formula1><formula2>40</formula2></dataValidation>
<dataValidation type="decimal" operator="greaterThan" showErrorMessage="1" errorStyle="information" sqref="C2:C10"><formula1>0</formula1></dataValidation>
<dataValidation type="date" operator="greaterThanOrEqual" sqref="D2:D10"><formula1>45292</formula1></dataValidation>
<dataValidation type="time" operator="lessThan" sqref="E2:E10"><formula1>0.5</formula1></dataValidation>
<dataValidation type="textLength" operator="lessThanOrEqual" sqref="F2:F10"><formula1>5</formula1></dataValidation>
<dataValidation type="custom" sqref="G2:G10 G12"><formula1>MOD(G2,2)=0</formula1></dataValidation>
</dataValidations>''')

# Autofilters: the sheet's filter with values, a custom comparison and a top 10 over A1:C8, rows 3
# and 6 hidden by it; a table beside it with its own filter.
rows = [['Fruit', 'Count', 'Price', None, None, 'Name', 'Qty']]
data = [('apple', 3, 1.5), ('banana', 12, 0.5), ('cherry', 7, 4.0), ('apple', 9, 1.2), ('date', 1, 3.0),
        ('apple', 15, 1.1), ('fig', 4, 2.5)]
for i, (f, n, p) in enumerate(data):
    rows.append([f, n, p, None, None, 'item%d' % i, i * 10])
sheet = cells(rows).replace('<row r="3">', '<row r="3" hidden="1">').replace('<row r="6">', '<row r="6" hidden="1">')
workbook('filter.xlsx', sheet + '''
<autoFilter ref="A1:C8"><filterColumn colId="0"><filters><filter val="apple"/><filter val="cherry"/></filters></filterColumn>
<filterColumn colId="1"><customFilters><customFilter operator="greaterThan" val="2"/></customFilters></filterColumn>
<filterColumn colId="2"><top10 val="5" top="1"/></filterColumn></autoFilter>
<tableParts count="1"><tablePart r:id="rId1"/></tableParts>''',
         f'''<?xml version="1.0" encoding="UTF-8"?><table {NS} id="1" name="Stock" displayName="Stock" ref="F1:G8">
<autoFilter ref="F1:G8"><filterColumn colId="1"><customFilters and="1"><customFilter operator="greaterThanOrEqual" val="10"/><customFilter operator="lessThan" val="50"/></customFilters></filterColumn></autoFilter>
<tableColumns count="2"><tableColumn id="1" name="Name"/><tableColumn id="2" name="Qty"/></tableColumns></table>''')

# Damaged rules: a validation and a conditional format past the grid, a filter with a bad range, and
# a sound rule of each that must still convert.
workbook('damaged.xlsx', cells(NUMBERS) + '''
<autoFilter ref="A1:XFE4"/>
<conditionalFormatting sqref="A1:A3000000"><cfRule type="cellIs" dxfId="0" priority="1" operator="lessThan"><formula>0</formula></cfRule></conditionalFormatting>
<conditionalFormatting sqref="B1:B4"><cfRule type="cellIs" dxfId="7" priority="2" operator="lessThan"><formula>0</formula></cfRule></conditionalFormatting>
<dataValidations count="2"><dataValidation type="whole" operator="greaterThan" sqref="ZZZZZ1"><formula1>0</formula1></dataValidation>
<dataValidation type="whole" operator="greaterThan" sqref="C1:C4"><formula1>0</formula1></dataValidation></dataValidations>''')

# The sheet's autofilter alone (a legacy workbook keeps one filter a sheet, and LibreOffice prefers
# a table's): values, a custom comparison pair, a top 10 and a wildcard, rows 3 and 6 filtered.
workbook('sheetfilter.xlsx', sheet + '''
<autoFilter ref="A1:C8"><filterColumn colId="0"><customFilters><customFilter val="apple"/><customFilter val="cherry"/></customFilters></filterColumn>
<filterColumn colId="1"><customFilters and="1"><customFilter operator="greaterThan" val="2"/><customFilter operator="lessThanOrEqual" val="15"/></customFilters></filterColumn>
<filterColumn colId="2"><top10 val="5" top="1"/></filterColumn></autoFilter>''',
         names='<definedName name="_xlnm._FilterDatabase" localSheetId="0" hidden="1">Data!$A$1:$C$8</definedName>')

# The .xls twins, saved by LibreOffice with a private profile.
with tempfile.TemporaryDirectory() as profile:
    subprocess.run(['soffice', '-env:UserInstallation=file://' + profile, '--headless', '--norestore',
                    '--convert-to', 'xls:MS Excel 97', '--outdir', os.getcwd(),
                    'conditional.xlsx', 'validation.xlsx', 'sheetfilter.xlsx'],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
