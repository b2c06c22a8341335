#!/usr/bin/python3
"""Makes rich.xlsx: sheet "Runs" whose A1 holds a text in formatted runs (plain, bold, italic
red 14pt, underlined, struck, superscript) and whose A2 holds two lines, the second one bold.
openpyxl of Debian 12 writes no formatted runs, so the parts are written here.

usage: make_rich.py OUTDIR
"""
import os
import sys
import zipfile

NS = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
RELS_NS = 'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'

PARTS = {
    "[Content_Types].xml": '<?xml version="1.0" encoding="UTF-8"?>'
    '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
    '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
    '<Default Extension="xml" ContentType="application/xml"/>'
    '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
    '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
    '<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>'
    '<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>'
    '</Types>',
    "_rels/.rels": '<?xml version="1.0" encoding="UTF-8"?>'
    '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
    '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>'
    '</Relationships>',
    "xl/_rels/workbook.xml.rels": '<?xml version="1.0" encoding="UTF-8"?>'
    '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
    '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>'
    '<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>'
    '<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>'
    '</Relationships>',
    "xl/workbook.xml": '<?xml version="1.0" encoding="UTF-8"?><workbook %s %s><sheets>'
    '<sheet name="Runs" sheetId="1" r:id="rId1"/></sheets></workbook>' % (NS, RELS_NS),
    "xl/styles.xml": '<?xml version="1.0" encoding="UTF-8"?><styleSheet %s>'
    '<fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts>'
    '<fills count="1"><fill><patternFill patternType="none"/></fill></fills>'
    '<borders count="1"><border/></borders>'
    '<cellStyleXfs count="1"><xf/></cellStyleXfs><cellXfs count="1"><xf/></cellXfs></styleSheet>' % NS,
    "xl/sharedStrings.xml": '<?xml version="1.0" encoding="UTF-8"?><sst %s count="2" uniqueCount="2">'
    '<si><r><t xml:space="preserve">plain </t></r>'
    '<r><rPr><b/><sz val="11"/><rFont val="Calibri"/></rPr><t xml:space="preserve">bold </t></r>'
    '<r><rPr><i/><sz val="14"/><color rgb="FFFF0000"/><rFont val="Calibri"/></rPr><t xml:space="preserve">red </t></r>'
    '<r><rPr><u/><sz val="11"/><rFont val="Calibri"/></rPr><t xml:space="preserve">under </t></r>'
    '<r><rPr><strike/><sz val="11"/><rFont val="Calibri"/></rPr><t xml:space="preserve">struck </t></r>'
    '<r><rPr><vertAlign val="superscript"/><sz val="11"/><rFont val="Calibri"/></rPr><t>up</t></r></si>'
    '<si><r><t xml:space="preserve">first\n</t></r>'
    '<r><rPr><b/><sz val="11"/><rFont val="Calibri"/></rPr><t>second</t></r></si>'
    '</sst>' % NS,
    "xl/worksheets/sheet1.xml": '<?xml version="1.0" encoding="UTF-8"?><worksheet %s><sheetData>'
    '<row r="1"><c r="A1" t="s"><v>0</v></c></row>'
    '<row r="2"><c r="A2" t="s"><v>1</v></c></row>'
    '</sheetData></worksheet>' % NS,
}


def main():
    with zipfile.ZipFile(os.path.join(sys.argv[1], "rich.xlsx"), "w", zipfile.ZIP_DEFLATED) as z:
        for name, text in PARTS.items():
            z.writestr(zipfile.ZipInfo(name, (2024, 1, 1, 0, 0, 0)), text)


main()
