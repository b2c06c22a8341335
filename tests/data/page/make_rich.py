#!/usr/bin/python3
"""Makes rich.xlsx: sheet "Runs" whose A1 holds a text in formatted runs (plain, bold, italic
red 14pt, underlined, struck, superscript), whose A2 holds two lines, the second one bold, and
whose A3 is superscript throughout by its cell style;
sheet "Notes" whose B2 has a note in formatted runs (the author's name bold, then a plain line
and an italic red word).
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
    '<Override PartName="/xl/worksheets/sheet2.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
    '<Override PartName="/xl/comments1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.comments+xml"/>'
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
    '<Relationship Id="rId4" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet2.xml"/>'
    '</Relationships>',
    "xl/workbook.xml": '<?xml version="1.0" encoding="UTF-8"?><workbook %s %s><sheets>'
    '<sheet name="Runs" sheetId="1" r:id="rId1"/><sheet name="Notes" sheetId="2" r:id="rId4"/></sheets></workbook>'
    % (NS, RELS_NS),
    "xl/styles.xml": '<?xml version="1.0" encoding="UTF-8"?><styleSheet %s>'
    '<fonts count="2"><font><sz val="11"/><name val="Calibri"/></font>'
    '<font><vertAlign val="superscript"/><sz val="11"/><name val="Calibri"/></font></fonts>'
    '<fills count="1"><fill><patternFill patternType="none"/></fill></fills>'
    '<borders count="1"><border/></borders>'
    '<cellStyleXfs count="1"><xf/></cellStyleXfs><cellXfs count="2"><xf/><xf fontId="1" applyFont="1"/></cellXfs>'
    '</styleSheet>' % NS,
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
    '<row r="3"><c r="A3" s="1" t="inlineStr"><is><t>raised</t></is></c></row>'
    '</sheetData></worksheet>' % NS,
    "xl/worksheets/sheet2.xml": '<?xml version="1.0" encoding="UTF-8"?><worksheet %s><sheetData>'
    '<row r="1"><c r="A1"><v>1</v></c></row>'
    '</sheetData></worksheet>' % NS,
    "xl/worksheets/_rels/sheet2.xml.rels": '<?xml version="1.0" encoding="UTF-8"?>'
    '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
    '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments" Target="../comments1.xml"/>'
    '</Relationships>',
    "xl/comments1.xml": '<?xml version="1.0" encoding="UTF-8"?><comments %s><authors><author>Ann</author></authors>'
    '<commentList><comment ref="B2" authorId="0"><text>'
    '<r><rPr><b/><sz val="9"/><rFont val="Tahoma"/></rPr><t>Ann:</t></r>'
    '<r><rPr><sz val="9"/><rFont val="Tahoma"/></rPr><t xml:space="preserve">\nsee </t></r>'
    '<r><rPr><i/><sz val="9"/><color rgb="FFFF0000"/><rFont val="Tahoma"/></rPr><t>red</t></r>'
    '</text></comment></commentList></comments>' % NS,
}


def main():
    with zipfile.ZipFile(os.path.join(sys.argv[1], "rich.xlsx"), "w", zipfile.ZIP_DEFLATED) as z:
        for name, text in PARTS.items():
            z.writestr(zipfile.ZipInfo(name, (2024, 1, 1, 0, 0, 0)), text)


main()
